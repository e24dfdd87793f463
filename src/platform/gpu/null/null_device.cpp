// The null backend's platform, factory, adapter, outputs, swap chain and
// device.
#include <algorithm>
#include <new>
#include <type_traits>

#include "platform/gpu/gpu_device_base.h"
#include "platform/gpu/gpu_output.h"
#include "platform/gpu/gpu_shader_source.h"
#include "platform/gpu/gpu_validate.h"
#include "platform/gpu/null/null_objects.h"
#include "platform/os/os.h"

namespace gpu {

namespace {

// The object-log kind of an interface the device creates.
template <class Interface>
constexpr NullObjectKind kind_of()
{
    if constexpr (std::is_same_v<Interface, Buffer>) {
        return NullObjectKind::buffer;
    } else if constexpr (std::is_same_v<Interface, Texture2D>) {
        return NullObjectKind::texture2d;
    } else if constexpr (std::is_same_v<Interface, Texture3D>) {
        return NullObjectKind::texture3d;
    } else if constexpr (std::is_same_v<Interface, ShaderResourceView>) {
        return NullObjectKind::shader_resource_view;
    } else if constexpr (std::is_same_v<Interface, RenderTargetView>) {
        return NullObjectKind::render_target_view;
    } else if constexpr (std::is_same_v<Interface, DepthStencilView>) {
        return NullObjectKind::depth_stencil_view;
    } else if constexpr (std::is_same_v<Interface, UnorderedAccessView>) {
        return NullObjectKind::unordered_access_view;
    } else if constexpr (std::is_same_v<Interface, BlendState>) {
        return NullObjectKind::blend_state;
    } else if constexpr (std::is_same_v<Interface, DepthStencilState>) {
        return NullObjectKind::depth_stencil_state;
    } else if constexpr (std::is_same_v<Interface, RasterizerState>) {
        return NullObjectKind::rasterizer_state;
    } else {
        static_assert(std::is_same_v<Interface, SamplerState>);
        return NullObjectKind::sampler_state;
    }
}

// ---- outputs, adapter, factory ----

class NullDevice;

class NullAdapter final : public RefCounted<Adapter> {
public:
    explicit NullAdapter(std::shared_ptr<NullState> state) : state_(std::move(state)) {}

    HRESULT GetDesc(AdapterDesc* out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = {};
        const std::u16string& d = state_->config.adapter_description;
        const size_t n = std::min<size_t>(d.size(), 127);
        std::copy_n(d.begin(), n, out->description);
        return S_OK;
    }

    HRESULT EnumOutputs(uint32_t index, Output** out) override
    {
        const HRESULT hr = enum_listed_output(state_->config.outputs, index, out);
        if (hr == S_OK) {
            state_->log(NullObjectKind::output, 0, index);
        }
        return hr;
    }

    HRESULT CreateDevice(uint32_t flags, const uint32_t* levels, uint32_t level_count, Device** device,
                         uint32_t* achieved_level, DeviceContext** context) override;

private:
    std::shared_ptr<NullState> state_;
};

class NullSwapChain;

class NullFactory final : public RefCounted<Factory> {
public:
    explicit NullFactory(std::shared_ptr<NullState> state) : state_(std::move(state)) {}

    HRESULT EnumAdapters(uint32_t index, Adapter** out) override
    {
        return enum_single_adapter(index, out, [this] {
            state_->log(NullObjectKind::adapter, 0, 0);
            return new NullAdapter(state_);
        });
    }

    HRESULT CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) override;

    HRESULT MakeWindowAssociation(HWND, uint32_t) override { return S_OK; }

    HRESULT GetMonitorInfo(HMONITOR monitor, Rect* full) override
    {
        return listed_monitor_rect(state_->config.outputs, monitor, full);
    }

private:
    std::shared_ptr<NullState> state_;
};

// ---- device ----

class NullDevice final : public DeviceBase<NullDevice, NullResourceCore> {
public:
    NullDevice(std::shared_ptr<NullState> state, uint32_t level, DeviceContext* context)
        : DeviceBase(level, context), state_(std::move(state))
    {
    }

    bool NoOverwriteConstantBuffers() const override { return state_->config.no_overwrite_constant_buffers; }
    HRESULT GetDeviceRemovedReason() const override
    {
        os_critical_section_scope lock(state_->mutex);
        return state_->removed_reason;
    }

private:
    friend class DeviceBase<NullDevice, NullResourceCore>;

    // Every refused call is counted for the tests.
    void note_invalid_call() { state_->invalid_call(); }
    void set_frame_latency(uint32_t frames) { state_->log(NullObjectKind::frame_latency, 0, frames); }

    template <class T, class Interface>
    HRESULT make_resource(const ResourceShape& shape, uint32_t usage, uint32_t cpu,
                          std::vector<std::vector<uint8_t>> bytes, Interface** out)
    {
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        const uint32_t detail = shape.dim == ResourceDimension::buffer ? shape.width : shape.format;
        auto* r = null_tag(new T(state_->take_logged_id(kind_of<Interface>(), detail)));
        r->describe(shape, usage, cpu);
        r->subs = std::move(bytes);
        r->subs.resize(r->sub_count());
        for (uint32_t s = 0; s < r->sub_count(); ++s) {
            r->subs[s].resize(r->layout(s).size, 0);
        }
        return hand_out<Interface>(r, out);
    }

    template <class View>
    HRESULT make_view(Resource* resource, NullResourceCore&, const ViewDesc& desc, View** out)
    {
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        const uint32_t id = state_->take_logged_id(kind_of<View>(), desc.format);
        return hand_out<View>(null_tag(new NullView<View>(id, resource, desc)), out);
    }

    template <class Interface, class Desc>
    HRESULT make_state(const Desc& desc, Interface** out)
    {
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        const uint32_t id = state_->take_logged_id(kind_of<Interface>(), 0);
        return hand_out<Interface>(null_tag(new NullStateObject<Interface, Desc>(id, desc)), out);
    }

    template <class Shader>
    HRESULT make_shader(const void* bytes, size_t size, uint32_t stage, Shader** out)
    {
        clear_out(out);
        std::string_view source;
        const bool tagged = glsl_blob_source(bytes, size, &source, stage);
        const bool vertex = stage == shader_stage_vertex;
        if (!tagged && !(state_->config.accept_any_shader_bytes && bytes != nullptr && size != 0)) {
            state_->invalid_call();
            return E_FAIL;
        }
        {
            os_critical_section_scope lock(state_->mutex);
            if (state_->shader_oom) {
                return E_OUTOFMEMORY;
            }
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        std::vector<std::string> inputs;
        if (vertex && tagged) {
            inputs = glsl_vertex_inputs(source);
        }
        const uint32_t id = state_->take_logged_id(NullObjectKind::shader, stage);
        return hand_out<Shader>(null_tag(new NullShader<Shader>(id, std::move(inputs))), out);
    }

    HRESULT make_input_layout(const InputElementDesc* elements, uint32_t count, const void* vs_bytes, size_t vs_size,
                              InputLayout** out)
    {
        std::string_view source;
        if (!glsl_blob_source(vs_bytes, vs_size, &source, shader_stage_vertex)) {
            if (!state_->config.accept_any_shader_bytes) {
                return invalid();
            }
            source = {};
        }
        {
            os_critical_section_scope lock(state_->mutex);
            if (state_->fail_layouts) {
                return E_INVALIDARG;
            }
        }
        if (!vertex_inputs_named(elements, count, source)) {
            return invalid();
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        return hand_out<InputLayout>(
            null_tag(new NullInputLayout(state_->take_logged_id(NullObjectKind::input_layout, 0))), out);
    }

    HRESULT make_query(QueryKind kind, Query** out)
    {
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        const uint32_t id = state_->take_logged_id(NullObjectKind::query, static_cast<uint32_t>(kind));
        return hand_out<Query>(null_tag(new NullQuery(id, kind)), out);
    }

    std::shared_ptr<NullState> state_;
};

HRESULT NullAdapter::CreateDevice(uint32_t, const uint32_t* levels, uint32_t level_count, Device** device,
                                  uint32_t* achieved_level, DeviceContext** context)
{
    {
        os_critical_section_scope lock(state_->mutex);
        if (state_->fail_device) {
            return E_FAIL;
        }
    }
    // The first level of the list that the configured device reaches.
    const uint32_t level = pick_feature_level(levels, level_count, state_->config.feature_level);
    if (level == 0) {
        return E_FAIL;
    }
    if (achieved_level != nullptr) {
        *achieved_level = level;
    }
    if (device == nullptr && context == nullptr) {
        return S_OK;
    }
    DeviceContext* ctx = nullptr;
    const HRESULT hr = null_create_context(state_, &ctx);
    if (FAILED(hr)) {
        return hr;
    }
    auto* dev = new NullDevice(state_, level, ctx);
    state_->log(NullObjectKind::device, 0, level);
    if (context != nullptr) {
        dev->GetImmediateContext(context);
    }
    hand_out<Device>(dev, device);
    return S_OK;
}

// ---- swap chain ----

class NullSwapChain final : public RefCounted<SwapChain> {
public:
    NullSwapChain(std::shared_ptr<NullState> state, const SwapChainDesc& desc, Texture2D* back)
        : state_(std::move(state)), desc_(desc), back_(back)
    {
    }
    ~NullSwapChain() override
    {
        back_->Release();
        safe_release(target_);
    }

    HRESULT GetBuffer(uint32_t index, Texture2D** out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        if (index != 0) {
            return E_INVALIDARG;
        }
        back_->AddRef();
        *out = back_;
        return S_OK;
    }

    HRESULT Present(uint32_t sync_interval, uint32_t) override
    {
        os_critical_section_scope lock(state_->mutex);
        state_->sync_interval = sync_interval;
        if (state_->remove_on_present != S_OK) {
            state_->removed_reason = state_->remove_on_present;
            state_->remove_on_present = S_OK;
        }
        if (state_->removed_reason != S_OK) {
            return DXGI_ERROR_DEVICE_REMOVED;
        }
        ++state_->frames;
        state_->fence_signalled = state_->fence_submitted;
        return S_OK;
    }

    HRESULT SetFullscreenState(bool fullscreen, Output* target) override
    {
        fullscreen_ = fullscreen;
        safe_release(target_);
        if (fullscreen) {
            if (target == nullptr) {
                EnumOutput0(&target_);
            } else {
                target->AddRef();
                target_ = target;
            }
        }
        return S_OK;
    }

    HRESULT GetFullscreenState(bool* fullscreen, Output** target) override
    {
        if (fullscreen != nullptr) {
            *fullscreen = fullscreen_;
        }
        if (target != nullptr) {
            *target = target_;
            if (target_ != nullptr) {
                target_->AddRef();
            }
        }
        return S_OK;
    }

    HRESULT GetDesc(SwapChainDesc* out) override { return swap_chain_desc(desc_, fullscreen_, out); }

private:
    void EnumOutput0(Output** out)
    {
        *out =
            state_->config.outputs.empty() ? nullptr : new ListedOutput<NullOutputConfig>(state_->config.outputs[0], 0);
    }

    std::shared_ptr<NullState> state_;
    SwapChainDesc desc_;
    Texture2D* back_;
    bool fullscreen_ = false;
    Output* target_ = nullptr;
};

HRESULT NullFactory::CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out)
{
    clear_out(out);
    if (device == nullptr || out == nullptr || !swap_chain_desc_valid(desc)) {
        state_->invalid_call();
        return E_INVALIDARG;
    }
    {
        os_critical_section_scope lock(state_->mutex);
        if (state_->fail_swap_chain) {
            return E_FAIL;
        }
        if (state_->removed_reason != S_OK) {
            return DXGI_ERROR_DEVICE_REMOVED;
        }
    }
    SwapChainDesc d = *desc;
    // A size of 0 takes the window's size; without a window, the first output's.
    if (d.buffer_desc.width == 0 || d.buffer_desc.height == 0) {
        const Rect r = state_->config.outputs.empty() ? Rect{0, 0, 800, 600} : state_->config.outputs[0].desktop;
        d.buffer_desc.width = static_cast<uint32_t>(std::max(1, r.right - r.left));
        d.buffer_desc.height = static_cast<uint32_t>(std::max(1, r.bottom - r.top));
    }
    const Texture2DDesc td = back_buffer_desc(d.buffer_desc.width, d.buffer_desc.height, d.buffer_desc.format);
    Texture2D* back = nullptr;
    const HRESULT hr = device->CreateTexture2D(&td, nullptr, &back);
    if (FAILED(hr)) {
        return hr;
    }
    *out = new NullSwapChain(state_, d, back);
    state_->log(NullObjectKind::swap_chain, 0, d.buffer_desc.format);
    return S_OK;
}

}  // namespace

// ---- platform ----

NullConfig null_default_config()
{
    NullConfig c;
    NullOutputConfig o;
    o.name = "\\\\.\\DISPLAY1";
    o.desktop = {0, 0, 1920, 1080};
    o.monitor = {0, 0, 1920, 1080};
    o.modes = {{1280, 720, {60, 1}, 0}, {1920, 1080, {60, 1}, 0}, {1920, 1080, {144, 1}, 0}};
    c.outputs.push_back(o);
    return c;
}

NullPlatform::NullPlatform(const NullConfig& config) : state_(std::make_shared<NullState>(config)) {}

NullPlatform::~NullPlatform() = default;

HRESULT NullPlatform::CreateFactory(Factory** out)
{
    state_->log(NullObjectKind::factory, 0, 0);
    *out = new NullFactory(state_);
    return S_OK;
}

void NullPlatform::fail_device_creation(bool fail)
{
    os_critical_section_scope lock(state_->mutex);
    state_->fail_device = fail;
}

void NullPlatform::fail_nth_create(uint32_t n, HRESULT result)
{
    os_critical_section_scope lock(state_->mutex);
    state_->fail_nth = n;
    state_->fail_nth_result = result;
}

void NullPlatform::fail_shaders_out_of_memory(bool fail)
{
    os_critical_section_scope lock(state_->mutex);
    state_->shader_oom = fail;
}

void NullPlatform::fail_input_layouts(bool fail)
{
    os_critical_section_scope lock(state_->mutex);
    state_->fail_layouts = fail;
}

void NullPlatform::fail_swap_chain_creation(bool fail)
{
    os_critical_section_scope lock(state_->mutex);
    state_->fail_swap_chain = fail;
}

void NullPlatform::remove_device_on_present(HRESULT reason)
{
    os_critical_section_scope lock(state_->mutex);
    state_->remove_on_present = reason == S_OK ? DXGI_ERROR_DEVICE_HUNG : reason;
}

void NullPlatform::script_occlusion(uint32_t polls, uint64_t samples)
{
    os_critical_section_scope lock(state_->mutex);
    state_->occlusion_scripts.emplace_back(polls, samples);
}

void NullPlatform::signal_fences()
{
    state_->signal_all();
}

std::vector<NullCall> NullPlatform::calls() const
{
    os_critical_section_scope lock(state_->mutex);
    return state_->calls;
}

void NullPlatform::clear_calls()
{
    os_critical_section_scope lock(state_->mutex);
    state_->calls.clear();
}

uint32_t NullPlatform::presented_frames() const
{
    os_critical_section_scope lock(state_->mutex);
    return state_->frames;
}

std::vector<NullObjectRecord> NullPlatform::objects() const
{
    os_critical_section_scope lock(state_->mutex);
    return state_->objects;
}

void NullPlatform::clear_objects()
{
    os_critical_section_scope lock(state_->mutex);
    state_->objects.clear();
}

uint32_t NullPlatform::last_sync_interval() const
{
    os_critical_section_scope lock(state_->mutex);
    return state_->sync_interval;
}

uint32_t NullPlatform::invalid_calls() const
{
    os_critical_section_scope lock(state_->mutex);
    return state_->invalid;
}

uint32_t null_object_id(const Object* object)
{
    const NullTagged* const tagged = null_part(object);
    return tagged != nullptr ? tagged->id() : 0;
}

}  // namespace gpu
