// The OpenGL backend's immediate context: maps, updates, copies, clears,
// mips and queries in GL 4.5 with direct state access. Every call runs on the
// owning thread (the one that called Acquire) with the GL context current;
// calls from any other thread are ignored.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/gpu/gl/gl_objects.h"
#include "platform/gpu/gpu_context_base.h"
#include "platform/gpu/gpu_types.h"

namespace gpu {

namespace {

bool is_srgb(uint32_t format)
{
    switch (format) {
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        case DXGI_FORMAT_BC1_UNORM_SRGB:
        case DXGI_FORMAT_BC2_UNORM_SRGB:
        case DXGI_FORMAT_BC3_UNORM_SRGB:
        case DXGI_FORMAT_BC7_UNORM_SRGB:
            return true;
        default:
            return false;
    }
}

float srgb_encode(float linear)
{
    const float v = std::isnan(linear) ? 0.0f : std::clamp(linear, 0.0f, 1.0f);
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

bool is_integer(GLenum transfer)
{
    return transfer == GL_RED_INTEGER || transfer == GL_RG_INTEGER || transfer == GL_RGBA_INTEGER;
}

// The GL z (layer of an array, slice of a volume) and depth of a box.
GLint gl_z(const GlResourceCore& r, uint32_t sub, const Box& b)
{
    return r.target == GL_TEXTURE_3D ? static_cast<GLint>(b.front) : static_cast<GLint>(sub / r.mips);
}

// Bytes of one row of a box and the number of rows (of blocks).
void box_rows(const GlResourceCore& r, const Box& b, uint32_t* row_bytes, uint32_t* rows)
{
    FormatInfo info{};
    format_info(r.format, &info);
    const uint32_t bs = info.block_size;
    *row_bytes = (b.right - b.left + bs - 1) / bs * info.block_bytes;
    *rows = (b.bottom - b.top + bs - 1) / bs;
}

class GlContext final : public ContextBase<GlContext> {
public:
    explicit GlContext(std::shared_ptr<GlCore> core) : core_(std::move(core))
    {
        core_->object_deleted = [this](GLenum kind, GLuint name) { forget_object(kind, name); };
        core_->program_deleted = [this](uint64_t serial) { forget_program(serial); };
    }
    ~GlContext() override
    {
        ClearState();
        std::vector<GLuint> fbos, pipelines;
        for (const FboEntry& e : fbo_cache_) {
            fbos.push_back(e.fbo);
        }
        for (const auto& [key, pipeline] : pipeline_cache_) {
            pipelines.push_back(pipeline);
        }
        const GLuint vao = empty_vao_.vao;
        core_->run([fbos, pipelines, vao] {
            glDeleteProgramPipelines(static_cast<GLsizei>(pipelines.size()), pipelines.data());
            glDeleteFramebuffers(static_cast<GLsizei>(fbos.size()), fbos.data());
            glDeleteVertexArrays(1, &vao);
        });
        core_->object_deleted = nullptr;
        core_->program_deleted = nullptr;
    }

    void Acquire() override
    {
        if (!core_->owned_by_caller()) {
            core_->platform()->make_current();
            core_->set_owner(std::this_thread::get_id());
        }
        core_->drain();
    }

    void ReleaseOwnership() override
    {
        if (!core_->owned_by_caller()) {
            return;
        }
        core_->drain();
        glFlush();
        core_->platform()->release_current();
        core_->set_owner(std::thread::id());
    }

    // ---- bindings: remembered (with a reference, as the device keeps what is
    // bound) and applied to GL at the next draw or dispatch ----
    void IASetPrimitiveTopology(uint32_t topology) override { topology_ = topology; }
    void IASetInputLayout(InputLayout* layout) override { layout_.set(layout); }
    void IASetVertexBuffers(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                            const uint32_t* offsets) override
    {
        for (uint32_t i = 0; i < count && start + i < max_vertex_buffers; ++i) {
            vb_[start + i].set(buffers ? buffers[i] : nullptr);
            vb_stride_[start + i] = strides ? strides[i] : 0;
            vb_offset_[start + i] = offsets ? offsets[i] : 0;
        }
    }
    void IASetIndexBuffer(Buffer* buffer, uint32_t format, uint32_t offset) override
    {
        ib_.set(buffer);
        ib_format_ = format;
        ib_offset_ = offset;
    }
    void VSSetShader(VertexShader* shader) override { shader_[stage_vs].set(shader); }
    void PSSetShader(PixelShader* shader) override { shader_[stage_ps].set(shader); }
    void GSSetShader(GeometryShader*) override {}  // geometry programs are made but never bound
    void CSSetShader(ComputeShader* shader) override { shader_[stage_cs].set(shader); }
    void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, UnorderedAccessView* const* views,
                                   const uint32_t*) override
    {
        set_all(cs_uav_, start, count, views);
    }
    void OMSetRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) override
    {
        for (uint32_t i = 0; i < max_render_targets; ++i) {
            rtv_[i].set(i < count && targets != nullptr ? targets[i] : nullptr);
        }
        dsv_.set(depth);
        targets_dirty_ = true;
        states_dirty_ = true;  // depth and stencil follow the depth target
        for (auto& u : om_uav_) {
            u.set(nullptr);
        }
    }
    void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, RenderTargetView* const* targets,
                                                   DepthStencilView* depth, uint32_t uav_start, uint32_t uav_count,
                                                   UnorderedAccessView* const* uavs, const uint32_t*) override
    {
        OMSetRenderTargets(count, targets, depth);
        set_all(om_uav_, uav_start, uav_count, uavs);
    }
    void OMSetBlendState(BlendState* state, const float factor[4], uint32_t) override
    {
        blend_.set(state);
        for (int i = 0; i < 4; ++i) {
            blend_factor_[i] = factor != nullptr ? factor[i] : 1.0f;
        }
        states_dirty_ = true;
    }
    void OMSetDepthStencilState(DepthStencilState* state, uint32_t ref) override
    {
        depth_stencil_.set(state);
        stencil_ref_ = ref;
        states_dirty_ = true;
    }
    void RSSetState(RasterizerState* state) override
    {
        rasterizer_.set(state);
        states_dirty_ = true;
    }
    void RSSetViewports(uint32_t count, const Viewport* v) override
    {
        if (count >= 1 && v != nullptr) {
            viewport_ = v[0];
            states_dirty_ = true;
        }
    }
    void RSSetScissorRects(uint32_t count, const Rect* r) override
    {
        if (count >= 1 && r != nullptr) {
            scissor_ = r[0];
            states_dirty_ = true;
        }
    }

    // ---- draws and dispatches ----
    void Draw(uint32_t vertex_count, uint32_t start_vertex) override
    {
        if (prepare_draw()) {
            glDrawArrays(gl_mode(), static_cast<GLint>(start_vertex), static_cast<GLsizei>(vertex_count));
            after_draw();
        }
    }
    void DrawIndexed(uint32_t index_count, uint32_t start_index, int32_t base_vertex) override
    {
        DrawIndexedInstanced(index_count, 1, start_index, base_vertex, 0);
    }
    void DrawIndexedInstanced(uint32_t index_count, uint32_t instance_count, uint32_t start_index, int32_t base_vertex,
                              uint32_t start_instance) override
    {
        auto* ib = ib_.as<GlResourceCore>();
        if (ib == nullptr || !prepare_draw()) {
            return;
        }
        const bool wide = ib_format_ == DXGI_FORMAT_R32_UINT;
        const uintptr_t offset = ib_offset_ + static_cast<uintptr_t>(start_index) * (wide ? 4 : 2);
        if (bound_va_->elements_serial != ib->buffer_serial) {
            glVertexArrayElementBuffer(bound_va_->vao, ib->buffer);
            bound_va_->elements_serial = ib->buffer_serial;
        }
        glDrawElementsInstancedBaseVertexBaseInstance(
            gl_mode(), static_cast<GLsizei>(index_count), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(offset), static_cast<GLsizei>(instance_count), base_vertex, start_instance);
        after_draw();
    }
    void Dispatch(uint32_t x, uint32_t y, uint32_t z) override
    {
        auto* cs = shader_[stage_cs].as<GlProgramCore>();
        if (!enter() || cs == nullptr || cs->program == 0) {
            return;
        }
        sync_shadow();
        use_pipeline(PipelineKey{0, 0, cs->serial}, nullptr, nullptr, cs);
        bind_constants(stage_cs);
        bind_textures(stage_cs, cs);
        bind_uavs(cs_uav_, 0);
        glDispatchCompute(x, y, z);
        // Later reads, copies and maps see what the dispatch wrote.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
    }

    // ---- clears: straight into the texture, so scissor and masks play no part ----
    void ClearRenderTargetView(RenderTargetView* view, const float rgba[4]) override
    {
        auto* v = dynamic_cast<GlViewCore*>(view);
        if (!enter() || v == nullptr || rgba == nullptr || v->res->texture == 0) {
            return;
        }
        float c[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
        // An sRGB view encodes what it writes; a linear view of an sRGB
        // texture stores the values as they are.
        if (is_srgb(v->desc.format)) {
            for (int i = 0; i < 3; ++i) {
                c[i] = srgb_encode(c[i]);
            }
        }
        clear_texture_float(*v, c);
    }

    void ClearDepthStencilView(DepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) override
    {
        auto* v = dynamic_cast<GlViewCore*>(view);
        if (!enter() || v == nullptr || v->res->texture == 0 || (flags & 3) == 0) {
            return;
        }
        const GlResourceCore& r = *v->res;
        GlFormat f{};
        gl_format(r.format, &f);
        const bool packed = f.type == GL_UNSIGNED_INT_24_8;
        if (!packed) {
            if (flags & D3D11_CLEAR_DEPTH) {
                clear_levels(*v, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
            }
            return;
        }
        if ((flags & 3) == 3) {
            const float d = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
            const uint32_t word = static_cast<uint32_t>(std::lround(d * 16777215.0f)) << 8 | stencil;
            clear_levels(*v, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, &word);
            return;
        }
        // One plane of a packed format: through a framebuffer, with the
        // scissor off and the plane's write mask forced on for the clear.
        GLuint fbo = 0;
        glCreateFramebuffers(1, &fbo);
        const GLint level = static_cast<GLint>(v->desc.most_detailed_mip);
        for (uint32_t i = 0; i < view_layers(v->desc); ++i) {
            if (r.target == GL_TEXTURE_2D) {
                glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, r.texture, level);
            } else {
                glNamedFramebufferTextureLayer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, r.texture, level,
                                               static_cast<GLint>(v->desc.first_array_slice + i));
            }
            GLboolean depth_mask = GL_TRUE;
            GLint stencil_mask = 0;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
            glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask);
            const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
            glDisable(GL_SCISSOR_TEST);
            glDepthMask(GL_TRUE);
            glStencilMask(0xFF);
            if (flags & D3D11_CLEAR_DEPTH) {
                glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
            } else {
                const GLint s = stencil;
                glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
            }
            glDepthMask(depth_mask);
            glStencilMask(static_cast<GLuint>(stencil_mask));
            if (scissor) {
                glEnable(GL_SCISSOR_TEST);
            }
        }
        glDeleteFramebuffers(1, &fbo);
    }

    void ClearUnorderedAccessViewUint(UnorderedAccessView* view, const uint32_t values[4]) override
    {
        auto* v = dynamic_cast<GlViewCore*>(view);
        if (!enter() || v == nullptr || values == nullptr) {
            return;
        }
        if (v->res->dim == ResourceDimension::buffer) {
            // Raw, structured and 32-bit typed views: every word takes the first value.
            const auto [offset, size] = buffer_range(*v);
            glClearNamedBufferSubData(v->res->buffer, GL_R32UI, offset, size, GL_RED_INTEGER, GL_UNSIGNED_INT,
                                      &values[0]);
            return;
        }
        GlFormat f{};
        gl_format(v->desc.format, &f);
        if (is_integer(f.format)) {
            clear_levels(*v, GL_RGBA_INTEGER, GL_UNSIGNED_INT, values);
        }
    }

    void ClearUnorderedAccessViewFloat(UnorderedAccessView* view, const float values[4]) override
    {
        auto* v = dynamic_cast<GlViewCore*>(view);
        if (!enter() || v == nullptr || values == nullptr) {
            return;
        }
        if (v->res->dim == ResourceDimension::buffer) {
            if (v->desc.format == DXGI_FORMAT_R32_FLOAT) {
                const auto [offset, size] = buffer_range(*v);
                glClearNamedBufferSubData(v->res->buffer, GL_R32F, offset, size, GL_RED, GL_FLOAT, &values[0]);
            }
            return;
        }
        clear_texture_float(*v, values);
    }

    // ---- maps ----
    HRESULT Map(Resource* resource, uint32_t sub, uint32_t type, uint32_t flags, MappedSubresource* out) override
    {
        if (out != nullptr) {
            *out = {};
        }
        GlResourceCore* r = gl_core(resource);
        if (r == nullptr || out == nullptr || sub >= r->sub_count()) {
            return E_INVALIDARG;
        }
        const SubresourceLayout l = r->layout(sub);
        if (r->usage == D3D11_USAGE_DYNAMIC && r->dim == ResourceDimension::buffer &&
            type == D3D11_MAP_WRITE_NO_OVERWRITE) {
            // A pointer into the persistent mapping: no GL call, any thread, and
            // any number at once (job threads append to the same ring).
            if (r->mapping == nullptr) {
                return E_FAIL;  // not made yet: its creation is still queued
            }
            *out = {r->mapping, l.row_pitch, l.depth_pitch};
            return S_OK;
        }
        if (r->mapped[sub]) {
            return E_INVALIDARG;
        }
        if (!enter()) {
            return E_FAIL;
        }
        if (core_->removed) {
            return DXGI_ERROR_DEVICE_REMOVED;
        }
        if (r->usage == D3D11_USAGE_DYNAMIC) {
            if (type != D3D11_MAP_WRITE_DISCARD) {
                return E_INVALIDARG;
            }
            if (r->dim == ResourceDimension::buffer) {
                rename_buffer(*r);
                // Buffer textures over the old storage are made again.
                std::fill(std::begin(texture_units_dirty_), std::end(texture_units_dirty_), true);
                r->mapped[sub] = 1;
                *out = {r->mapping, l.row_pitch, l.depth_pitch};
                return S_OK;
            }
            r->mapped[sub] = 1;
            *out = {r->shadow.data() + r->offsets[sub], l.row_pitch, l.depth_pitch};
            return S_OK;
        }
        if (r->usage != D3D11_USAGE_STAGING) {
            return E_INVALIDARG;
        }
        const bool read = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool write = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
        if ((!read && !write) || (read && !(r->cpu & D3D11_CPU_ACCESS_READ)) ||
            (write && !(r->cpu & D3D11_CPU_ACCESS_WRITE))) {
            return E_INVALIDARG;
        }
        if (!finish_gpu_work(*r, !(flags & D3D11_MAP_FLAG_DO_NOT_WAIT))) {
            return DXGI_ERROR_WAS_STILL_DRAWING;
        }
        fix_byte_order(*r, sub);
        r->mapped[sub] = 1;
        const size_t offset = r->dim == ResourceDimension::buffer ? 0 : r->offsets[sub];
        *out = {r->mapping + offset, l.row_pitch, l.depth_pitch};
        return S_OK;
    }

    void Unmap(Resource* resource, uint32_t sub) override
    {
        GlResourceCore* r = gl_core(resource);
        if (r == nullptr || sub >= r->sub_count() || !r->mapped[sub]) {
            return;
        }
        r->mapped[sub] = 0;
        if (r->usage == D3D11_USAGE_DYNAMIC && r->dim != ResourceDimension::buffer && enter()) {
            const SubresourceLayout l = r->layout(sub);
            r->upload(sub, Box{0, 0, 0, l.width, l.height, l.depth}, r->shadow.data() + r->offsets[sub]);
        }
    }

    // ---- updates and copies ----
    void UpdateSubresource1(Resource* resource, uint32_t sub, const Box* box, const void* data, uint32_t row_pitch,
                            uint32_t depth_pitch, uint32_t copy_flags) override
    {
        GlResourceCore* r = gl_core(resource);
        Box b{};
        if (!enter() || r == nullptr || data == nullptr || r->usage != D3D11_USAGE_DEFAULT || sub >= r->sub_count() ||
            (r->bind & D3D11_BIND_DEPTH_STENCIL) || !resolve_box(*r, sub, box, &b)) {
            return;
        }
        const auto* src = static_cast<const uint8_t*>(data);
        if (r->dim == ResourceDimension::buffer) {
            if ((copy_flags & D3D11_COPY_DISCARD) && b.left == 0 && b.right == r->width) {
                glInvalidateBufferData(r->buffer);
            }
            glNamedBufferSubData(r->buffer, b.left, b.right - b.left, src);
            return;
        }
        uint32_t row_bytes = 0, rows = 0;
        box_rows(*r, b, &row_bytes, &rows);
        const uint32_t slices = b.back - b.front;
        if (row_pitch < row_bytes || (slices > 1 && depth_pitch < static_cast<uint64_t>(row_pitch) * rows)) {
            return;
        }
        std::vector<uint8_t> tight(static_cast<size_t>(row_bytes) * rows * slices);
        for (uint32_t z = 0; z < slices; ++z) {
            for (uint32_t y = 0; y < rows; ++y) {
                std::memcpy(tight.data() + (static_cast<size_t>(z) * rows + y) * row_bytes,
                            src + static_cast<size_t>(z) * depth_pitch + static_cast<size_t>(y) * row_pitch, row_bytes);
            }
        }
        r->upload(sub, b, tight.data());
    }

    void CopyResource(Resource* dst, Resource* src) override
    {
        GlResourceCore* d = gl_core(dst);
        GlResourceCore* s = gl_core(src);
        if (!enter() || d == nullptr || s == nullptr || d == s || !whole_copy_possible(*d, *s)) {
            return;
        }
        for (uint32_t i = 0; i < d->sub_count(); ++i) {
            copy(*d, i, 0, 0, 0, *s, i, nullptr);
        }
    }

    void CopySubresourceRegion(Resource* dst, uint32_t dst_sub, uint32_t x, uint32_t y, uint32_t z, Resource* src,
                               uint32_t src_sub, const Box* src_box) override
    {
        GlResourceCore* d = gl_core(dst);
        GlResourceCore* s = gl_core(src);
        if (!enter() || d == nullptr || s == nullptr || !region_copy_possible(*d, dst_sub, *s, src_sub)) {
            return;
        }
        copy(*d, dst_sub, x, y, z, *s, src_sub, src_box);
    }

    void GenerateMips(ShaderResourceView* view) override
    {
        auto* v = dynamic_cast<GlViewCore*>(view);
        if (!enter() || v == nullptr || v->res->texture == 0 || !(v->res->misc & D3D11_RESOURCE_MISC_GENERATE_MIPS)) {
            return;
        }
        glGenerateTextureMipmap(v->view_texture != 0 ? v->view_texture : v->res->texture);
    }

    // ---- queries ----
    void Begin(Query* query) override
    {
        auto* q = dynamic_cast<GlQuery*>(query);
        if (!enter() || q == nullptr) {
            return;
        }
        q->ended = false;
        if (q->kind == QueryKind::occlusion) {
            glBeginQuery(GL_SAMPLES_PASSED, q->query);
        }
    }

    void End(Query* query) override
    {
        auto* q = dynamic_cast<GlQuery*>(query);
        if (!enter() || q == nullptr) {
            return;
        }
        q->ended = true;
        if (q->kind == QueryKind::occlusion) {
            glEndQuery(GL_SAMPLES_PASSED);
            return;
        }
        if (q->fence != nullptr) {
            glDeleteSync(q->fence);
        }
        q->fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }

    HRESULT GetData(Query* query, void* out, uint32_t size, uint32_t flags) override
    {
        auto* q = dynamic_cast<GlQuery*>(query);
        if (q == nullptr || (out != nullptr && size < (q->kind == QueryKind::occlusion ? 8u : 4u))) {
            return E_INVALIDARG;
        }
        if (!enter()) {
            return E_FAIL;
        }
        if (!q->ended) {
            return S_FALSE;
        }
        if (q->kind == QueryKind::event) {
            const GLbitfield flush = (flags & D3D11_ASYNC_GETDATA_DONOTFLUSH) ? 0 : GL_SYNC_FLUSH_COMMANDS_BIT;
            const GLenum s = glClientWaitSync(q->fence, flush, 0);
            if (s != GL_ALREADY_SIGNALED && s != GL_CONDITION_SATISFIED) {
                return S_FALSE;
            }
            const int32_t done = 1;
            if (out != nullptr) {
                std::memcpy(out, &done, 4);
            }
            return S_OK;
        }
        GLuint available = 0;
        glGetQueryObjectuiv(q->query, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) {
            return S_FALSE;
        }
        GLuint64 samples = 0;
        glGetQueryObjectui64v(q->query, GL_QUERY_RESULT, &samples);
        if (out != nullptr) {
            std::memcpy(out, &samples, 8);
        }
        return S_OK;
    }

    void Flush() override
    {
        if (enter()) {
            glFlush();
        }
    }

    void ClearState() override
    {
        topology_ = 0;
        layout_.set(nullptr);
        for (uint32_t i = 0; i < max_vertex_buffers; ++i) {
            vb_[i].set(nullptr);
            vb_stride_[i] = vb_offset_[i] = 0;
        }
        ib_.set(nullptr);
        ib_format_ = ib_offset_ = 0;
        for (uint32_t st = 0; st < stage_count; ++st) {
            shader_[st].set(nullptr);
            for (auto& v : srv_[st]) {
                v.set(nullptr);
            }
            for (auto& v : sampler_[st]) {
                v.set(nullptr);
            }
            for (auto& v : cb_[st]) {
                v.set(nullptr);
            }
        }
        for (auto& v : cs_uav_) {
            v.set(nullptr);
        }
        std::fill(std::begin(texture_units_dirty_), std::end(texture_units_dirty_), true);
        OMSetRenderTargets(0, nullptr, nullptr);
        blend_.set(nullptr);
        depth_stencil_.set(nullptr);
        rasterizer_.set(nullptr);
        std::fill(std::begin(blend_factor_), std::end(blend_factor_), 1.0f);
        stencil_ref_ = 0;
        viewport_ = {};
        scissor_ = {};
    }

private:
    friend class ContextBase<GlContext>;

    // The calling thread must own the context; queued creation work runs first.
    bool enter()
    {
        if (!core_->owned_by_caller()) {
            return false;
        }
        core_->drain();
        return true;
    }

    static std::pair<GLintptr, GLsizeiptr> buffer_range(const GlViewCore& v)
    {
        const GlResourceCore& r = *v.res;
        FormatInfo info{};
        const uint32_t element = v.desc.raw                                                ? 4
                                 : v.desc.format != 0 && format_info(v.desc.format, &info) ? info.block_bytes
                                 : r.stride != 0                                           ? r.stride
                                                                                           : 4;
        const size_t begin = static_cast<size_t>(v.desc.first_element) * element;
        const size_t end = std::min<size_t>(r.width, begin + static_cast<size_t>(v.desc.num_elements) * element);
        return {static_cast<GLintptr>(begin), static_cast<GLsizeiptr>(end > begin ? (end - begin) & ~size_t{3} : 0)};
    }

    // Clears the view's mip over its layers (or volume slices).
    void clear_levels(const GlViewCore& v, GLenum format, GLenum type, const void* data)
    {
        const GlResourceCore& r = *v.res;
        const GLint level = static_cast<GLint>(v.desc.most_detailed_mip);
        const SubresourceLayout l = r.layout(v.desc.most_detailed_mip);
        const GLint z = static_cast<GLint>(v.desc.first_array_slice);
        const GLsizei layers = r.target == GL_TEXTURE_3D ? static_cast<GLsizei>(v.desc.array_size)
                                                         : static_cast<GLsizei>(view_layers(v.desc));
        glClearTexSubImage(r.texture, level, 0, 0, r.target == GL_TEXTURE_2D ? 0 : z, static_cast<GLsizei>(l.width),
                           static_cast<GLsizei>(l.height), r.target == GL_TEXTURE_2D ? 1 : layers, format, type, data);
    }

    void clear_texture_float(const GlViewCore& v, const float c[4])
    {
        GlFormat f{};
        gl_format(v.desc.format, &f);
        if (f.compressed) {
            return;
        }
        if (is_integer(f.format)) {
            uint32_t u[4];
            for (int i = 0; i < 4; ++i) {
                u[i] = c[i] > 0.0f ? static_cast<uint32_t>(std::min(c[i], 4294967040.0f)) : 0u;
            }
            clear_levels(v, GL_RGBA_INTEGER, GL_UNSIGNED_INT, u);
            return;
        }
        // A8 keeps alpha in the red channel of its R8 storage.
        const float a8[4] = {c[3], 0.0f, 0.0f, 0.0f};
        clear_levels(v, GL_RGBA, GL_FLOAT, f.alpha_only ? a8 : c);
    }

    // Gives a dynamic buffer fresh storage for a DISCARD map: draws queued
    // with the old storage keep reading it (GL frees it when they are done).
    static void rename_buffer(GlResourceCore& r)
    {
        const GLbitfield map = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        GLuint fresh = 0;
        glCreateBuffers(1, &fresh);
        glNamedBufferStorage(fresh, r.width, nullptr, map | GL_DYNAMIC_STORAGE_BIT);
        auto* mapping = static_cast<uint8_t*>(glMapNamedBufferRange(fresh, 0, r.width, map));
        glDeleteBuffers(1, &r.buffer);
        r.buffer = fresh;
        r.buffer_serial = gl_serial();
        r.mapping = mapping;
    }

    // Waits (or, without `wait`, checks) for the GPU work on a staging
    // resource. False when it has not finished and waiting was not allowed.
    static bool finish_gpu_work(GlResourceCore& r, bool wait)
    {
        if (r.fence == nullptr) {
            return true;
        }
        GLenum s = glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        if (s == GL_TIMEOUT_EXPIRED) {
            if (!wait) {
                return false;
            }
            do {
                s = glClientWaitSync(r.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
            } while (s == GL_TIMEOUT_EXPIRED);
        }
        glDeleteSync(r.fence);
        r.fence = nullptr;
        return true;
    }

    static void place_fence(GlResourceCore& r)
    {
        if (r.fence != nullptr) {
            glDeleteSync(r.fence);
        }
        r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }

    // Bytes read into a staging texture arrive in GL's order; D24S8 is put
    // back in ours once the read has finished.
    static void fix_byte_order(GlResourceCore& r, uint32_t sub)
    {
        if (r.dim == ResourceDimension::buffer || !r.swizzle[sub]) {
            return;
        }
        d24s8_from_gl(r.mapping + r.offsets[sub], r.layout(sub).size / 4);
        r.swizzle[sub] = 0;
    }

    // Copies a box of src's subresource to (x, y, z) of dst's subresource.
    void copy(GlResourceCore& d, uint32_t dsub, uint32_t x, uint32_t y, uint32_t z, GlResourceCore& s, uint32_t ssub,
              const Box* src_box)
    {
        Box sb{};
        if (!resolve_box(s, ssub, src_box, &sb) || d.mapped[dsub] || s.mapped[ssub]) {
            return;
        }
        if (d.dim == ResourceDimension::buffer) {
            const uint32_t n = sb.right - sb.left;
            if (static_cast<uint64_t>(x) + n > d.width) {
                return;
            }
            if (d.usage == D3D11_USAGE_STAGING && s.usage == D3D11_USAGE_STAGING) {
                finish_gpu_work(d, true);
                finish_gpu_work(s, true);
                std::memmove(d.mapping + x, s.mapping + sb.left, n);
                return;
            }
            glCopyNamedBufferSubData(s.buffer, d.buffer, sb.left, x, n);
            if (d.usage == D3D11_USAGE_STAGING) {
                place_fence(d);
            }
            if (s.usage == D3D11_USAGE_STAGING) {
                place_fence(s);
            }
            return;
        }
        const Box db = copy_destination_box(d, dsub, x, y, z, sb);
        Box check{};
        if (!resolve_box(d, dsub, &db, &check)) {
            return;
        }
        const bool d_gpu = d.texture != 0;
        const bool s_gpu = s.texture != 0;
        if (d_gpu && s_gpu) {
            glCopyImageSubData(s.texture, s.target, static_cast<GLint>(ssub % s.mips), static_cast<GLint>(sb.left),
                               static_cast<GLint>(sb.top), gl_z(s, ssub, sb), d.texture, d.target,
                               static_cast<GLint>(dsub % d.mips), static_cast<GLint>(db.left),
                               static_cast<GLint>(db.top), gl_z(d, dsub, db), static_cast<GLsizei>(sb.right - sb.left),
                               static_cast<GLsizei>(sb.bottom - sb.top), static_cast<GLsizei>(sb.back - sb.front));
            return;
        }
        if (s_gpu) {
            read_into_staging(d, dsub, db, s, ssub, sb);
            return;
        }
        // From a staging texture: its bytes are on the CPU once its own GPU
        // work has finished.
        finish_gpu_work(s, true);
        fix_byte_order(s, ssub);
        const std::vector<uint8_t> tight = staging_box(s, ssub, sb);
        if (d_gpu) {
            d.upload(dsub, db, tight.data());
        } else {
            finish_gpu_work(d, true);
            fix_byte_order(d, dsub);
            write_staging_box(d, dsub, db, tight.data());
        }
    }

    // GPU texture -> staging texture. A whole subresource streams into the
    // pixel buffer behind a fence; a part is read at once through the CPU.
    void read_into_staging(GlResourceCore& d, uint32_t dsub, const Box& db, GlResourceCore& s, uint32_t ssub,
                           const Box& sb)
    {
        GlFormat f{};
        gl_format(s.format, &f);
        const SubresourceLayout dl = d.layout(dsub);
        const bool whole = db.left == 0 && db.top == 0 && db.front == 0 && db.right == dl.width &&
                           db.bottom == dl.height && db.back == dl.depth;
        const GLint level = static_cast<GLint>(ssub % s.mips);
        const GLsizei w = static_cast<GLsizei>(sb.right - sb.left);
        const GLsizei h = static_cast<GLsizei>(sb.bottom - sb.top);
        const GLsizei dep = static_cast<GLsizei>(sb.back - sb.front);
        uint32_t row_bytes = 0, rows = 0;
        box_rows(s, sb, &row_bytes, &rows);
        const size_t size = static_cast<size_t>(row_bytes) * rows * dep;
        if (whole) {
            finish_gpu_work(d, true);  // the staging bytes may still feed an earlier copy
            glBindBuffer(GL_PIXEL_PACK_BUFFER, d.buffer);
            void* at = reinterpret_cast<void*>(static_cast<uintptr_t>(d.offsets[dsub]));
            if (f.compressed) {
                glGetCompressedTextureSubImage(s.texture, level, static_cast<GLint>(sb.left),
                                               static_cast<GLint>(sb.top), gl_z(s, ssub, sb), w, h, dep,
                                               static_cast<GLsizei>(size), at);
            } else {
                glGetTextureSubImage(s.texture, level, static_cast<GLint>(sb.left), static_cast<GLint>(sb.top),
                                     gl_z(s, ssub, sb), w, h, dep, f.format, f.type, static_cast<GLsizei>(size), at);
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            d.swizzle[dsub] = f.type == GL_UNSIGNED_INT_24_8;
            place_fence(d);
            return;
        }
        std::vector<uint8_t> tight(size);
        if (f.compressed) {
            glGetCompressedTextureSubImage(s.texture, level, static_cast<GLint>(sb.left), static_cast<GLint>(sb.top),
                                           gl_z(s, ssub, sb), w, h, dep, static_cast<GLsizei>(size), tight.data());
        } else {
            glGetTextureSubImage(s.texture, level, static_cast<GLint>(sb.left), static_cast<GLint>(sb.top),
                                 gl_z(s, ssub, sb), w, h, dep, f.format, f.type, static_cast<GLsizei>(size),
                                 tight.data());
        }
        if (f.type == GL_UNSIGNED_INT_24_8) {
            d24s8_from_gl(tight.data(), tight.size() / 4);
        }
        finish_gpu_work(d, true);
        fix_byte_order(d, dsub);
        write_staging_box(d, dsub, db, tight.data());
    }

    static std::vector<uint8_t> staging_box(const GlResourceCore& r, uint32_t sub, const Box& b)
    {
        const SubresourceLayout l = r.layout(sub);
        FormatInfo info{};
        format_info(r.format, &info);
        uint32_t row_bytes = 0, rows = 0;
        box_rows(r, b, &row_bytes, &rows);
        std::vector<uint8_t> out(static_cast<size_t>(row_bytes) * rows * (b.back - b.front));
        const uint8_t* base = r.mapping + r.offsets[sub];
        for (uint32_t z = 0; z < b.back - b.front; ++z) {
            for (uint32_t y = 0; y < rows; ++y) {
                std::memcpy(out.data() + (static_cast<size_t>(z) * rows + y) * row_bytes,
                            base + static_cast<size_t>(b.front + z) * l.depth_pitch +
                                static_cast<size_t>(b.top / info.block_size + y) * l.row_pitch +
                                static_cast<size_t>(b.left / info.block_size) * info.block_bytes,
                            row_bytes);
            }
        }
        return out;
    }

    static void write_staging_box(GlResourceCore& r, uint32_t sub, const Box& b, const uint8_t* tight)
    {
        const SubresourceLayout l = r.layout(sub);
        FormatInfo info{};
        format_info(r.format, &info);
        uint32_t row_bytes = 0, rows = 0;
        box_rows(r, b, &row_bytes, &rows);
        uint8_t* base = r.mapping + r.offsets[sub];
        for (uint32_t z = 0; z < b.back - b.front; ++z) {
            for (uint32_t y = 0; y < rows; ++y) {
                std::memcpy(base + static_cast<size_t>(b.front + z) * l.depth_pitch +
                                static_cast<size_t>(b.top / info.block_size + y) * l.row_pitch +
                                static_cast<size_t>(b.left / info.block_size) * info.block_bytes,
                            tight + (static_cast<size_t>(z) * rows + y) * row_bytes, row_bytes);
            }
        }
    }

    // ---- draw machinery ----
    static constexpr GLuint invalid = 0xFFFFFFFFu;
    static constexpr uint32_t unit_count = 48;  // 16 texture units per stage
    static constexpr size_t fbo_cache_size = 64;
    struct FboAttachment {
        GLuint texture;  // 0 = nothing attached
        GLint level;
        GLint layer;  // -1: a whole 2D texture
    };
    struct FboKey {
        FboAttachment at[max_render_targets + 1];  // colour targets, then depth
        uint32_t packed_depth;  // 1: depth and stencil in one attachment (a word: no padding to compare)
    };
    struct FboEntry {
        FboKey key;
        GLuint fbo;
        uint64_t last_use;
    };
    struct PipelineKey {
        uint64_t vs, ps, cs;  // program serials, 0 = stage unused
        bool operator==(const PipelineKey&) const = default;
        bool operator<(const PipelineKey& o) const
        {
            return vs != o.vs ? vs < o.vs : ps != o.ps ? ps < o.ps : cs < o.cs;
        }
    };
    struct UboBinding {
        uint64_t serial = 0;
        GLintptr offset = 0;
        GLsizeiptr size = 0;
    };

    // Keeps one reference to a bound object.
    template <class T>
    class Held {
    public:
        Held() = default;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { set(nullptr); }
        void set(T* object)
        {
            if (object != nullptr) {
                object->AddRef();
            }
            if (object_ != nullptr) {
                object_->Release();
            }
            object_ = object;
            cast_ = nullptr;
        }
        T* get() const { return object_; }
        // The held object as the backend class C, cast once per binding
        // (every slot is only ever read as one class).
        template <class C>
        C* as() const
        {
            if (cast_ == nullptr && object_ != nullptr) {
                cast_ = dynamic_cast<C*>(object_);
            }
            return static_cast<C*>(cast_);
        }

    private:
        T* object_ = nullptr;
        mutable void* cast_ = nullptr;
    };

    template <class T, size_t N>
    static void set_all(Held<T> (&slots)[N], uint32_t start, uint32_t count, T* const* objects)
    {
        for (uint32_t i = 0; i < count && start + i < N; ++i) {
            slots[start + i].set(objects != nullptr ? objects[i] : nullptr);
        }
    }

    void set_shader_resources(uint32_t stage, uint32_t start, uint32_t count, ShaderResourceView* const* views)
    {
        set_all(srv_[stage], start, count, views);
        texture_units_dirty_[stage] = true;
    }
    void set_samplers(uint32_t stage, uint32_t start, uint32_t count, SamplerState* const* samplers)
    {
        set_all(sampler_[stage], start, count, samplers);
        texture_units_dirty_[stage] = true;
    }
    void set_constant_buffers(uint32_t stage, uint32_t start, uint32_t count, Buffer* const* buffers,
                              const uint32_t* first, const uint32_t* num)
    {
        for (uint32_t i = 0; i < count && start + i < max_constant_buffers; ++i) {
            cb_[stage][start + i].set(buffers != nullptr ? buffers[i] : nullptr);
            cb_first_[stage][start + i] = first != nullptr ? first[i] : 0;
            cb_num_[stage][start + i] = num != nullptr ? num[i] : 0;
        }
    }

    GLenum gl_mode() const
    {
        switch (topology_) {
            case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
                return GL_POINTS;
            case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
                return GL_LINES;
            case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
                return GL_LINE_STRIP;
            case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
                return GL_TRIANGLE_STRIP;
            default:
                return GL_TRIANGLES;
        }
    }

    // One program pipeline per (VS, PS) pair and per CS, made on first use.
    void use_pipeline(const PipelineKey& key, GlProgramCore* vs, GlProgramCore* ps, GlProgramCore* cs)
    {
        if (key == applied_pipeline_) {
            return;
        }
        GLuint& pipeline = pipeline_cache_[key];
        if (pipeline == 0) {
            glCreateProgramPipelines(1, &pipeline);
            if (vs != nullptr) {
                glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs->program);
            }
            if (ps != nullptr) {
                glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps->program);
            }
            if (cs != nullptr) {
                glUseProgramStages(pipeline, GL_COMPUTE_SHADER_BIT, cs->program);
            }
        }
        glBindProgramPipeline(pipeline);
        applied_pipeline_ = key;
    }

    // GL objects are about to be deleted: nothing cached may name them.
    void forget_object(GLenum kind, GLuint name)
    {
        if (kind == GL_VERTEX_ARRAY && applied_vao_ == name) {
            applied_vao_ = invalid;  // GL fell back to no vertex array
        }
        for (uint32_t u = 0; u < unit_count; ++u) {
            if (kind == GL_TEXTURE && applied_texture_[u] == name) {
                applied_texture_[u] = invalid;
            }
            if (kind == GL_SAMPLER && applied_sampler_[u] == name) {
                applied_sampler_[u] = invalid;
            }
        }
        std::fill(std::begin(texture_units_dirty_), std::end(texture_units_dirty_), true);
        if (kind != GL_TEXTURE) {
            return;
        }
        for (size_t i = 0; i < fbo_cache_.size();) {
            const FboKey& k = fbo_cache_[i].key;
            bool uses = false;
            for (const FboAttachment& a : k.at) {
                uses = uses || a.texture == name;
            }
            if (!uses) {
                ++i;
                continue;
            }
            if (fbo_cache_[i].fbo == current_fbo_) {
                targets_dirty_ = true;
                current_fbo_ = 0;
            }
            if (fbo_cache_[i].fbo == applied_fbo_) {
                applied_fbo_ = invalid;
            }
            glDeleteFramebuffers(1, &fbo_cache_[i].fbo);
            fbo_cache_[i] = fbo_cache_.back();
            fbo_cache_.pop_back();
        }
    }

    void forget_program(uint64_t serial)
    {
        for (auto it = pipeline_cache_.begin(); it != pipeline_cache_.end();) {
            if (it->first.vs == serial || it->first.ps == serial || it->first.cs == serial) {
                glDeleteProgramPipelines(1, &it->second);
                it = pipeline_cache_.erase(it);
            } else {
                ++it;
            }
        }
        if (applied_pipeline_.vs == serial || applied_pipeline_.ps == serial || applied_pipeline_.cs == serial) {
            applied_pipeline_ = PipelineKey{invalid, invalid, invalid};
        }
    }

    // Forgets what GL was last sent when other code changed GL state.
    void sync_shadow()
    {
        if (seen_epoch_ == core_->state_epoch) {
            return;
        }
        seen_epoch_ = core_->state_epoch;
        glUseProgram(0);
        applied_fbo_ = invalid;
        applied_pipeline_ = PipelineKey{invalid, invalid, invalid};
        applied_vao_ = invalid;
        for (auto& u : applied_ubo_) {
            u = {};
        }
        std::fill(std::begin(applied_texture_), std::end(applied_texture_), invalid);
        std::fill(std::begin(applied_sampler_), std::end(applied_sampler_), invalid);
        std::fill(std::begin(texture_units_dirty_), std::end(texture_units_dirty_), true);
        blend_applied_ = depth_applied_ = raster_applied_ = viewport_applied_ = false;
        applied_scissor_ = {-1, -1, -1, -1};
        states_dirty_ = true;
    }

    // Uniform block binding = engine slot. GL has one set of bindings for all
    // stages; the renderer binds the same buffer range to every stage of a slot.
    void bind_constants(uint32_t stage)
    {
        for (uint32_t slot = 0; slot < max_constant_buffers; ++slot) {
            auto* b = cb_[stage][slot].as<GlResourceCore>();
            if (b == nullptr) {
                continue;
            }
            const uint32_t num = cb_num_[stage][slot];
            const GLintptr offset = num == 0 ? 0 : static_cast<GLintptr>(cb_first_[stage][slot]) * 16;
            const GLsizeiptr size =
                num == 0 ? b->width : std::min<GLsizeiptr>(static_cast<GLsizeiptr>(num) * 16, b->width - offset);
            if (size <= 0) {
                continue;  // a range past the end of the buffer binds nothing
            }
            UboBinding& applied = applied_ubo_[slot];
            if (applied.serial == b->buffer_serial && applied.offset == offset && applied.size == size) {
                continue;
            }
            applied = {b->buffer_serial, offset, size};
            glBindBufferRange(GL_UNIFORM_BUFFER, slot, b->buffer, offset, size);
        }
    }

    // Texture unit = stage base + slot (pixel 0-15, vertex 16-31, compute
    // 32-47). A unit whose sampler the program names "<name>_s<N>" samples
    // with the stage's sampler slot N; any other unit with the sampler of its
    // own slot.
    void bind_textures(uint32_t stage, GlProgramCore* program)
    {
        // Units are only walked when a view, a sampler or the program changed.
        const uint64_t serial = program != nullptr ? program->serial : 0;
        if (!texture_units_dirty_[stage] && units_program_[stage] == serial) {
            return;
        }
        texture_units_dirty_[stage] = false;
        units_program_[stage] = serial;
        const uint32_t base = stage == stage_ps ? 0 : stage == stage_vs ? 16 : 32;
        uint32_t sampler_of[max_shader_resources];
        for (uint32_t slot = 0; slot < max_shader_resources; ++slot) {
            sampler_of[slot] = slot;
        }
        if (program != nullptr) {
            read_sampler_units(*program);
            for (const auto& [unit, fixed] : program->sampler_units) {
                if (unit >= base && unit < base + max_shader_resources) {
                    sampler_of[unit - base] = fixed;
                }
            }
        }
        for (uint32_t slot = 0; slot < max_shader_resources; ++slot) {
            auto* v = srv_[stage][slot].as<GlViewCore>();
            if (v != nullptr && v->res->dim == ResourceDimension::buffer) {
                buffer_texture(*v);
            }
            const GLuint tex = v == nullptr ? 0 : v->view_texture != 0 ? v->view_texture : v->res->texture;
            const GLuint unit = base + slot;
            if (applied_texture_[unit] != tex) {
                glBindTextureUnit(unit, tex);
                applied_texture_[unit] = tex;
            }
            auto* smp = dynamic_cast<GlSampler*>(sampler_[stage][sampler_of[slot]].get());
            const GLuint sampler = smp != nullptr ? sampler_name(*smp) : 0;
            if (applied_sampler_[unit] != sampler) {
                glBindSampler(unit, sampler);
                applied_sampler_[unit] = sampler;
            }
        }
    }

    // A buffer's shader-resource view reads through a buffer texture at the
    // texture unit of its slot: typed views in their format, structured and
    // raw views as 32-bit words (usamplerBuffer).
    static void buffer_texture(GlViewCore& v)
    {
        const GlResourceCore& r = *v.res;
        if (v.view_texture != 0 && v.buffer_serial == r.buffer_serial) {
            return;
        }
        if (v.view_texture == 0) {
            glCreateTextures(GL_TEXTURE_BUFFER, 1, &v.view_texture);
        }
        GlFormat f{};
        const bool typed = !v.desc.raw && r.stride == 0 && v.desc.format != 0 && gl_format(v.desc.format, &f);
        const auto [offset, size] = buffer_range(v);
        glTextureBufferRange(v.view_texture, typed ? f.internal : GL_R32UI, r.buffer, offset, size);
        v.buffer_serial = r.buffer_serial;
    }

    static bool is_sampler_type(GLint type)
    {
        switch (type) {
            case GL_SAMPLER_2D:
            case GL_SAMPLER_3D:
            case GL_SAMPLER_CUBE:
            case GL_SAMPLER_2D_SHADOW:
            case GL_SAMPLER_2D_ARRAY:
            case GL_SAMPLER_2D_ARRAY_SHADOW:
            case GL_SAMPLER_CUBE_SHADOW:
            case GL_SAMPLER_CUBE_MAP_ARRAY:
            case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
            case GL_INT_SAMPLER_2D:
            case GL_INT_SAMPLER_2D_ARRAY:
            case GL_UNSIGNED_INT_SAMPLER_2D:
            case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY:
                return true;
            default:
                return false;
        }
    }

    // Reads which fixed sampler each texture unit of a linked program takes.
    static void read_sampler_units(GlProgramCore& p)
    {
        if (p.sampler_units_read || p.program == 0) {
            return;
        }
        p.sampler_units_read = true;
        GLint count = 0;
        glGetProgramInterfaceiv(p.program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
        for (GLint i = 0; i < count; ++i) {
            const GLenum props[2] = {GL_TYPE, GL_LOCATION};
            GLint values[2] = {0, -1};
            glGetProgramResourceiv(p.program, GL_UNIFORM, static_cast<GLuint>(i), 2, props, 2, nullptr, values);
            if (values[1] < 0 || !is_sampler_type(values[0])) {
                continue;
            }
            char name[256] = {};
            glGetProgramResourceName(p.program, GL_UNIFORM, static_cast<GLuint>(i), sizeof(name), nullptr, name);
            std::string_view n(name);
            if (n.size() > 3 && n.substr(n.size() - 3) == "[0]") {
                n.remove_suffix(3);  // an array is named by its first element
            }
            const size_t at = n.rfind("_s");
            if (at == std::string_view::npos || at + 2 == n.size() || n.size() - at > 4) {
                continue;
            }
            uint32_t fixed = 0;
            bool digits = true;
            for (const char c : n.substr(at + 2)) {
                digits = digits && c >= '0' && c <= '9';
                fixed = fixed * 10 + static_cast<uint32_t>(c - '0');
            }
            if (!digits || fixed >= max_samplers) {
                continue;
            }
            GLint unit = -1;
            glGetUniformiv(p.program, values[1], &unit);
            if (unit >= 0) {
                p.sampler_units.emplace_back(static_cast<GLuint>(unit), fixed);
            }
        }
    }

    static GLuint sampler_name(GlSampler& s)
    {
        if (s.sampler != 0) {
            return s.sampler;
        }
        const SamplerDesc& d = s.desc;
        glCreateSamplers(1, &s.sampler);
        const bool point = d.filter == D3D11_FILTER_MIN_MAG_MIP_POINT;
        const bool mip_point = point || d.filter == D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
        glSamplerParameteri(s.sampler, GL_TEXTURE_MIN_FILTER,
                            point       ? GL_NEAREST_MIPMAP_NEAREST
                            : mip_point ? GL_LINEAR_MIPMAP_NEAREST
                                        : GL_LINEAR_MIPMAP_LINEAR);
        glSamplerParameteri(s.sampler, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
        auto wrap = [](uint32_t mode) -> GLint {
            switch (mode) {
                case D3D11_TEXTURE_ADDRESS_WRAP:
                    return GL_REPEAT;
                case D3D11_TEXTURE_ADDRESS_MIRROR:
                    return GL_MIRRORED_REPEAT;
                case D3D11_TEXTURE_ADDRESS_BORDER:
                    return GL_CLAMP_TO_BORDER;
                default:
                    return GL_CLAMP_TO_EDGE;
            }
        };
        glSamplerParameteri(s.sampler, GL_TEXTURE_WRAP_S, wrap(d.address_u));
        glSamplerParameteri(s.sampler, GL_TEXTURE_WRAP_T, wrap(d.address_v));
        glSamplerParameteri(s.sampler, GL_TEXTURE_WRAP_R, wrap(d.address_w));
        glSamplerParameterfv(s.sampler, GL_TEXTURE_BORDER_COLOR, d.border_color);
        glSamplerParameterf(s.sampler, GL_TEXTURE_MIN_LOD, d.min_lod);
        glSamplerParameterf(s.sampler, GL_TEXTURE_MAX_LOD, d.max_lod);
        glSamplerParameterf(s.sampler, GL_TEXTURE_LOD_BIAS, d.mip_lod_bias);
        if (d.filter == D3D11_FILTER_ANISOTROPIC) {
            glSamplerParameterf(s.sampler, GL_TEXTURE_MAX_ANISOTROPY,
                                static_cast<float>(std::max(1u, d.max_anisotropy)));
        }
        if (d.filter == D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR) {
            glSamplerParameteri(s.sampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glSamplerParameteri(s.sampler, GL_TEXTURE_COMPARE_FUNC, gl_compare(d.comparison_func));
        }
        return s.sampler;
    }

    static GLenum gl_compare(uint32_t f)
    {
        switch (f) {
            case D3D11_COMPARISON_NEVER:
                return GL_NEVER;
            case D3D11_COMPARISON_LESS:
                return GL_LESS;
            case D3D11_COMPARISON_EQUAL:
                return GL_EQUAL;
            case D3D11_COMPARISON_LESS_EQUAL:
                return GL_LEQUAL;
            case D3D11_COMPARISON_GREATER:
                return GL_GREATER;
            case D3D11_COMPARISON_NOT_EQUAL:
                return GL_NOTEQUAL;
            case D3D11_COMPARISON_GREATER_EQUAL:
                return GL_GEQUAL;
            default:
                return GL_ALWAYS;
        }
    }

    // Unordered-access views from binding `first` on: textures as images,
    // buffers as storage blocks, both numbered by their u-slot.
    template <size_t N>
    void bind_uavs(Held<UnorderedAccessView> (&uavs)[N], uint32_t first)
    {
        for (uint32_t slot = first; slot < N; ++slot) {
            auto* v = uavs[slot].template as<GlViewCore>();
            if (v == nullptr) {
                continue;
            }
            if (v->res->dim == ResourceDimension::buffer) {
                const auto [offset, size] = buffer_range(*v);
                glBindBufferRange(GL_SHADER_STORAGE_BUFFER, slot, v->res->buffer, offset, size);
                continue;
            }
            GlFormat f{};
            gl_format(v->desc.format, &f);
            const bool layered = v->desc.dimension != ViewDimension::texture2d;
            glBindImageTexture(slot, v->res->texture, static_cast<GLint>(v->desc.most_detailed_mip),
                               layered ? GL_TRUE : GL_FALSE, static_cast<GLint>(v->desc.first_array_slice),
                               GL_READ_WRITE, f.internal);
        }
    }

    // Vertex array of the bound input layout for the bound vertex shader:
    // each element the shader reads becomes the attribute of that name.
    GlInputLayout::VertexArray* vertex_array(GlProgramCore& vs)
    {
        auto* layout = layout_.as<GlInputLayout>();
        if (layout == nullptr) {
            if (empty_vao_.vao == 0) {
                glCreateVertexArrays(1, &empty_vao_.vao);
            }
            return &empty_vao_;
        }
        for (auto& a : layout->arrays) {
            if (a.program_serial == vs.serial) {
                return &a;
            }
        }
        GLuint vao = 0;
        glCreateVertexArrays(1, &vao);
        uint32_t next_offset[max_vertex_buffers] = {};
        for (size_t i = 0; i < layout->elements.size(); ++i) {
            const InputElementDesc& e = layout->elements[i];
            const uint32_t offset = e.aligned_byte_offset == D3D11_APPEND_ALIGNED_ELEMENT ? next_offset[e.input_slot]
                                                                                          : e.aligned_byte_offset;
            FormatInfo info{};
            format_info(e.format, &info);
            next_offset[e.input_slot] = offset + info.block_bytes;
            const std::string name = layout->names[i] + std::to_string(e.semantic_index);
            const GLint loc = glGetProgramResourceLocation(vs.program, GL_PROGRAM_INPUT, name.c_str());
            if (loc < 0) {
                continue;  // the shader does not read it
            }
            const auto l = static_cast<GLuint>(loc);
            glEnableVertexArrayAttrib(vao, l);
            set_attrib_format(vao, l, e.format, offset);
            glVertexArrayAttribBinding(vao, l, e.input_slot);
            if (e.input_slot_class == D3D11_INPUT_PER_INSTANCE_DATA) {
                glVertexArrayBindingDivisor(vao, e.input_slot, std::max(1u, e.instance_data_step_rate));
            }
        }
        GlInputLayout::VertexArray va;
        va.program_serial = vs.serial;
        va.vao = vao;
        layout->arrays.push_back(va);
        return &layout->arrays.back();
    }

    static void set_attrib_format(GLuint vao, GLuint loc, uint32_t format, uint32_t offset)
    {
        switch (format) {
            case DXGI_FORMAT_R32G32B32A32_FLOAT:
                return glVertexArrayAttribFormat(vao, loc, 4, GL_FLOAT, GL_FALSE, offset);
            case DXGI_FORMAT_R32G32B32_FLOAT:
                return glVertexArrayAttribFormat(vao, loc, 3, GL_FLOAT, GL_FALSE, offset);
            case DXGI_FORMAT_R32G32_FLOAT:
                return glVertexArrayAttribFormat(vao, loc, 2, GL_FLOAT, GL_FALSE, offset);
            case DXGI_FORMAT_R32_FLOAT:
                return glVertexArrayAttribFormat(vao, loc, 1, GL_FLOAT, GL_FALSE, offset);
            case DXGI_FORMAT_R16G16B16A16_FLOAT:
                return glVertexArrayAttribFormat(vao, loc, 4, GL_HALF_FLOAT, GL_FALSE, offset);
            case DXGI_FORMAT_R16G16_FLOAT:
                return glVertexArrayAttribFormat(vao, loc, 2, GL_HALF_FLOAT, GL_FALSE, offset);
            case DXGI_FORMAT_R8G8B8A8_UINT:
                return glVertexArrayAttribIFormat(vao, loc, 4, GL_UNSIGNED_BYTE, offset);
            case DXGI_FORMAT_R8G8B8A8_UNORM:
                return glVertexArrayAttribFormat(vao, loc, 4, GL_UNSIGNED_BYTE, GL_TRUE, offset);
            case DXGI_FORMAT_R16G16B16A16_SNORM:
                return glVertexArrayAttribFormat(vao, loc, 4, GL_SHORT, GL_TRUE, offset);
            case DXGI_FORMAT_R16G16_SNORM:
                return glVertexArrayAttribFormat(vao, loc, 2, GL_SHORT, GL_TRUE, offset);
            case DXGI_FORMAT_R16G16B16A16_SINT:
                return glVertexArrayAttribIFormat(vao, loc, 4, GL_SHORT, offset);
            case DXGI_FORMAT_R16G16_SINT:
                return glVertexArrayAttribIFormat(vao, loc, 2, GL_SHORT, offset);
            case DXGI_FORMAT_B8G8R8A8_UNORM:
                return glVertexArrayAttribFormat(vao, loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset);
            default:
                return glVertexArrayAttribFormat(vao, loc, 4, GL_FLOAT, GL_FALSE, offset);
        }
    }

    // Binds the frame buffer of the bound targets (from the cache, keyed by
    // what is attached); false when there is nothing to draw into.
    bool bind_targets()
    {
        if (targets_dirty_) {
            targets_dirty_ = false;
            FboKey key{};
            drawable_ = false;
            for (uint32_t i = 0; i < max_render_targets; ++i) {
                key.at[i] = attachment_of(rtv_[i].as<GlViewCore>());
                drawable_ = drawable_ || key.at[i].texture != 0;
            }
            auto* d = dsv_.as<GlViewCore>();
            GlFormat f{};
            key.packed_depth = d != nullptr && gl_format(d->res->format, &f) && f.type == GL_UNSIGNED_INT_24_8 ? 1 : 0;
            key.at[max_render_targets] = attachment_of(d);
            drawable_ = drawable_ || d != nullptr;
            current_fbo_ = framebuffer(key);
        }
        if (applied_fbo_ != current_fbo_) {
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, current_fbo_);
            applied_fbo_ = current_fbo_;
        }
        return drawable_;
    }

    static FboAttachment attachment_of(const GlViewCore* v)
    {
        if (v == nullptr) {
            return {};
        }
        const GlResourceCore& r = *v->res;
        return {r.texture, static_cast<GLint>(v->desc.most_detailed_mip),
                r.target == GL_TEXTURE_2D ? -1 : static_cast<GLint>(v->desc.first_array_slice)};
    }

    // The cached frame buffer with these attachments, made when missing; the
    // least recently used one goes when the cache is full.
    GLuint framebuffer(const FboKey& key)
    {
        ++fbo_clock_;
        for (FboEntry& e : fbo_cache_) {
            if (std::memcmp(&e.key, &key, sizeof(key)) == 0) {
                e.last_use = fbo_clock_;
                return e.fbo;
            }
        }
        if (fbo_cache_.size() >= fbo_cache_size) {
            auto oldest =
                std::min_element(fbo_cache_.begin(), fbo_cache_.end(),
                                 [](const FboEntry& a, const FboEntry& b) { return a.last_use < b.last_use; });
            if (oldest->fbo == applied_fbo_) {
                applied_fbo_ = invalid;
            }
            glDeleteFramebuffers(1, &oldest->fbo);
            *oldest = fbo_cache_.back();
            fbo_cache_.pop_back();
        }
        FboEntry e{};
        e.key = key;
        e.last_use = fbo_clock_;
        glCreateFramebuffers(1, &e.fbo);
        GLenum buffers[max_render_targets];
        for (uint32_t i = 0; i < max_render_targets; ++i) {
            buffers[i] = key.at[i].texture != 0 ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
            attach(e.fbo, GL_COLOR_ATTACHMENT0 + i, key.at[i]);
        }
        attach(e.fbo, key.packed_depth ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, key.at[max_render_targets]);
        glNamedFramebufferDrawBuffers(e.fbo, max_render_targets, buffers);
        fbo_cache_.push_back(e);
        return e.fbo;
    }

    static void attach(GLuint fbo, GLenum point, const FboAttachment& a)
    {
        if (a.texture == 0) {
            return;
        }
        if (a.layer < 0) {
            glNamedFramebufferTexture(fbo, point, a.texture, a.level);
        } else {
            glNamedFramebufferTextureLayer(fbo, point, a.texture, a.level, a.layer);
        }
    }

    void apply_states()
    {
        // Blend: render target i takes description i with independent blend, else 0.
        BlendDesc bd{};
        if (auto* b = blend_.get()) {
            b->GetDesc(&bd);
        } else {
            for (auto& rt : bd.render_target) {
                rt = {0,
                      D3D11_BLEND_ONE,
                      D3D11_BLEND_ZERO,
                      D3D11_BLEND_OP_ADD,
                      D3D11_BLEND_ONE,
                      D3D11_BLEND_ZERO,
                      D3D11_BLEND_OP_ADD,
                      D3D11_COLOR_WRITE_ENABLE_ALL,
                      {}};
            }
        }
        const bool blend_same = blend_applied_ && std::memcmp(&bd, &applied_blend_, sizeof(bd)) == 0 &&
                                std::memcmp(blend_factor_, applied_factor_, sizeof(blend_factor_)) == 0;
        for (GLuint i = 0; i < max_render_targets && !blend_same; ++i) {
            const RenderTargetBlendDesc& rt = bd.render_target[bd.independent_blend_enable ? i : 0];
            if (rt.blend_enable) {
                glEnablei(GL_BLEND, i);
            } else {
                glDisablei(GL_BLEND, i);
            }
            glBlendFuncSeparatei(i, gl_blend(rt.src_blend), gl_blend(rt.dest_blend), gl_blend(rt.src_blend_alpha),
                                 gl_blend(rt.dest_blend_alpha));
            glBlendEquationSeparatei(i, gl_blend_op(rt.blend_op), gl_blend_op(rt.blend_op_alpha));
            const uint8_t m = rt.render_target_write_mask;
            glColorMaski(i, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
        }
        if (!blend_same) {
            glBlendColor(blend_factor_[0], blend_factor_[1], blend_factor_[2], blend_factor_[3]);
            applied_blend_ = bd;
            std::memcpy(applied_factor_, blend_factor_, sizeof(blend_factor_));
            blend_applied_ = true;
        }

        // Depth and stencil (defaults: depth test LESS with writes, no stencil).
        DepthStencilDesc dd = {1, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, 0, 0xFF, 0xFF, {}, {}, {}};
        if (auto* d = depth_stencil_.get()) {
            d->GetDesc(&dd);
        }
        auto* dsv = dsv_.as<GlViewCore>();
        const bool read_only = dsv != nullptr && dsv->desc.read_only_depth;
        const bool depth_same = depth_applied_ && std::memcmp(&dd, &applied_depth_, sizeof(dd)) == 0 &&
                                applied_ref_ == stencil_ref_ && applied_has_dsv_ == (dsv != nullptr) &&
                                applied_read_only_ == read_only;
        if (!depth_same) {
            apply_depth_stencil(dd, dsv != nullptr, read_only);
        }
        apply_rasterizer();
    }

    void apply_depth_stencil(const DepthStencilDesc& dd, bool has_dsv, bool read_only)
    {
        applied_depth_ = dd;
        applied_ref_ = stencil_ref_;
        applied_has_dsv_ = has_dsv;
        applied_read_only_ = read_only;
        depth_applied_ = true;
        if (dd.depth_enable && has_dsv) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(dd.depth_write_mask == D3D11_DEPTH_WRITE_MASK_ALL && !read_only ? GL_TRUE : GL_FALSE);
        glDepthFunc(gl_compare(dd.depth_func));
        if (dd.stencil_enable && has_dsv) {
            glEnable(GL_STENCIL_TEST);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        const DepthStencilOpDesc* faces[2] = {&dd.front_face, &dd.back_face};
        const GLenum gl_faces[2] = {GL_FRONT, GL_BACK};
        for (int i = 0; i < 2; ++i) {
            glStencilFuncSeparate(gl_faces[i], gl_compare(faces[i]->stencil_func), static_cast<GLint>(stencil_ref_),
                                  dd.stencil_read_mask);
            glStencilOpSeparate(gl_faces[i], gl_stencil_op(faces[i]->stencil_fail_op),
                                gl_stencil_op(faces[i]->stencil_depth_fail_op),
                                gl_stencil_op(faces[i]->stencil_pass_op));
            glStencilMaskSeparate(gl_faces[i], read_only ? 0 : dd.stencil_write_mask);
        }
    }

    void apply_rasterizer()
    {
        // Rasterizer (defaults: solid, cull back, no bias, no scissor).
        RasterizerDesc rd = {D3D11_FILL_SOLID, D3D11_CULL_BACK, 0, 0, 0.0f, 0.0f, 1, 0, 0, 0};
        if (auto* r = rasterizer_.get()) {
            r->GetDesc(&rd);
        }
        if (!raster_applied_ || std::memcmp(&rd, &applied_raster_, sizeof(rd)) != 0) {
            apply_rasterizer_desc(rd);
        }
        if (rd.scissor_enable && std::memcmp(&scissor_, &applied_scissor_, sizeof(scissor_)) != 0) {
            glScissorIndexed(0, scissor_.left, scissor_.top, scissor_.right - scissor_.left,
                             scissor_.bottom - scissor_.top);
            applied_scissor_ = scissor_;
        }
        if (!viewport_applied_ || std::memcmp(&viewport_, &applied_viewport_, sizeof(viewport_)) != 0) {
            glViewportIndexedf(0, viewport_.top_left_x, viewport_.top_left_y, viewport_.width, viewport_.height);
            glDepthRangeIndexed(0, viewport_.min_depth, viewport_.max_depth);
            applied_viewport_ = viewport_;
            viewport_applied_ = true;
        }
    }

    void apply_rasterizer_desc(const RasterizerDesc& rd)
    {
        applied_raster_ = rd;
        raster_applied_ = true;
        glPolygonMode(GL_FRONT_AND_BACK, rd.fill_mode == D3D11_FILL_WIREFRAME ? GL_LINE : GL_FILL);
        if (rd.cull_mode == D3D11_CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(rd.cull_mode == D3D11_CULL_FRONT ? GL_FRONT : GL_BACK);
        }
        glFrontFace(rd.front_counter_clockwise ? GL_CCW : GL_CW);
        if (rd.depth_bias != 0 || rd.slope_scaled_depth_bias != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glPolygonOffset(rd.slope_scaled_depth_bias, static_cast<float>(rd.depth_bias));
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
        }
        if (rd.scissor_enable) {
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }

    static GLenum gl_blend(uint32_t b)
    {
        switch (b) {
            case D3D11_BLEND_ZERO:
                return GL_ZERO;
            case D3D11_BLEND_SRC_COLOR:
                return GL_SRC_COLOR;
            case D3D11_BLEND_INV_SRC_COLOR:
                return GL_ONE_MINUS_SRC_COLOR;
            case D3D11_BLEND_SRC_ALPHA:
                return GL_SRC_ALPHA;
            case D3D11_BLEND_INV_SRC_ALPHA:
                return GL_ONE_MINUS_SRC_ALPHA;
            case D3D11_BLEND_DEST_ALPHA:
                return GL_DST_ALPHA;
            case D3D11_BLEND_INV_DEST_ALPHA:
                return GL_ONE_MINUS_DST_ALPHA;
            case D3D11_BLEND_DEST_COLOR:
                return GL_DST_COLOR;
            case D3D11_BLEND_INV_DEST_COLOR:
                return GL_ONE_MINUS_DST_COLOR;
            case D3D11_BLEND_BLEND_FACTOR:
                return GL_CONSTANT_COLOR;
            case D3D11_BLEND_INV_BLEND_FACTOR:
                return GL_ONE_MINUS_CONSTANT_COLOR;
            default:
                return GL_ONE;
        }
    }

    static GLenum gl_blend_op(uint32_t op)
    {
        switch (op) {
            case D3D11_BLEND_OP_SUBTRACT:
                return GL_FUNC_SUBTRACT;
            case D3D11_BLEND_OP_REV_SUBTRACT:
                return GL_FUNC_REVERSE_SUBTRACT;
            case D3D11_BLEND_OP_MIN:
                return GL_MIN;
            case D3D11_BLEND_OP_MAX:
                return GL_MAX;
            default:
                return GL_FUNC_ADD;
        }
    }

    // The renderer's increment and decrement wrap (INCR/DECR); the saturating
    // forms map to GL's plain ones.
    static GLenum gl_stencil_op(uint32_t op)
    {
        switch (op) {
            case D3D11_STENCIL_OP_ZERO:
                return GL_ZERO;
            case D3D11_STENCIL_OP_REPLACE:
                return GL_REPLACE;
            case D3D11_STENCIL_OP_INCR_SAT:
                return GL_INCR;
            case D3D11_STENCIL_OP_DECR_SAT:
                return GL_DECR;
            case D3D11_STENCIL_OP_INVERT:
                return GL_INVERT;
            case D3D11_STENCIL_OP_INCR:
                return GL_INCR_WRAP;
            case D3D11_STENCIL_OP_DECR:
                return GL_DECR_WRAP;
            default:
                return GL_KEEP;
        }
    }

    // Everything a draw needs; false when it cannot draw (no vertex shader, no
    // target, or a program whose compilation failed).
    bool prepare_draw()
    {
        auto* vs = shader_[stage_vs].as<GlProgramCore>();
        auto* ps = shader_[stage_ps].as<GlProgramCore>();
        if (!enter() || vs == nullptr || vs->program == 0 || (ps != nullptr && ps->program == 0)) {
            return false;
        }
        sync_shadow();
        if (!bind_targets()) {
            return false;
        }
        use_pipeline(PipelineKey{vs->serial, ps != nullptr ? ps->serial : 0, 0}, vs, ps, nullptr);
        bound_va_ = vertex_array(*vs);
        if (applied_vao_ != bound_va_->vao) {
            glBindVertexArray(bound_va_->vao);
            applied_vao_ = bound_va_->vao;
        }
        auto* layout = layout_.as<GlInputLayout>();
        for (uint32_t mask = layout != nullptr ? layout->slot_mask : 0; mask != 0; mask &= mask - 1) {
            const auto i = static_cast<uint32_t>(__builtin_ctz(mask));
            auto* b = vb_[i].as<GlResourceCore>();
            const uint64_t serial = b != nullptr ? b->buffer_serial : 0;
            GlInputLayout::VertexArray& va = *bound_va_;
            if (va.buffer_serial[i] != serial || va.offset[i] != vb_offset_[i] || va.stride[i] != vb_stride_[i]) {
                glVertexArrayVertexBuffer(va.vao, i, b != nullptr ? b->buffer : 0, vb_offset_[i],
                                          static_cast<GLsizei>(vb_stride_[i]));
                va.buffer_serial[i] = serial;
                va.offset[i] = vb_offset_[i];
                va.stride[i] = vb_stride_[i];
            }
        }
        bind_constants(stage_vs);
        bind_constants(stage_ps);
        bind_textures(stage_vs, vs);
        bind_textures(stage_ps, ps);
        bind_uavs(om_uav_, 0);
        // Blend, depth-stencil, rasterizer, viewport and scissor are looked at
        // again only after one of their calls.
        if (states_dirty_) {
            apply_states();
            states_dirty_ = false;
        }
        return true;
    }

    void after_draw()
    {
        for (const auto& u : om_uav_) {
            if (u.get() != nullptr) {
                glMemoryBarrier(GL_ALL_BARRIER_BITS);
                break;
            }
        }
    }

    uint32_t topology_ = 0;
    Held<InputLayout> layout_;
    Held<Buffer> vb_[max_vertex_buffers];
    uint32_t vb_stride_[max_vertex_buffers] = {};
    uint32_t vb_offset_[max_vertex_buffers] = {};
    Held<Buffer> ib_;
    uint32_t ib_format_ = 0, ib_offset_ = 0;
    Held<Object> shader_[stage_count];
    Held<ShaderResourceView> srv_[stage_count][max_shader_resources];
    Held<SamplerState> sampler_[stage_count][max_samplers];
    Held<Buffer> cb_[stage_count][max_constant_buffers];
    uint32_t cb_first_[stage_count][max_constant_buffers] = {};
    uint32_t cb_num_[stage_count][max_constant_buffers] = {};
    Held<UnorderedAccessView> cs_uav_[max_uavs];
    Held<UnorderedAccessView> om_uav_[max_uavs];
    Held<RenderTargetView> rtv_[max_render_targets];
    Held<DepthStencilView> dsv_;
    Held<BlendState> blend_;
    float blend_factor_[4] = {1, 1, 1, 1};
    Held<DepthStencilState> depth_stencil_;
    uint32_t stencil_ref_ = 0;
    Held<RasterizerState> rasterizer_;
    Viewport viewport_ = {};
    Rect scissor_ = {};

    // ---- what GL was last sent (a shadow of its state), so that unchanged
    // state is not sent again ----
    std::vector<FboEntry> fbo_cache_;
    uint64_t fbo_clock_ = 0;
    bool targets_dirty_ = true, drawable_ = false;
    GLuint current_fbo_ = 0, applied_fbo_ = invalid;
    std::map<PipelineKey, GLuint> pipeline_cache_;
    PipelineKey applied_pipeline_ = {invalid, invalid, invalid};
    GlInputLayout::VertexArray empty_vao_;
    GlInputLayout::VertexArray* bound_va_ = nullptr;
    GLuint applied_vao_ = invalid;
    UboBinding applied_ubo_[max_constant_buffers];
    GLuint applied_texture_[unit_count] = {}, applied_sampler_[unit_count] = {};
    bool texture_units_dirty_[stage_count] = {true, true, true};
    uint64_t units_program_[stage_count] = {};
    bool states_dirty_ = true;
    bool blend_applied_ = false, depth_applied_ = false, raster_applied_ = false, viewport_applied_ = false;
    BlendDesc applied_blend_{};
    float applied_factor_[4] = {};
    DepthStencilDesc applied_depth_{};
    uint32_t applied_ref_ = 0;
    bool applied_has_dsv_ = false, applied_read_only_ = false;
    RasterizerDesc applied_raster_{};
    Rect applied_scissor_ = {-1, -1, -1, -1};
    Viewport applied_viewport_{};
    uint64_t seen_epoch_ = ~uint64_t{0};
    std::shared_ptr<GlCore> core_;
};

}  // namespace

HRESULT gl_create_context(std::shared_ptr<GlCore> core, DeviceContext** out)
{
    *out = new GlContext(std::move(core));
    return S_OK;
}

}  // namespace gpu
