// The Device calls both backends answer alike. Every Create call checks its
// arguments here, the same way for each backend, and hands only valid ones
// to the backend, which makes the object:
//   make_resource<Object>(shape, usage, cpu, initial bytes, out)
//   make_view(resource, core, completed desc, out)
//   make_state(desc, out)           one overload may take SamplerDesc
//   make_shader(bytes, size, shader_stage_*, out)
//   make_input_layout(elements, count, vs_bytes, vs_size, out)
//   make_query(kind, out)
// A backend may also define note_invalid_call() (run before each refusal
// with E_INVALIDARG) and set_frame_latency(frames).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_object.h"
#include "platform/gpu/gpu_resource.h"
#include "platform/gpu/gpu_shader_source.h"
#include "platform/gpu/gpu_validate.h"

namespace gpu {

// Backend: the device class deriving from this one. Core: the backend's
// resource core (a ResourceInfo); resources of other backends are refused.
template <class Backend, class Core>
class DeviceBase : public RefCounted<Device> {
public:
    DeviceBase(uint32_t level, DeviceContext* context) : level_(level), context_(context) {}
    ~DeviceBase() override { safe_release(context_); }

    HRESULT CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** out) override
    {
        return create_resource<BufferObject<Core>>(check_buffer_desc, desc, initial, out);
    }
    HRESULT CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** out) override
    {
        return create_resource<Texture2DObject<Core>>(check_texture2d_desc, desc, initial, out);
    }
    HRESULT CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** out) override
    {
        return create_resource<Texture3DObject<Core>>(check_texture3d_desc, desc, initial, out);
    }

    HRESULT CreateShaderResourceView(Resource* resource, const ViewDesc* desc, ShaderResourceView** out) override
    {
        return create_view(resource, desc, D3D11_BIND_SHADER_RESOURCE, out);
    }
    HRESULT CreateRenderTargetView(Resource* resource, const ViewDesc* desc, RenderTargetView** out) override
    {
        return create_view(resource, desc, D3D11_BIND_RENDER_TARGET, out);
    }
    HRESULT CreateDepthStencilView(Resource* resource, const ViewDesc* desc, DepthStencilView** out) override
    {
        return create_view(resource, desc, D3D11_BIND_DEPTH_STENCIL, out);
    }
    HRESULT CreateUnorderedAccessView(Resource* resource, const ViewDesc* desc, UnorderedAccessView** out) override
    {
        return create_view(resource, desc, D3D11_BIND_UNORDERED_ACCESS, out);
    }

    HRESULT CreateBlendState(const BlendDesc* desc, BlendState** out) override { return create_state(desc, out); }
    HRESULT CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** out) override
    {
        return create_state(desc, out);
    }
    HRESULT CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** out) override
    {
        return create_state(desc, out);
    }
    HRESULT CreateSamplerState(const SamplerDesc* desc, SamplerState** out) override
    {
        if (desc != nullptr && desc->max_anisotropy > 16) {
            clear_out(out);
            return invalid();
        }
        return create_state(desc, out);
    }

    HRESULT CreateVertexShader(const void* bytes, size_t size, VertexShader** out) override
    {
        return backend().make_shader(bytes, size, shader_stage_vertex, out);
    }
    HRESULT CreatePixelShader(const void* bytes, size_t size, PixelShader** out) override
    {
        return backend().make_shader(bytes, size, shader_stage_pixel, out);
    }
    HRESULT CreateGeometryShader(const void* bytes, size_t size, GeometryShader** out) override
    {
        return backend().make_shader(bytes, size, shader_stage_geometry, out);
    }
    HRESULT CreateComputeShader(const void* bytes, size_t size, ComputeShader** out) override
    {
        return backend().make_shader(bytes, size, shader_stage_compute, out);
    }

    HRESULT CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* vs_bytes, size_t vs_size,
                              InputLayout** out) override
    {
        clear_out(out);
        if (!input_elements_valid(elements, count)) {
            return invalid();
        }
        return backend().make_input_layout(elements, count, vs_bytes, vs_size, out);
    }

    HRESULT CreateQuery(QueryKind kind, Query** out) override
    {
        clear_out(out);
        if (kind != QueryKind::event && kind != QueryKind::occlusion) {
            return invalid();
        }
        return backend().make_query(kind, out);
    }

    uint32_t GetFeatureLevel() const override { return level_; }

    HRESULT SetMaximumFrameLatency(uint32_t frames) override
    {
        if (frames == 0 || frames > 16) {
            return E_INVALIDARG;
        }
        backend().set_frame_latency(frames);
        return S_OK;
    }

    void GetImmediateContext(DeviceContext** out) override
    {
        context_->AddRef();
        *out = context_;
    }

protected:
    // Defaults for the optional hooks; a backend's own versions hide them.
    void note_invalid_call() {}
    void set_frame_latency(uint32_t) {}

    HRESULT invalid()
    {
        backend().note_invalid_call();
        return E_INVALIDARG;
    }

    // Drops the device's reference to its immediate context before the
    // backend tears down what the context still needs to release its objects.
    void release_context() { safe_release(context_); }

private:
    Backend& backend() { return static_cast<Backend&>(*this); }

    // `check` is the description's check; it also gives the resource's shape.
    template <class Object, class Desc, class Interface>
    HRESULT create_resource(HRESULT (*check)(const Desc*, bool, ResourceShape*), const Desc* desc,
                            const SubresourceData* initial, Interface** out)
    {
        clear_out(out);
        ResourceShape shape{};
        std::vector<std::vector<uint8_t>> bytes;
        if (FAILED(check(desc, initial != nullptr, &shape)) || !pack_initial_data(shape, initial, &bytes)) {
            return invalid();
        }
        return backend().template make_resource<Object>(shape, desc->usage, desc->cpu_access_flags, std::move(bytes),
                                                        out);
    }

    // Views need a resource of this backend with the view kind's bind flag.
    template <class View>
    HRESULT create_view(Resource* resource, const ViewDesc* desc, uint32_t bind, View** out)
    {
        clear_out(out);
        Core* core = dynamic_cast<Core*>(resource);
        ViewDesc completed{};
        if (core == nullptr || !(core->bind & bind) || !complete_view(core->shape(), desc, bind, &completed)) {
            return invalid();
        }
        return backend().make_view(resource, *core, completed, out);
    }

    template <class Interface, class Desc>
    HRESULT create_state(const Desc* desc, Interface** out)
    {
        clear_out(out);
        if (desc == nullptr) {
            return invalid();
        }
        return backend().make_state(*desc, out);
    }

    uint32_t level_;
    DeviceContext* context_;  // one reference, held for the device's life
};

}  // namespace gpu
