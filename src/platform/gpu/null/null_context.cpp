// The null backend's immediate context: bindings are remembered for the call
// log, and every operation on bytes (maps, updates, copies, clears, mips)
// really runs on the resources' CPU memory.
#include <algorithm>

#include "platform/gpu/gpu_context_base.h"
#include "platform/gpu/null/null_objects.h"
#include "platform/os/os.h"

namespace gpu {

namespace {

uint32_t id_of(const Object* o)
{
    return null_object_id(o);
}

template <class ViewInterface>
const NullView<ViewInterface>* as_view(ViewInterface* v)
{
    return static_cast<const NullView<ViewInterface>*>(null_part(v));
}

// Where a byte region starts and how big it is, in rows of blocks.
struct Region {
    uint32_t x, y, z;    // in blocks (bytes for buffers)
    uint32_t w, h, d;    // in blocks
    uint32_t row_bytes;  // w * block bytes
};

// Converts a texel box of a subresource to a block region, checking that it
// lies inside and on block boundaries. A null box is the whole subresource.
bool box_region(const NullResourceCore& r, uint32_t sub, const Box* box, Region* out)
{
    Box b{};
    if (!resolve_box(r, sub, box, &b)) {
        return false;
    }
    if (r.dim == ResourceDimension::buffer) {
        *out = {b.left, 0, 0, b.right - b.left, 1, 1, b.right - b.left};
        return true;
    }
    FormatInfo info{};
    format_info(r.format, &info);
    const uint32_t bs = info.block_size;
    const uint32_t w = (b.right - b.left + bs - 1) / bs;
    *out = {b.left / bs,      b.top / bs,          b.front, w, (b.bottom - b.top + bs - 1) / bs,
            b.back - b.front, w * info.block_bytes};
    return true;
}

// Copies a block region from `src` bytes (with its own pitches) into
// subresource `sub` of `r` at the region's place.
void write_region(NullResourceCore& r, uint32_t sub, const Region& g, const uint8_t* src, size_t src_row,
                  size_t src_slice)
{
    const SubresourceLayout l = r.layout(sub);
    FormatInfo info{};
    const uint32_t bb = r.dim == ResourceDimension::buffer ? 1 : (format_info(r.format, &info), info.block_bytes);
    uint8_t* base = r.sub(sub).data();
    for (uint32_t z = 0; z < g.d; ++z) {
        for (uint32_t y = 0; y < g.h; ++y) {
            std::memcpy(base + static_cast<size_t>(g.z + z) * l.depth_pitch +
                            static_cast<size_t>(g.y + y) * l.row_pitch + static_cast<size_t>(g.x) * bb,
                        src + z * src_slice + y * src_row, g.row_bytes);
        }
    }
}

class NullContext final : public ContextBase<NullContext> {
public:
    explicit NullContext(std::shared_ptr<NullState> state) : state_(std::move(state)) { ClearState(); }

    void Acquire() override {}
    void ReleaseOwnership() override {}

    // ---- input assembler ----
    void IASetPrimitiveTopology(uint32_t topology) override { topology_ = topology; }
    void IASetInputLayout(InputLayout* layout) override { layout_ = id_of(layout); }
    void IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override
    {
        if (!range_ok(start, count, max_vertex_buffers)) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            vb_[start + i] = buffers ? id_of(buffers[i]) : 0;
            vb_stride_[start + i] = strides ? strides[i] : 0;
            vb_offset_[start + i] = offsets ? offsets[i] : 0;
        }
    }
    void IASetIndexBuffer(Buffer* buffer, uint32_t format, uint32_t offset) override
    {
        if (buffer != nullptr && format != DXGI_FORMAT_R16_UINT && format != DXGI_FORMAT_R32_UINT) {
            state_->invalid_call();
            return;
        }
        ib_ = id_of(buffer);
        ib_format_ = format;
        ib_offset_ = offset;
    }

    // ---- shaders and their resources ----
    void VSSetShader(VertexShader* s) override { vs_ = id_of(s); }
    void PSSetShader(PixelShader* s) override { ps_ = id_of(s); }
    void GSSetShader(GeometryShader* s) override { gs_ = id_of(s); }
    void CSSetShader(ComputeShader* s) override { cs_ = id_of(s); }
    void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const*,
                                   const uint32_t*) override
    {
        range_ok(start, count, max_uavs);
    }

    // ---- output merger and rasterizer ----
    void OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) override
    {
        if (count > max_render_targets) {
            state_->invalid_call();
            return;
        }
        std::fill(std::begin(rtv_), std::end(rtv_), 0u);
        for (uint32_t i = 0; i < count; ++i) {
            rtv_[i] = targets ? id_of(targets[i]) : 0;
        }
        dsv_ = id_of(depth);
    }
    void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, RenderTargetView* const* targets,
                                                   DepthStencilView* depth, uint32_t uav_start, uint32_t uav_count,
                                                   UnorderedAccessView* const*, const uint32_t*) override
    {
        if (uav_count != 0 && (uav_start < count || !range_ok(uav_start, uav_count, max_uavs))) {
            state_->invalid_call();
            return;
        }
        OMSetRenderTargets(count, targets, depth);
    }
    void OMSetBlendState(BlendState* s, const float factor[4], uint32_t) override
    {
        blend_ = id_of(s);
        for (int i = 0; i < 4; ++i) {
            blend_factor_[i] = factor ? factor[i] : 1.0f;
        }
    }
    void OMSetDepthStencilState(DepthStencilState* s, uint32_t ref) override
    {
        depth_stencil_ = id_of(s);
        stencil_ref_ = ref;
    }
    void RSSetState(RasterizerState* s) override { rasterizer_ = id_of(s); }
    void RSSetViewports(uint32_t count, const Viewport* v) override
    {
        if (count >= 1 && v != nullptr) {
            viewport_ = v[0];
        }
    }
    void RSSetScissorRects(uint32_t count, const Rect* r) override
    {
        if (count >= 1 && r != nullptr) {
            scissor_ = r[0];
        }
    }

    // ---- draws ----
    void Draw(uint32_t vertex_count, uint32_t start_vertex) override
    {
        NullCall c = snapshot(NullCallKind::draw);
        c.count = vertex_count;
        c.start = start_vertex;
        log(c);
    }
    void DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) override
    {
        NullCall c = snapshot(NullCallKind::draw_indexed);
        c.count = index_count;
        c.start = start_index;
        c.base_vertex = base_vertex;
        log(c);
    }
    void DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t start_index, int32_t base_vertex,
                              uint32_t start_instance) override
    {
        NullCall c = snapshot(NullCallKind::draw_indexed_instanced);
        c.count = index_count;
        c.instance_count = instance_count;
        c.start = start_index;
        c.base_vertex = base_vertex;
        c.start_instance = start_instance;
        log(c);
    }
    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override
    {
        NullCall c = snapshot(NullCallKind::dispatch);
        c.groups[0] = x;
        c.groups[1] = y;
        c.groups[2] = z;
        log(c);
    }

    // ---- clears ----
    void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) override
    {
        const auto* v = as_view(view);
        uint8_t texel[16];
        if (v == nullptr || rgba == nullptr || v->core()->dim == ResourceDimension::buffer) {
            state_->invalid_call();
            return;
        }
        const uint32_t size = pack_color(v->desc().format, rgba, texel);
        if (size != 0) {
            fill_view(*v->core(), v->desc(), [&](uint8_t* p) { std::memcpy(p, texel, size); });
        }
    }

    void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override
    {
        const auto* v = as_view(view);
        if (v == nullptr) {
            state_->invalid_call();
            return;
        }
        const uint32_t format = v->desc().format;
        fill_view(*v->core(), v->desc(), [&](uint8_t* p) { pack_depth_stencil(format, flags, depth, stencil, p); });
    }

    void ClearUnorderedAccessViewUint(UnorderedAccessView* view, const uint32_t values[4]) override
    {
        const auto* v = as_view(view);
        if (v == nullptr || values == nullptr) {
            state_->invalid_call();
            return;
        }
        const NullResourceCore& r = *v->core();
        const ViewDesc& d = v->desc();
        if (r.dim == ResourceDimension::buffer) {
            // Raw and structured views take the first value in every word.
            uint8_t texel[16];
            uint32_t size = 4;
            if (d.raw || d.format == 0) {
                std::memcpy(texel, &values[0], 4);
            } else {
                size = pack_uint(d.format, values, texel);
            }
            if (size != 0) {
                clear_buffer(*v->core(), d, texel, size);
            }
            return;
        }
        uint8_t texel[16];
        const uint32_t size = pack_uint(d.format, values, texel);
        if (size != 0) {
            fill_view(*v->core(), d, [&](uint8_t* p) { std::memcpy(p, texel, size); });
        }
    }

    void ClearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]) override
    {
        const auto* v = as_view(view);
        if (v == nullptr || values == nullptr) {
            state_->invalid_call();
            return;
        }
        const ViewDesc& d = v->desc();
        uint8_t texel[16];
        const uint32_t size = pack_color(d.format, values, texel);
        if (size == 0) {
            return;
        }
        if (v->core()->dim == ResourceDimension::buffer) {
            clear_buffer(*v->core(), d, texel, size);
        } else {
            fill_view(*v->core(), d, [&](uint8_t* p) { std::memcpy(p, texel, size); });
        }
    }

    // ---- maps ----
    HRESULT Map(Resource* resource, uint32_t sub, uint32_t type, uint32_t flags, MappedSubresource* out) override
    {
        if (out != nullptr) {
            *out = {};
        }
        NullResourceCore* r = null_core(resource);
        // NO_OVERWRITE maps of a dynamic buffer may overlap (job threads append
        // to one ring at once); every other map is exclusive.
        const bool shared = r != nullptr && r->usage == D3D11_USAGE_DYNAMIC && r->dim == ResourceDimension::buffer &&
                            type == D3D11_MAP_WRITE_NO_OVERWRITE;
        if (r == nullptr || out == nullptr || sub >= r->sub_count() || (!shared && r->mapped[sub]) ||
            !map_allowed(*r, type)) {
            state_->invalid_call();
            return E_INVALIDARG;
        }
        {
            os_critical_section_scope lock(state_->mutex);
            if (state_->removed_reason != S_OK) {
                return DXGI_ERROR_DEVICE_REMOVED;
            }
        }
        if (r->usage == D3D11_USAGE_STAGING && !state_->fence_done(r->fence)) {
            if (flags & D3D11_MAP_FLAG_DO_NOT_WAIT) {
                return DXGI_ERROR_WAS_STILL_DRAWING;
            }
            // Waiting for the copy: with no GPU, the wait ends the work queued so far.
            state_->signal_all();
        }
        const SubresourceLayout l = r->layout(sub);
        if (!shared) {
            r->mapped[sub] = 1;
        }
        *out = {r->sub(sub).data(), l.row_pitch, l.depth_pitch};
        return S_OK;
    }

    void Unmap(Resource* resource, uint32_t sub) override
    {
        NullResourceCore* r = null_core(resource);
        const bool dynamic_buffer =
            r != nullptr && r->usage == D3D11_USAGE_DYNAMIC && r->dim == ResourceDimension::buffer;
        if (r == nullptr || sub >= r->sub_count() || (!r->mapped[sub] && !dynamic_buffer)) {
            state_->invalid_call();
            return;
        }
        // Shared NO_OVERWRITE maps of a dynamic buffer never set the flag, and
        // their unmaps run on several threads at once: leave it alone then.
        if (r->mapped[sub]) {
            r->mapped[sub] = 0;
        }
    }

    // ---- updates and copies ----
    void UpdateSubresource1(Resource* resource, uint32_t sub, const Box* box, const void* data, uint32_t row_pitch,
                            uint32_t depth_pitch, uint32_t) override
    {
        NullResourceCore* r = null_core(resource);
        Region g{};
        if (r == nullptr || data == nullptr || r->usage != D3D11_USAGE_DEFAULT || sub >= r->sub_count() ||
            (r->bind & D3D11_BIND_DEPTH_STENCIL) || !box_region(*r, sub, box, &g)) {
            state_->invalid_call();
            return;
        }
        if (r->dim != ResourceDimension::buffer &&
            (row_pitch < g.row_bytes || (g.d > 1 && depth_pitch < row_pitch * g.h))) {
            state_->invalid_call();
            return;
        }
        write_region(*r, sub, g, static_cast<const uint8_t*>(data), row_pitch, depth_pitch);
    }

    void CopyResource(Resource* dst, Resource* src) override
    {
        NullResourceCore* d = null_core(dst);
        NullResourceCore* s = null_core(src);
        if (d == nullptr || s == nullptr || d == s || !whole_copy_possible(*d, *s) ||
            d->usage == D3D11_USAGE_IMMUTABLE || any_mapped(*d) || any_mapped(*s)) {
            state_->invalid_call();
            return;
        }
        for (uint32_t i = 0; i < d->sub_count(); ++i) {
            d->subs[i] = s->sub(i);
            if (i < d->pending.size()) {
                d->pending[i].size = 0;
            }
        }
        copied_into(*d);
    }

    void CopySubresourceRegion(Resource* dst, uint32_t dst_sub, uint32_t x, uint32_t y, uint32_t z, Resource* src,
                               uint32_t src_sub, const Box* src_box) override
    {
        NullResourceCore* d = null_core(dst);
        NullResourceCore* s = null_core(src);
        Region from{};
        if (d == nullptr || s == nullptr || !region_copy_possible(*d, dst_sub, *s, src_sub) ||
            d->usage == D3D11_USAGE_IMMUTABLE || d->mapped[dst_sub] || s->mapped[src_sub] ||
            !box_region(*s, src_sub, src_box, &from)) {
            state_->invalid_call();
            return;
        }
        // The destination box: the source's extent placed at (x, y, z).
        Box to{};
        if (s->dim == ResourceDimension::buffer) {
            to = {x, 0, 0, x + from.w, 1, 1};
        } else {
            const SubresourceLayout sl = s->layout(src_sub);
            const Box b = src_box ? *src_box : Box{0, 0, 0, sl.width, sl.height, sl.depth};
            to = copy_destination_box(*d, dst_sub, x, y, z, b);
        }
        Region g{};
        if (!box_region(*d, dst_sub, &to, &g) || g.w != from.w || g.h != from.h || g.d != from.d) {
            state_->invalid_call();
            return;
        }
        const SubresourceLayout sl = s->layout(src_sub);
        FormatInfo info{};
        const uint32_t bb = s->dim == ResourceDimension::buffer ? 1 : (format_info(s->format, &info), info.block_bytes);
        const std::vector<uint8_t>& src_bytes = s->sub(src_sub);
        const uint8_t* base = src_bytes.data() + static_cast<size_t>(from.z) * sl.depth_pitch +
                              static_cast<size_t>(from.y) * sl.row_pitch + static_cast<size_t>(from.x) * bb;
        if (d == s) {
            // Overlap within one resource: copy through a temporary.
            const std::vector<uint8_t> tmp(src_bytes);
            base = tmp.data() + (base - src_bytes.data());
            write_region(*d, dst_sub, g, base, sl.row_pitch, sl.depth_pitch);
        } else {
            write_region(*d, dst_sub, g, base, sl.row_pitch, sl.depth_pitch);
        }
        copied_into(*d);
    }

    void GenerateMips(ShaderResourceView* view) override
    {
        const auto* v = as_view(view);
        if (v == nullptr || !(v->core()->misc & D3D11_RESOURCE_MISC_GENERATE_MIPS)) {
            state_->invalid_call();
            return;
        }
        NullResourceCore& r = *v->core();
        const ViewDesc& d = v->desc();
        const uint32_t first_slice = d.first_array_slice;
        const uint32_t slices = view_layers(d);
        for (uint32_t slice = first_slice; slice < first_slice + slices && slice < r.array_size; ++slice) {
            for (uint32_t mip = d.most_detailed_mip + 1; mip < d.most_detailed_mip + d.mip_levels; ++mip) {
                box_down(r, slice * r.mips + mip - 1, slice * r.mips + mip);
            }
        }
    }

    // ---- queries ----
    void Begin(Query* query) override
    {
        auto* q = static_cast<NullQuery*>(null_part(query));
        if (q == nullptr) {
            state_->invalid_call();
            return;
        }
        q->ended = false;
    }

    void End(Query* query) override
    {
        auto* q = static_cast<NullQuery*>(null_part(query));
        if (q == nullptr) {
            state_->invalid_call();
            return;
        }
        q->ended = true;
        if (q->GetKind() == QueryKind::event) {
            q->fence = state_->place_fence();
            return;
        }
        os_critical_section_scope lock(state_->mutex);
        q->polls_left = 0;
        q->samples = 0;
        if (!state_->occlusion_scripts.empty()) {
            q->polls_left = state_->occlusion_scripts.front().first;
            q->samples = state_->occlusion_scripts.front().second;
            state_->occlusion_scripts.pop_front();
        }
    }

    HRESULT GetData(Query* query, void* out, uint32_t size, uint32_t) override
    {
        auto* q = static_cast<NullQuery*>(null_part(query));
        const uint32_t need = q != nullptr && q->GetKind() == QueryKind::occlusion ? 8 : 4;
        if (q == nullptr || (out != nullptr && size < need)) {
            state_->invalid_call();
            return E_INVALIDARG;
        }
        if (!q->ended) {
            return S_FALSE;
        }
        if (q->GetKind() == QueryKind::event) {
            if (!state_->fence_done(q->fence)) {
                return S_FALSE;
            }
            const int32_t done = 1;
            if (out != nullptr) {
                std::memcpy(out, &done, 4);
            }
            return S_OK;
        }
        if (q->polls_left > 0) {
            --q->polls_left;
            return S_FALSE;
        }
        if (out != nullptr) {
            std::memcpy(out, &q->samples, 8);
        }
        return S_OK;
    }

    void Flush() override { state_->signal_all(); }

    void ClearState() override
    {
        topology_ = 0;
        layout_ = vs_ = ps_ = gs_ = cs_ = 0;
        blend_ = depth_stencil_ = rasterizer_ = 0;
        std::fill(std::begin(blend_factor_), std::end(blend_factor_), 1.0f);
        stencil_ref_ = 0;
        std::fill(std::begin(rtv_), std::end(rtv_), 0u);
        dsv_ = 0;
        viewport_ = {};
        scissor_ = {};
        std::fill(std::begin(vb_), std::end(vb_), 0u);
        std::fill(std::begin(vb_stride_), std::end(vb_stride_), 0u);
        std::fill(std::begin(vb_offset_), std::end(vb_offset_), 0u);
        ib_ = ib_format_ = ib_offset_ = 0;
        for (auto& cb : cb_) {
            std::fill(std::begin(cb), std::end(cb), NullConstantRange{});
        }
    }

private:
    friend class ContextBase<NullContext>;

    // Views and samplers are not recorded; only their slot ranges are checked.
    void set_shader_resources(uint32_t, uint32_t start, uint32_t count, ShaderResourceView* const*)
    {
        range_ok(start, count, max_shader_resources);
    }
    void set_samplers(uint32_t, uint32_t start, uint32_t count, SamplerState* const*)
    {
        range_ok(start, count, max_samplers);
    }

    bool range_ok(uint32_t start, uint32_t count, uint32_t limit)
    {
        if (start > limit || count > limit - start) {
            state_->invalid_call();
            return false;
        }
        return true;
    }

    void set_constant_buffers(uint32_t stage, uint32_t start, uint32_t count, Buffer* const* buffers,
                              const uint32_t* first, const uint32_t* num)
    {
        NullConstantRange* slots = cb_[stage];
        if (!range_ok(start, count, max_constant_buffers)) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            Buffer* b = buffers ? buffers[i] : nullptr;
            const NullResourceCore* r = null_core(b);
            const uint32_t whole = r ? r->width / 16 : 0;
            NullConstantRange range{id_of(b), first ? first[i] : 0, num ? num[i] : whole};
            // An offset binding needs a multiple of 16 constants (256 bytes)
            // inside the buffer.
            if (r != nullptr && (range.first % 16 != 0 || range.num % 16 != 0 ||
                                 static_cast<uint64_t>(range.first) + range.num > whole)) {
                if (first != nullptr || num != nullptr) {
                    state_->invalid_call();
                    continue;
                }
            }
            slots[start + i] = range;
        }
    }

    NullCall snapshot(NullCallKind kind) const
    {
        NullCall c{};
        c.kind = kind;
        c.topology = topology_;
        c.instance_count = 1;
        c.vs = vs_;
        c.ps = ps_;
        c.cs = cs_;
        c.input_layout = layout_;
        c.blend = blend_;
        c.depth_stencil = depth_stencil_;
        c.rasterizer = rasterizer_;
        std::copy(std::begin(blend_factor_), std::end(blend_factor_), c.blend_factor);
        c.stencil_ref = stencil_ref_;
        std::copy(std::begin(rtv_), std::end(rtv_), c.render_targets);
        c.depth_target = dsv_;
        c.viewport = viewport_;
        c.scissor = scissor_;
        std::copy(std::begin(vb_), std::end(vb_), c.vertex_buffers);
        std::copy(std::begin(vb_offset_), std::end(vb_offset_), c.vertex_offsets);
        std::copy(std::begin(vb_stride_), std::end(vb_stride_), c.vertex_strides);
        c.index_buffer = ib_;
        c.index_format = ib_format_;
        c.index_offset = ib_offset_;
        std::copy(std::begin(cb_[stage_vs]), std::end(cb_[stage_vs]), c.vs_constants);
        std::copy(std::begin(cb_[stage_ps]), std::end(cb_[stage_ps]), c.ps_constants);
        std::copy(std::begin(cb_[stage_cs]), std::end(cb_[stage_cs]), c.cs_constants);
        return c;
    }

    void log(const NullCall& c)
    {
        os_critical_section_scope lock(state_->mutex);
        state_->calls.push_back(c);
    }

    bool map_allowed(const NullResourceCore& r, uint32_t type) const
    {
        switch (r.usage) {
            case D3D11_USAGE_DYNAMIC:
                if (type == D3D11_MAP_WRITE_DISCARD) {
                    return true;
                }
                if (type != D3D11_MAP_WRITE_NO_OVERWRITE || r.dim != ResourceDimension::buffer) {
                    return false;
                }
                return !(r.bind & D3D11_BIND_CONSTANT_BUFFER) || state_->config.no_overwrite_constant_buffers;
            case D3D11_USAGE_STAGING:
                switch (type) {
                    case D3D11_MAP_READ:
                        return (r.cpu & D3D11_CPU_ACCESS_READ) != 0;
                    case D3D11_MAP_WRITE:
                        return (r.cpu & D3D11_CPU_ACCESS_WRITE) != 0;
                    case D3D11_MAP_READ_WRITE:
                        return (r.cpu & (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE)) ==
                               (D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE);
                    default:
                        return false;
                }
            default:
                return false;
        }
    }

    static bool any_mapped(const NullResourceCore& r)
    {
        return std::any_of(r.mapped.begin(), r.mapped.end(), [](uint8_t m) { return m != 0; });
    }

    // A copy into a staging resource is GPU work: its map waits on a fence.
    void copied_into(NullResourceCore& r)
    {
        if (r.usage == D3D11_USAGE_STAGING) {
            r.fence = state_->place_fence();
        }
    }

    // Calls `put` on every texel of the subresources a texture view covers.
    template <class Put>
    void fill_view(NullResourceCore& r, const ViewDesc& d, Put put)
    {
        FormatInfo info{};
        if (!format_info(r.format, &info) || info.block_size != 1) {
            return;
        }
        const uint32_t mip = d.most_detailed_mip;
        if (r.dim == ResourceDimension::texture3d) {
            const SubresourceLayout l = r.layout(mip);
            const uint32_t z_end = std::min(l.depth, d.first_array_slice + d.array_size);
            for (uint32_t z = d.first_array_slice; z < z_end; ++z) {
                uint8_t* p = r.sub(mip).data() + static_cast<size_t>(z) * l.depth_pitch;
                for (uint32_t i = 0; i < l.width * l.height; ++i) {
                    put(p + static_cast<size_t>(i) * info.block_bytes);
                }
            }
            return;
        }
        const uint32_t slices = view_layers(d);
        for (uint32_t s = d.first_array_slice; s < d.first_array_slice + slices && s < r.array_size; ++s) {
            for (uint32_t m = mip; m < mip + d.mip_levels; ++m) {
                fill_sub(r, s * r.mips + m, info.block_bytes, put);
            }
        }
    }

    // Applies a put that is the same for every texel to one whole
    // subresource: on the pending texel when a fill is pending, recorded as
    // a new pending fill when the put writes every byte of a texel, and
    // texel by texel otherwise.
    template <class Put>
    static void fill_sub(NullResourceCore& r, uint32_t sub, uint32_t block_bytes, Put put)
    {
        if (block_bytes <= sizeof(NullResourceCore::PendingFill::texel)) {
            NullResourceCore::PendingFill& fill = r.pending_fill(sub);
            if (fill.size == block_bytes) {
                put(fill.texel);
                return;
            }
            // A put that writes every byte leaves the same texel whatever was there.
            uint8_t zeros[sizeof(fill.texel)] = {};
            uint8_t ones[sizeof(fill.texel)];
            std::memset(ones, 0xFF, sizeof(ones));
            put(zeros);
            put(ones);
            if (fill.size == 0 && std::memcmp(zeros, ones, block_bytes) == 0) {
                std::memcpy(fill.texel, zeros, block_bytes);
                fill.size = block_bytes;
                return;
            }
        }
        std::vector<uint8_t>& bytes = r.sub(sub);
        for (size_t i = 0; i + block_bytes <= bytes.size(); i += block_bytes) {
            put(bytes.data() + i);
        }
    }

    void clear_buffer(NullResourceCore& r, const ViewDesc& d, const uint8_t* texel, uint32_t size)
    {
        const uint32_t element = d.raw || d.format == 0 ? (d.raw || r.stride == 0 ? 4 : r.stride) : size;
        const size_t begin = static_cast<size_t>(d.first_element) * element;
        const size_t end = std::min<size_t>(r.width, begin + static_cast<size_t>(d.num_elements) * element);
        for (size_t at = begin; at + size <= end; at += size) {
            std::memcpy(r.sub(0).data() + at, texel, size);
        }
    }

    // Averages 2x2 texels of subresource `from` into `to` for formats of 8-bit
    // channels; other formats keep their mip contents.
    static void box_down(NullResourceCore& r, uint32_t from, uint32_t to)
    {
        uint32_t channels = 0;
        switch (r.format) {
            case DXGI_FORMAT_R8G8B8A8_UNORM:
            case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            case DXGI_FORMAT_B8G8R8A8_UNORM:
            case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
                channels = 4;
                break;
            case DXGI_FORMAT_R8G8_UNORM:
                channels = 2;
                break;
            case DXGI_FORMAT_R8_UNORM:
            case DXGI_FORMAT_A8_UNORM:
                channels = 1;
                break;
            default:
                return;
        }
        const SubresourceLayout a = r.layout(from);
        const SubresourceLayout b = r.layout(to);
        const uint8_t* src = r.sub(from).data();
        uint8_t* dst = r.sub(to).data();
        for (uint32_t y = 0; y < b.height; ++y) {
            for (uint32_t x = 0; x < b.width; ++x) {
                const uint32_t x0 = std::min(2 * x, a.width - 1), x1 = std::min(2 * x + 1, a.width - 1);
                const uint32_t y0 = std::min(2 * y, a.height - 1), y1 = std::min(2 * y + 1, a.height - 1);
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint32_t sum =
                        src[y0 * a.row_pitch + x0 * channels + c] + src[y0 * a.row_pitch + x1 * channels + c] +
                        src[y1 * a.row_pitch + x0 * channels + c] + src[y1 * a.row_pitch + x1 * channels + c];
                    dst[y * b.row_pitch + x * channels + c] = static_cast<uint8_t>((sum + 2) / 4);
                }
            }
        }
    }

    std::shared_ptr<NullState> state_;
    uint32_t topology_ = 0;
    uint32_t layout_ = 0, vs_ = 0, ps_ = 0, gs_ = 0, cs_ = 0;
    uint32_t blend_ = 0, depth_stencil_ = 0, rasterizer_ = 0;
    float blend_factor_[4] = {1, 1, 1, 1};
    uint32_t stencil_ref_ = 0;
    uint32_t rtv_[max_render_targets] = {};
    uint32_t dsv_ = 0;
    Viewport viewport_ = {};
    Rect scissor_ = {};
    uint32_t vb_[max_vertex_buffers] = {};
    uint32_t vb_stride_[max_vertex_buffers] = {};
    uint32_t vb_offset_[max_vertex_buffers] = {};
    uint32_t ib_ = 0, ib_format_ = 0, ib_offset_ = 0;
    NullConstantRange cb_[stage_count][max_constant_buffers] = {};
};

}  // namespace

HRESULT null_create_context(std::shared_ptr<NullState> state, DeviceContext** out)
{
    *out = new NullContext(std::move(state));
    return S_OK;
}

}  // namespace gpu
