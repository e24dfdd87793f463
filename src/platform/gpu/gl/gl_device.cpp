// The OpenGL backend's factory, adapter, outputs, device and swap chain.
#include <algorithm>
#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"
#include "platform/gpu/gl/gl_objects.h"
#include "platform/gpu/gpu_shader_source.h"
#include "platform/gpu/gpu_validate.h"

namespace gpu {

namespace {

template <class T>
HRESULT hand_out(T* object, T** out)
{
    if (out == nullptr) {
        object->Release();
    } else {
        *out = object;
    }
    return S_OK;
}

template <class T>
void clear_out(T** out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
}

class GlOutput final : public RefCounted<Output> {
public:
    GlOutput(GlOutputInfo info, uint32_t index) : info_(std::move(info)), index_(index) {}

    HRESULT GetDesc(OutputDesc* out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = {};
        const size_t n = std::min<size_t>(info_.name.size(), sizeof(out->device_name) - 1);
        std::memcpy(out->device_name, info_.name.data(), n);
        out->desktop_coordinates = info_.desktop;
        out->monitor = index_ + 1;
        return S_OK;
    }

    HRESULT GetDisplayModeList(uint32_t format, uint32_t, uint32_t* count, ModeDesc* modes) override
    {
        if (count == nullptr) {
            return E_INVALIDARG;
        }
        const bool listed = format == DXGI_FORMAT_R8G8B8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
                            format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        const uint32_t available = listed ? static_cast<uint32_t>(info_.modes.size()) : 0;
        if (modes == nullptr) {
            *count = available;
            return S_OK;
        }
        const uint32_t n = std::min(*count, available);
        for (uint32_t i = 0; i < n; ++i) {
            modes[i] = info_.modes[i];
            modes[i].format = format;
        }
        *count = n;
        return S_OK;
    }

private:
    GlOutputInfo info_;
    uint32_t index_;
};

// ---- device ----

class GlDevice final : public RefCounted<Device> {
public:
    GlDevice(std::shared_ptr<GlCore> core, uint32_t level, DeviceContext* context)
        : core_(std::move(core)), level_(level), context_(context)
    {
    }

    ~GlDevice() override
    {
        context_->Release();
        // The context object may outlive the device only as a husk: the GL
        // context goes now, and GL work still queued is dropped with it.
        GlPlatform* platform = core_->platform();
        if (core_->owned_by_caller()) {
            core_->drain();
            glFinish();
        }
        platform->destroy_context();
        core_->set_owner(std::thread::id());
        platform->device_alive = false;
    }

    HRESULT CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) override
    {
        clear_out(out);
        ResourceShape shape{};
        if (FAILED(check_buffer_desc(desc, initial != nullptr, &shape))) {
            return E_INVALIDARG;
        }
        return make_resource<BufferImpl, Buffer>(shape, desc->usage, desc->cpu_access_flags, initial, out);
    }

    HRESULT CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) override
    {
        clear_out(out);
        ResourceShape shape{};
        if (FAILED(check_texture2d_desc(desc, initial != nullptr, &shape))) {
            return E_INVALIDARG;
        }
        return make_resource<Texture2DImpl, Texture2D>(shape, desc->usage, desc->cpu_access_flags, initial, out);
    }

    HRESULT CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) override
    {
        clear_out(out);
        ResourceShape shape{};
        if (FAILED(check_texture3d_desc(desc, initial != nullptr, &shape))) {
            return E_INVALIDARG;
        }
        return make_resource<Texture3DImpl, Texture3D>(shape, desc->usage, desc->cpu_access_flags, initial, out);
    }

    HRESULT CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** out) override
    {
        return make_view(resource, desc, D3D11_BIND_SHADER_RESOURCE, out);
    }
    HRESULT CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** out) override
    {
        return make_view(resource, desc, D3D11_BIND_RENDER_TARGET, out);
    }
    HRESULT CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** out) override
    {
        return make_view(resource, desc, D3D11_BIND_DEPTH_STENCIL, out);
    }
    HRESULT CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** out) override
    {
        return make_view(resource, desc, D3D11_BIND_UNORDERED_ACCESS, out);
    }

    HRESULT CreateBlendState(const BlendDesc* desc, BlendState** out) override
    {
        return make_state<BlendState>(desc, out);
    }
    HRESULT CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) override
    {
        return make_state<DepthStencilState>(desc, out);
    }
    HRESULT CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) override
    {
        return make_state<RasterizerState>(desc, out);
    }
    HRESULT CreateSamplerState(const SamplerDesc* desc, SamplerState** out) override
    {
        clear_out(out);
        if (desc == nullptr || desc->max_anisotropy > 16) {
            return E_INVALIDARG;
        }
        return hand_out<SamplerState>(new GlSampler(core_, *desc), out);
    }

    HRESULT CreateVertexShader(const void* bytes, size_t size, VertexShader** out) override
    {
        return make_shader(bytes, size, GL_VERTEX_SHADER, out);
    }
    HRESULT CreatePixelShader(const void* bytes, size_t size, PixelShader** out) override
    {
        return make_shader(bytes, size, GL_FRAGMENT_SHADER, out);
    }
    HRESULT CreateGeometryShader(const void* bytes, size_t size, GeometryShader** out) override
    {
        return make_shader(bytes, size, GL_GEOMETRY_SHADER, out);
    }
    HRESULT CreateComputeShader(const void* bytes, size_t size, ComputeShader** out) override
    {
        return make_shader(bytes, size, GL_COMPUTE_SHADER, out);
    }

    HRESULT CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vs_bytes, size_t vs_size,
                              InputLayout** out) override
    {
        clear_out(out);
        std::string_view source;
        if ((elements == nullptr && count != 0) || count > max_input_elements ||
            !glsl_blob_source(vs_bytes, vs_size, &source, shader_stage_vertex)) {
            return E_INVALIDARG;
        }
        auto* layout = new GlInputLayout(core_);
        layout->names.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            FormatInfo info{};
            if (elements[i].semantic_name == nullptr || elements[i].input_slot >= max_vertex_buffers ||
                !format_info(elements[i].format, &info)) {
                layout->Release();
                return E_INVALIDARG;
            }
            layout->names.emplace_back(elements[i].semantic_name);
            layout->elements.push_back(elements[i]);
            layout->slot_mask |= 1u << elements[i].input_slot;
        }
        for (uint32_t i = 0; i < count; ++i) {
            layout->elements[i].semantic_name = layout->names[i].c_str();
        }
        // Every input the vertex shader reads needs an element of that name.
        for (const std::string& input : glsl_vertex_inputs(source)) {
            bool found = false;
            for (uint32_t i = 0; i < count && !found; ++i) {
                found = input == layout->names[i] + std::to_string(elements[i].semantic_index);
            }
            if (!found) {
                log_missing_input(input);
                layout->Release();
                return E_INVALIDARG;
            }
        }
        return hand_out<InputLayout>(layout, out);
    }

    HRESULT CreateQuery(QueryKind kind, Query** out) override
    {
        clear_out(out);
        if (kind != QueryKind::event && kind != QueryKind::occlusion) {
            return E_INVALIDARG;
        }
        auto* q = new GlQuery(core_, kind);
        if (kind == QueryKind::occlusion) {
            q->AddRef();
            core_->run([q] {
                glCreateQueries(GL_SAMPLES_PASSED, 1, &q->query);
                q->Release();
            });
        }
        return hand_out<Query>(q, out);
    }

    uint32_t GetFeatureLevel() const override { return level_; }
    // Dynamic buffers are persistently mapped, so offsets into them never stall.
    bool NoOverwriteConstantBuffers() const override { return true; }
    HRESULT GetDeviceRemovedReason() const override { return core_->removed_reason; }
    HRESULT SetMaximumFrameLatency(uint32_t frames) override
    {
        if (frames == 0 || frames > 16) {
            return E_INVALIDARG;
        }
        core_->max_latency = frames;
        return S_OK;
    }
    void GetImmediateContext(DeviceContext** out) override
    {
        context_->AddRef();
        *out = context_;
    }

    const std::shared_ptr<GlCore>& core() const { return core_; }

private:
    class BufferImpl final : public GlResource<Buffer> {
    public:
        using GlResource::GlResource;
        ResourceDimension GetDimension() const override { return ResourceDimension::buffer; }
        void GetDesc(BufferDesc* out) const override { *out = {width, usage, bind, cpu, misc, stride}; }
    };
    class Texture2DImpl final : public GlResource<Texture2D> {
    public:
        using GlResource::GlResource;
        ResourceDimension GetDimension() const override { return ResourceDimension::texture2d; }
        void GetDesc(Texture2DDesc* out) const override
        {
            *out = {width, height, mips, array_size, format, 1, 0, usage, bind, cpu, misc};
        }
    };
    class Texture3DImpl final : public GlResource<Texture3D> {
    public:
        using GlResource::GlResource;
        ResourceDimension GetDimension() const override { return ResourceDimension::texture3d; }
        void GetDesc(Texture3DDesc* out) const override
        {
            *out = {width, height, depth, mips, format, usage, bind, cpu, misc};
        }
    };

    template <class T, class Interface>
    HRESULT make_resource(const ResourceShape& shape, uint32_t usage, uint32_t cpu, const SubresourceData* initial,
                          Interface** out)
    {
        GlFormat f{};
        if (shape.dim != ResourceDimension::buffer && !gl_format(shape.format, &f)) {
            return E_INVALIDARG;
        }
        auto bytes = std::make_shared<std::vector<std::vector<uint8_t>>>();
        if (!pack_initial_data(shape, initial, bytes.get())) {
            return E_INVALIDARG;
        }
        auto* r = new T(core_);
        r->dim = shape.dim;
        r->format = shape.format;
        r->width = shape.width;
        r->height = shape.height;
        r->depth = shape.depth;
        r->mips = shape.mips;
        r->array_size = shape.array_size;
        r->usage = usage;
        r->bind = shape.bind;
        r->cpu = cpu;
        r->misc = shape.misc;
        r->stride = shape.stride;
        r->mapped.assign(r->sub_count(), 0);
        // Made now on the GL thread, or queued with a copy of the bytes; the
        // queued work keeps the object alive until it has run.
        r->AddRef();
        core_->run([r, bytes] {
            r->realize(*bytes);
            r->Release();
        });
        return hand_out<Interface>(r, out);
    }

    template <class View>
    HRESULT make_view(Resource* resource, const ViewDesc* desc, uint32_t bind, View** out)
    {
        clear_out(out);
        GlResourceCore* res = gl_core(resource);
        ViewDesc d{};
        const ResourceShape shape =
            res != nullptr ? ResourceShape{res->dim,  res->format,     res->width, res->height, res->depth,
                                           res->mips, res->array_size, res->bind,  res->misc,   res->stride}
                           : ResourceShape{};
        if (res == nullptr || !(res->bind & bind) || !complete_view(shape, desc, bind, &d)) {
            return E_INVALIDARG;
        }
        auto* v = new GlView<View>(resource, d);
        if (bind == D3D11_BIND_SHADER_RESOURCE && res->dim != ResourceDimension::buffer) {
            v->AddRef();
            core_->run([v] {
                make_texture_view(v);
                v->Release();
            });
        }
        return hand_out<View>(v, out);
    }

    // Shader-resource views that cover part of a texture, change its format or
    // present it as a cube get a GL texture view; whole views use the texture.
    static void make_texture_view(GlViewCore* v)
    {
        const GlResourceCore& r = *v->res;
        const ViewDesc& d = v->desc;
        GLenum target = r.target;
        GLuint layers = d.array_size;
        switch (d.dimension) {
            case ViewDimension::texture2d:
                target = GL_TEXTURE_2D;
                layers = 1;
                break;
            case ViewDimension::texture2d_array:
                target = GL_TEXTURE_2D_ARRAY;
                break;
            case ViewDimension::texture_cube:
                target = GL_TEXTURE_CUBE_MAP;
                layers = 6;
                break;
            case ViewDimension::texture_cube_array:
                target = GL_TEXTURE_CUBE_MAP_ARRAY;
                layers = 6 * d.array_size;
                break;
            case ViewDimension::texture3d:
                target = GL_TEXTURE_3D;
                layers = 1;
                break;
            default:
                return;
        }
        GlFormat f{};
        gl_format(d.format, &f);
        GlFormat storage{};
        gl_format(r.format, &storage);
        // A depth texture read as R32_FLOAT or R16_UNORM is its depth plane:
        // GL views a depth texture only in its own format, and sampling it
        // gives the depth.
        const bool depth_storage = storage.format == GL_DEPTH_COMPONENT || storage.format == GL_DEPTH_STENCIL;
        if (depth_storage) {
            f.internal = storage.internal;
        }
        const bool same_format =
            d.format == r.format || (depth_storage && d.format != DXGI_FORMAT_X24_TYPELESS_G8_UINT);
        const bool whole = target == r.target && same_format && d.most_detailed_mip == 0 && d.mip_levels == r.mips &&
                           d.first_array_slice == 0 && (target == GL_TEXTURE_3D || layers == r.array_size);
        if (whole) {
            return;
        }
        glGenTextures(1, &v->view_texture);
        glTextureView(v->view_texture, target, r.texture, f.internal, d.most_detailed_mip, d.mip_levels,
                      target == GL_TEXTURE_3D ? 0 : d.first_array_slice, layers);
        if (d.format == DXGI_FORMAT_X24_TYPELESS_G8_UINT) {
            glTextureParameteri(v->view_texture, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
        }
        if (f.alpha_only) {
            const GLint swz[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTextureParameteriv(v->view_texture, GL_TEXTURE_SWIZZLE_RGBA, swz);
        }
    }

    template <class Interface, class Desc>
    HRESULT make_state(const Desc* desc, Interface** out)
    {
        clear_out(out);
        if (desc == nullptr) {
            return E_INVALIDARG;
        }
        return hand_out<Interface>(new GlStateObject<Interface, Desc>(*desc), out);
    }

    // Compiles a separable program of one stage. Creation from another
    // thread compiles when the GL thread runs the queue; a compile error is
    // then only seen as a program that does not draw.
    template <class Shader>
    HRESULT make_shader(const void* bytes, size_t size, GLenum stage, Shader** out)
    {
        clear_out(out);
        std::string_view source;
        const uint32_t blob_stage = stage == GL_VERTEX_SHADER     ? shader_stage_vertex
                                    : stage == GL_FRAGMENT_SHADER ? shader_stage_pixel
                                    : stage == GL_GEOMETRY_SHADER ? shader_stage_geometry
                                                                  : shader_stage_compute;
        if (!glsl_blob_source(bytes, size, &source, blob_stage)) {
            return E_FAIL;
        }
        auto* s = new GlShader<Shader>(core_);
        auto text = std::make_shared<std::string>(source);
        HRESULT result = S_OK;
        const bool now = core_->owned_by_caller();
        s->AddRef();
        core_->run([s, text, stage, &result, now] {
            const char* src = text->c_str();
            const GLuint p = glCreateShaderProgramv(stage, 1, &src);
            GLint linked = 0;
            if (p != 0) {
                glGetProgramiv(p, GL_LINK_STATUS, &linked);
            }
            const GLenum err = glGetError();
            if (p == 0 || !linked) {
                if (p != 0) {
                    char text[1024] = {};
                    glGetProgramInfoLog(p, sizeof(text), nullptr, text);
                    debug_error(false, "gpu", "Shader program failed to compile or link: %s", text);
                    glDeleteProgram(p);
                }
                if (now) {
                    result = err == GL_OUT_OF_MEMORY ? E_OUTOFMEMORY : E_FAIL;
                }
            } else {
                s->program = p;
            }
            s->Release();
        });
        if (FAILED(result)) {
            s->Release();
            return result;
        }
        return hand_out<Shader>(s, out);
    }

    std::shared_ptr<GlCore> core_;
    uint32_t level_;
    DeviceContext* context_;
};

// ---- swap chain ----

class GlSwapChain final : public RefCounted<SwapChain> {
public:
    GlSwapChain(GlDevice* device, const SwapChainDesc& desc, Texture2D* back)
        : device_(device), desc_(desc), back_(back)
    {
        device_->AddRef();
    }
    ~GlSwapChain() override
    {
        std::vector<GLsync> fences = std::move(frame_fences_);
        device_->core()->run([fences] {
            for (GLsync f : fences) {
                glDeleteSync(f);
            }
        });
        back_->Release();
        device_->Release();
    }

    HRESULT GetBuffer(uint32_t index, Texture2D** out) override
    {
        if (out == nullptr || index != 0) {
            return E_INVALIDARG;
        }
        back_->AddRef();
        *out = back_;
        return S_OK;
    }

    HRESULT Present(uint32_t sync_interval, uint32_t) override
    {
        const std::shared_ptr<GlCore>& core = device_->core();
        if (!core->owned_by_caller()) {
            return E_FAIL;
        }
        core->drain();
        const GLenum status = glGetGraphicsResetStatus();
        if (status != GL_NO_ERROR) {
            core->removed = true;
            core->removed_reason = status == GL_GUILTY_CONTEXT_RESET ? DXGI_ERROR_DEVICE_HUNG : DXGI_ERROR_DEVICE_RESET;
        }
        if (core->removed) {
            return DXGI_ERROR_DEVICE_REMOVED;
        }
        GlResourceCore* back = gl_core(back_);
        if (desc_.output_window != nullptr) {
            // The back buffer is stored top row first; the window's origin is
            // its bottom row, so the blit flips.
            GLuint fbo = 0;
            glCreateFramebuffers(1, &fbo);
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, back->texture, 0);
            glDisable(GL_FRAMEBUFFER_SRGB);
            glDisable(GL_SCISSOR_TEST);
            const GLint w = static_cast<GLint>(back->width);
            const GLint h = static_cast<GLint>(back->height);
            glBlitNamedFramebuffer(fbo, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glEnable(GL_FRAMEBUFFER_SRGB);
            glDeleteFramebuffers(1, &fbo);
            ++core->state_epoch;  // scissor and sRGB state changed behind the context
        }
        core->platform()->swap(desc_.output_window, sync_interval);
        // Frame latency: the constant rings and dynamic buffers are reused a
        // few frames later, so the CPU may run at most that many frames ahead.
        frame_fences_.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        while (frame_fences_.size() > core->max_latency) {
            while (glClientWaitSync(frame_fences_.front(), GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u) ==
                   GL_TIMEOUT_EXPIRED) {
            }
            glDeleteSync(frame_fences_.front());
            frame_fences_.erase(frame_fences_.begin());
        }
        return S_OK;
    }

    HRESULT SetFullscreenState(bool fullscreen, Output* target) override
    {
        uint32_t index = 0;
        if (target != nullptr) {
            OutputDesc od{};
            target->GetDesc(&od);
            index = od.monitor > 0 ? od.monitor - 1 : 0;
        }
        if (!device_->core()->platform()->set_fullscreen(desc_.output_window, fullscreen, index)) {
            return DXGI_ERROR_UNSUPPORTED;
        }
        fullscreen_ = fullscreen;
        return S_OK;
    }

    HRESULT GetFullscreenState(bool* fullscreen, Output** target) override
    {
        if (fullscreen != nullptr) {
            *fullscreen = desc_.output_window != nullptr
                              ? device_->core()->platform()->is_fullscreen(desc_.output_window)
                              : fullscreen_;
        }
        if (target != nullptr) {
            *target = nullptr;
        }
        return S_OK;
    }

    HRESULT GetDesc(SwapChainDesc* out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = desc_;
        out->windowed = !fullscreen_;
        return S_OK;
    }

private:
    GlDevice* device_;
    SwapChainDesc desc_;
    Texture2D* back_;
    bool fullscreen_ = false;
    std::vector<GLsync> frame_fences_;
};

// ---- adapter and factory ----

class GlAdapter final : public RefCounted<Adapter> {
public:
    explicit GlAdapter(GlPlatform* platform) : platform_(platform) {}

    HRESULT GetDesc(AdapterDesc* out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = {};
        // Known once a context has been made; empty before.
        const std::string& name = platform_->renderer;
        const size_t n = std::min<size_t>(name.size(), 127);
        for (size_t i = 0; i < n; ++i) {
            out->description[i] = static_cast<unsigned char>(name[i]);
        }
        return S_OK;
    }

    HRESULT EnumOutputs(uint32_t index, Output** out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        std::vector<GlOutputInfo> outputs = platform_->outputs();
        if (index >= outputs.size()) {
            return DXGI_ERROR_NOT_FOUND;
        }
        *out = new GlOutput(std::move(outputs[index]), index);
        return S_OK;
    }

    HRESULT CreateDevice(uint32_t, const uint32_t* levels, uint32_t level_count, Device** device,
                         uint32_t* achieved_level, DeviceContext** context) override
    {
        GlPlatform& ps = *platform_;
        if (ps.device_alive || !platform_->create_context()) {
            return E_FAIL;
        }
        GLint major = 0, minor = 0, profile = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        // Everything below relies on 4.5 core: direct state access, clip
        // control, texture views, storage buffers, copy image, clear texture.
        if (major * 10 + minor < 45 || !(profile & GL_CONTEXT_CORE_PROFILE_BIT)) {
            platform_->destroy_context();
            return E_FAIL;
        }
        static constexpr uint32_t default_levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
        if (levels == nullptr || level_count == 0) {
            levels = default_levels;
            level_count = 2;
        }
        uint32_t level = 0;
        for (uint32_t i = 0; i < level_count && level == 0; ++i) {
            if (levels[i] <= D3D_FEATURE_LEVEL_11_0) {
                level = levels[i];
            }
        }
        if (level == 0) {
            platform_->destroy_context();
            return E_FAIL;
        }
        if (achieved_level != nullptr) {
            *achieved_level = level;
        }
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        ps.renderer = renderer != nullptr ? renderer : "";
        if (device == nullptr && context == nullptr) {
            platform_->destroy_context();
            return S_OK;
        }
        set_conventions();
        auto core = std::make_shared<GlCore>(platform_);
        core->renderer = ps.renderer;
        core->set_owner(std::this_thread::get_id());
        DeviceContext* ctx = nullptr;
        gl_create_context(core, &ctx);
        ps.device_alive = true;
        auto* dev = new GlDevice(core, level, ctx);
        if (context != nullptr) {
            dev->GetImmediateContext(context);
        }
        hand_out<Device>(dev, device);
        return S_OK;
    }

private:
    // The conventions the renderer takes for granted, fixed once per context.
    static void set_conventions()
    {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);  // clip z 0..1, row 0 at the top
        glFrontFace(GL_CW);                            // clockwise front faces, seen with y pointing down
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
        glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
        glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
        glDisable(GL_PROGRAM_POINT_SIZE);
        glPointSize(1.0f);
        glEnable(GL_FRAMEBUFFER_SRGB);  // only affects sRGB attachments
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }

    GlPlatform* platform_;
};

class GlFactory final : public RefCounted<Factory> {
public:
    explicit GlFactory(GlPlatform* platform) : platform_(platform) {}

    HRESULT EnumAdapters(uint32_t index, Adapter** out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        if (index != 0) {
            return DXGI_ERROR_NOT_FOUND;
        }
        *out = new GlAdapter(platform_);
        return S_OK;
    }

    HRESULT CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) override
    {
        clear_out(out);
        auto* dev = dynamic_cast<GlDevice*>(device);
        const uint32_t f = desc != nullptr ? desc->buffer_desc.format : 0;
        const bool format_ok = f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
                               f == DXGI_FORMAT_R16G16B16A16_FLOAT || f == DXGI_FORMAT_B8G8R8A8_UNORM;
        if (dev == nullptr || out == nullptr || !format_ok || desc->buffer_count == 0 || desc->sample_count > 1 ||
            desc->buffer_desc.width == 0 || desc->buffer_desc.height == 0) {
            return E_INVALIDARG;
        }
        const Texture2DDesc td = {desc->buffer_desc.width,
                                  desc->buffer_desc.height,
                                  1,
                                  1,
                                  f,
                                  1,
                                  0,
                                  D3D11_USAGE_DEFAULT,
                                  D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE,
                                  0,
                                  0};
        Texture2D* back = nullptr;
        const HRESULT hr = dev->CreateTexture2D(&td, nullptr, &back);
        if (FAILED(hr)) {
            return hr;
        }
        *out = new GlSwapChain(dev, *desc, back);
        return S_OK;
    }

    HRESULT MakeWindowAssociation(HWND, uint32_t) override { return S_OK; }

    HRESULT GetMonitorInfo(HMONITOR monitor, Rect* full) override
    {
        const std::vector<GlOutputInfo> outputs = platform_->outputs();
        if (full == nullptr || monitor == 0 || monitor > outputs.size()) {
            return E_INVALIDARG;
        }
        *full = outputs[monitor - 1].monitor;
        return S_OK;
    }

private:
    GlPlatform* platform_;
};

}  // namespace

HRESULT GlPlatform::CreateFactory(Factory** out)
{
    *out = new GlFactory(this);
    return S_OK;
}

}  // namespace gpu
