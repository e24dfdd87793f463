// The null backend's platform, factory, adapter, outputs, swap chain and
// device.
#include <algorithm>
#include <new>

#include "platform/gpu/gpu_shader_source.h"
#include "platform/gpu/gpu_validate.h"
#include "platform/gpu/null/null_objects.h"

namespace gpu {

namespace {

template <class T>
HRESULT hand_out(T* object, T** out)
{
    if (out == nullptr) {
        object->Release();  // the caller only wanted to know that it works
    } else {
        *out = object;
    }
    return S_OK;
}

// ---- outputs, adapter, factory ----

class NullOutput final : public RefCounted<Output> {
public:
    NullOutput(std::shared_ptr<NullState> state, uint32_t index) : state_(std::move(state)), index_(index) {}

    HRESULT GetDesc(OutputDesc* out) override
    {
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        const NullOutputConfig& o = state_->config.outputs[index_];
        *out = {};
        const size_t n = std::min<size_t>(o.name.size(), sizeof(out->device_name) - 1);
        std::memcpy(out->device_name, o.name.data(), n);
        out->desktop_coordinates = o.desktop;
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
        const std::vector<ModeDesc>& all = state_->config.outputs[index_].modes;
        const uint32_t available = listed ? static_cast<uint32_t>(all.size()) : 0;
        if (modes == nullptr) {
            *count = available;
            return S_OK;
        }
        const uint32_t n = std::min(*count, available);
        for (uint32_t i = 0; i < n; ++i) {
            modes[i] = all[i];
            modes[i].format = format;
        }
        *count = n;
        return S_OK;
    }

    uint32_t index() const { return index_; }

private:
    std::shared_ptr<NullState> state_;
    uint32_t index_;
};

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
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        if (index >= state_->config.outputs.size()) {
            return DXGI_ERROR_NOT_FOUND;
        }
        *out = new NullOutput(state_, index);
        return S_OK;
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
        if (out == nullptr) {
            return E_INVALIDARG;
        }
        *out = nullptr;
        if (index != 0) {
            return DXGI_ERROR_NOT_FOUND;
        }
        *out = new NullAdapter(state_);
        return S_OK;
    }

    HRESULT CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) override;

    HRESULT MakeWindowAssociation(HWND, uint32_t) override { return S_OK; }

    HRESULT GetMonitorInfo(HMONITOR monitor, Rect* full) override
    {
        if (full == nullptr || monitor == 0 || monitor > state_->config.outputs.size()) {
            return E_INVALIDARG;
        }
        *full = state_->config.outputs[monitor - 1].monitor;
        return S_OK;
    }

private:
    std::shared_ptr<NullState> state_;
};

// ---- device ----

class NullDevice final : public RefCounted<Device> {
public:
    NullDevice(std::shared_ptr<NullState> state, uint32_t level, DeviceContext* context)
        : state_(std::move(state)), level_(level), context_(context)
    {
    }
    ~NullDevice() override { context_->Release(); }

    HRESULT CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) override
    {
        clear_out(out);
        ResourceShape shape{};
        if (FAILED(check_buffer_desc(desc, initial != nullptr, &shape))) {
            return invalid();
        }
        return make_resource<NullBuffer>(shape, desc->usage, desc->cpu_access_flags, initial, out);
    }

    HRESULT CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) override
    {
        clear_out(out);
        ResourceShape shape{};
        if (FAILED(check_texture2d_desc(desc, initial != nullptr, &shape))) {
            return invalid();
        }
        return make_resource<NullTexture2D>(shape, desc->usage, desc->cpu_access_flags, initial, out);
    }

    HRESULT CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) override
    {
        clear_out(out);
        ResourceShape shape{};
        if (FAILED(check_texture3d_desc(desc, initial != nullptr, &shape))) {
            return invalid();
        }
        return make_resource<NullTexture3D>(shape, desc->usage, desc->cpu_access_flags, initial, out);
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
        if (desc != nullptr && desc->max_anisotropy > 16) {
            clear_out(out);
            return invalid();
        }
        return make_state<SamplerState>(desc, out);
    }

    HRESULT CreateVertexShader(const void* bytes, size_t size, VertexShader** out) override
    {
        return make_shader(bytes, size, shader_stage_vertex, out);
    }
    HRESULT CreatePixelShader(const void* bytes, size_t size, PixelShader** out) override
    {
        return make_shader(bytes, size, shader_stage_pixel, out);
    }
    HRESULT CreateGeometryShader(const void* bytes, size_t size, GeometryShader** out) override
    {
        return make_shader(bytes, size, shader_stage_geometry, out);
    }
    HRESULT CreateComputeShader(const void* bytes, size_t size, ComputeShader** out) override
    {
        return make_shader(bytes, size, shader_stage_compute, out);
    }

    HRESULT CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vs_bytes, size_t vs_size,
                              InputLayout** out) override
    {
        clear_out(out);
        if ((elements == nullptr && count != 0) || count > max_input_elements) {
            return invalid();
        }
        for (uint32_t i = 0; i < count; ++i) {
            FormatInfo info{};
            if (elements[i].semantic_name == nullptr || elements[i].input_slot >= max_vertex_buffers ||
                !format_info(elements[i].format, &info)) {
                return invalid();
            }
        }
        std::string_view source;
        if (!glsl_blob_source(vs_bytes, vs_size, &source, shader_stage_vertex)) {
            if (!state_->config.accept_any_shader_bytes) {
                return invalid();
            }
            source = {};
        }
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (state_->fail_layouts) {
                return E_INVALIDARG;
            }
        }
        // Every input the vertex shader reads needs an element of that name.
        for (const std::string& input : glsl_vertex_inputs(source)) {
            bool found = false;
            for (uint32_t i = 0; i < count && !found; ++i) {
                found = input == std::string(elements[i].semantic_name) + std::to_string(elements[i].semantic_index);
            }
            if (!found) {
                log_missing_input(input);
                return invalid();
            }
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        return hand_out<InputLayout>(new NullInputLayout(state_->take_id()), out);
    }

    HRESULT CreateQuery(QueryKind kind, Query** out) override
    {
        clear_out(out);
        if (kind != QueryKind::event && kind != QueryKind::occlusion) {
            return invalid();
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        return hand_out<Query>(new NullQuery(state_->take_id(), kind), out);
    }

    uint32_t GetFeatureLevel() const override { return level_; }
    bool NoOverwriteConstantBuffers() const override { return state_->config.no_overwrite_constant_buffers; }
    HRESULT GetDeviceRemovedReason() const override
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->removed_reason;
    }
    HRESULT SetMaximumFrameLatency(uint32_t frames) override
    {
        return frames == 0 || frames > 16 ? E_INVALIDARG : S_OK;
    }
    void GetImmediateContext(DeviceContext** out) override
    {
        context_->AddRef();
        *out = context_;
    }

private:
    template <class T>
    static void clear_out(T** out)
    {
        if (out != nullptr) {
            *out = nullptr;
        }
    }

    HRESULT invalid()
    {
        state_->invalid_call();
        return E_INVALIDARG;
    }

    template <class T, class Interface>
    HRESULT make_resource(const ResourceShape& shape, uint32_t usage, uint32_t cpu, const SubresourceData* initial,
                          Interface** out)
    {
        std::vector<std::vector<uint8_t>> bytes;
        if (!pack_initial_data(shape, initial, &bytes)) {
            return invalid();
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        auto* r = new T(state_->take_id());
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
        r->subs = std::move(bytes);
        r->subs.resize(r->sub_count());
        for (uint32_t s = 0; s < r->sub_count(); ++s) {
            r->subs[s].resize(r->layout(s).size, 0);
        }
        return hand_out<Interface>(r, out);
    }

    template <class View>
    HRESULT make_view(Resource* resource, const ViewDesc* desc, uint32_t bind, View** out)
    {
        clear_out(out);
        NullResourceCore* core = null_core(resource);
        ViewDesc d{};
        if (core == nullptr || !(core->bind & bind) || !complete_view(core->shape(), desc, bind, &d)) {
            return invalid();
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        return hand_out<View>(new NullView<View>(state_->take_id(), resource, d), out);
    }

    template <class Interface, class Desc>
    HRESULT make_state(const Desc* desc, Interface** out)
    {
        clear_out(out);
        if (desc == nullptr) {
            return invalid();
        }
        if (const HRESULT hr = state_->create_gate(); FAILED(hr)) {
            return hr;
        }
        return hand_out<Interface>(new NullStateObject<Interface, Desc>(state_->take_id(), *desc), out);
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
            std::lock_guard<std::mutex> lock(state_->mutex);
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
        return hand_out<Shader>(new NullShader<Shader>(state_->take_id(), std::move(inputs)), out);
    }

    std::shared_ptr<NullState> state_;
    uint32_t level_;
    DeviceContext* context_;  // one reference, held for the device's life
};

HRESULT NullAdapter::CreateDevice(uint32_t, const uint32_t* levels, uint32_t level_count, Device** device,
                                  uint32_t* achieved_level, DeviceContext** context)
{
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->fail_device) {
            return E_FAIL;
        }
    }
    static constexpr uint32_t default_levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    if (levels == nullptr || level_count == 0) {
        levels = default_levels;
        level_count = 2;
    }
    // The first level of the list that the configured device reaches.
    uint32_t level = 0;
    for (uint32_t i = 0; i < level_count && level == 0; ++i) {
        if (levels[i] <= state_->config.feature_level) {
            level = levels[i];
        }
    }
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

    HRESULT Present(uint32_t, uint32_t) override
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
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
    void EnumOutput0(Output** out) { *out = state_->config.outputs.empty() ? nullptr : new NullOutput(state_, 0); }

    std::shared_ptr<NullState> state_;
    SwapChainDesc desc_;
    Texture2D* back_;
    bool fullscreen_ = false;
    Output* target_ = nullptr;
};

HRESULT NullFactory::CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    const uint32_t f = desc != nullptr ? desc->buffer_desc.format : 0;
    const bool format_ok = f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
                           f == DXGI_FORMAT_R16G16B16A16_FLOAT || f == DXGI_FORMAT_B8G8R8A8_UNORM;
    if (device == nullptr || out == nullptr || !format_ok || desc->buffer_count == 0 || desc->sample_count > 1) {
        state_->invalid_call();
        return E_INVALIDARG;
    }
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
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
    const Texture2DDesc td = {d.buffer_desc.width,
                              d.buffer_desc.height,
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
    const HRESULT hr = device->CreateTexture2D(&td, nullptr, &back);
    if (FAILED(hr)) {
        return hr;
    }
    *out = new NullSwapChain(state_, d, back);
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
    *out = new NullFactory(state_);
    return S_OK;
}

void NullPlatform::fail_device_creation(bool fail)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fail_device = fail;
}

void NullPlatform::fail_nth_create(uint32_t n, HRESULT result)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fail_nth = n;
    state_->fail_nth_result = result;
}

void NullPlatform::fail_shaders_out_of_memory(bool fail)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->shader_oom = fail;
}

void NullPlatform::fail_input_layouts(bool fail)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fail_layouts = fail;
}

void NullPlatform::fail_swap_chain_creation(bool fail)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fail_swap_chain = fail;
}

void NullPlatform::remove_device_on_present(HRESULT reason)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->remove_on_present = reason == S_OK ? DXGI_ERROR_DEVICE_HUNG : reason;
}

void NullPlatform::script_occlusion(uint32_t polls, uint64_t samples)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->occlusion_scripts.emplace_back(polls, samples);
}

void NullPlatform::signal_fences()
{
    state_->signal_all();
}

std::vector<NullCall> NullPlatform::calls() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
}

void NullPlatform::clear_calls()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->calls.clear();
}

uint32_t NullPlatform::presented_frames() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->frames;
}

uint32_t NullPlatform::invalid_calls() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->invalid;
}

uint32_t null_object_id(const Object* object)
{
    const auto* tagged = dynamic_cast<const NullTagged*>(object);
    return tagged != nullptr ? tagged->id() : 0;
}

}  // namespace gpu
