// The OpenGL backend's factory, adapter, outputs, device and swap chain.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "lib/jolib/util/debug/debug_output.h"
#include "platform/gpu/gl/gl_objects.h"
#include "platform/gpu/gpu_device_base.h"
#include "platform/gpu/gpu_output.h"
#include "platform/gpu/gpu_shader_source.h"
#include "platform/gpu/gpu_validate.h"

namespace gpu {

namespace {

// ---- device ----

class GlDevice final : public DeviceBase<GlDevice, GlResourceCore> {
public:
    GlDevice(std::shared_ptr<GlCore> core, uint32_t level, DeviceContext* context)
        : DeviceBase(level, context), core_(std::move(core))
    {
    }

    ~GlDevice() override
    {
        release_context();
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

    // Dynamic buffers are persistently mapped, so offsets into them never stall.
    bool NoOverwriteConstantBuffers() const override { return true; }
    HRESULT GetDeviceRemovedReason() const override { return core_->removed_reason; }

    const std::shared_ptr<GlCore>& core() const { return core_; }

private:
    friend class DeviceBase<GlDevice, GlResourceCore>;

    void set_frame_latency(uint32_t frames) { core_->max_latency = frames; }

    template <class T, class Interface>
    HRESULT make_resource(const ResourceShape& shape, uint32_t usage, uint32_t cpu,
                          std::vector<std::vector<uint8_t>> initial, Interface** out)
    {
        GlFormat f{};
        if (shape.dim != ResourceDimension::buffer && !gl_format(shape.format, &f)) {
            return E_INVALIDARG;
        }
        auto bytes = std::make_shared<std::vector<std::vector<uint8_t>>>(std::move(initial));
        auto* r = new T(core_);
        r->describe(shape, usage, cpu);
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
    HRESULT make_view(Resource* resource, GlResourceCore& res, const ViewDesc& desc, View** out)
    {
        auto* v = new GlView<View>(resource, desc);
        if (std::is_same_v<View, ShaderResourceView> && res.dim != ResourceDimension::buffer) {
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
            // GL reads the stencil index into red; the format names it green.
            glTextureParameteri(v->view_texture, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_STENCIL_INDEX);
            const GLint stencil_in_green[4] = {GL_RED, GL_RED, GL_ZERO, GL_ONE};
            glTextureParameteriv(v->view_texture, GL_TEXTURE_SWIZZLE_RGBA, stencil_in_green);
        }
        if (f.alpha_only) {
            const GLint swz[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTextureParameteriv(v->view_texture, GL_TEXTURE_SWIZZLE_RGBA, swz);
        }
    }

    template <class Interface, class Desc>
    HRESULT make_state(const Desc& desc, Interface** out)
    {
        return hand_out<Interface>(new GlStateObject<Interface, Desc>(desc), out);
    }
    // Samplers carry a GL sampler object, made on first use.
    HRESULT make_state(const SamplerDesc& desc, SamplerState** out)
    {
        return hand_out<SamplerState>(new GlSampler(core_, desc), out);
    }

    HRESULT make_input_layout(const InputElementDesc* elements, uint32_t count, const void* vs_bytes, size_t vs_size,
                              InputLayout** out)
    {
        std::string_view source;
        if (!glsl_blob_source(vs_bytes, vs_size, &source, shader_stage_vertex) ||
            !vertex_inputs_named(elements, count, source)) {
            return E_INVALIDARG;
        }
        auto* layout = new GlInputLayout(core_);
        layout->names.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            layout->names.emplace_back(elements[i].semantic_name);
            layout->elements.push_back(elements[i]);
            layout->slot_mask |= 1u << elements[i].input_slot;
        }
        // The layout keeps its own copies of the semantic names.
        for (uint32_t i = 0; i < count; ++i) {
            layout->elements[i].semantic_name = layout->names[i].c_str();
        }
        return hand_out<InputLayout>(layout, out);
    }

    HRESULT make_query(QueryKind kind, Query** out)
    {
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

    // Compiles a separable program of one stage. Creation from another
    // thread compiles when the GL thread runs the queue; a compile error is
    // then only seen as a program that does not draw.
    template <class Shader>
    HRESULT make_shader(const void* bytes, size_t size, uint32_t blob_stage, Shader** out)
    {
        clear_out(out);
        std::string_view source;
        if (!glsl_blob_source(bytes, size, &source, blob_stage)) {
            return E_FAIL;
        }
        const GLenum stage = blob_stage == shader_stage_vertex     ? GL_VERTEX_SHADER
                             : blob_stage == shader_stage_pixel    ? GL_FRAGMENT_SHADER
                             : blob_stage == shader_stage_geometry ? GL_GEOMETRY_SHADER
                                                                   : GL_COMPUTE_SHADER;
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
                    char log[1024] = {};
                    glGetProgramInfoLog(p, sizeof(log), nullptr, log);
                    debug_error(false, "gpu", "Shader program failed to compile or link: %s", log);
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

    HRESULT GetDesc(SwapChainDesc* out) override { return swap_chain_desc(desc_, fullscreen_, out); }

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
        return enum_listed_output(platform_->outputs(), index, out);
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
        const uint32_t level = pick_feature_level(levels, level_count, D3D_FEATURE_LEVEL_11_0);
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
        return enum_single_adapter(index, out, [this] { return new GlAdapter(platform_); });
    }

    HRESULT CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) override
    {
        clear_out(out);
        auto* dev = dynamic_cast<GlDevice*>(device);
        if (dev == nullptr || out == nullptr || !swap_chain_desc_valid(desc) || desc->buffer_desc.width == 0 ||
            desc->buffer_desc.height == 0) {
            return E_INVALIDARG;
        }
        const Texture2DDesc td =
            back_buffer_desc(desc->buffer_desc.width, desc->buffer_desc.height, desc->buffer_desc.format);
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
        return listed_monitor_rect(platform_->outputs(), monitor, full);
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
