// The DeviceContext calls both backends answer alike: the per-stage binding
// calls come in one form with the stage as a number, and UpdateSubresource is
// UpdateSubresource1 without copy flags. The backend (the class deriving from
// this one) provides
//   set_shader_resources(stage, start, count, views)
//   set_samplers(stage, start, count, samplers)
//   set_constant_buffers(stage, start, count, buffers, first, num)
// and every other call of the interface.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_object.h"

namespace gpu {

template <class Backend>
class ContextBase : public RefCounted<DeviceContext> {
public:
    void VSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) override
    {
        backend().set_shader_resources(stage_vs, start, count, views);
    }
    void PSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) override
    {
        backend().set_shader_resources(stage_ps, start, count, views);
    }
    void CSSetShaderResources(uint32_t start, uint32_t count, ShaderResourceView* const* views) override
    {
        backend().set_shader_resources(stage_cs, start, count, views);
    }
    void VSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) override
    {
        backend().set_samplers(stage_vs, start, count, samplers);
    }
    void PSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) override
    {
        backend().set_samplers(stage_ps, start, count, samplers);
    }
    void CSSetSamplers(uint32_t start, uint32_t count, SamplerState* const* samplers) override
    {
        backend().set_samplers(stage_cs, start, count, samplers);
    }
    void VSSetConstantBuffers1(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* first,
                               const uint32_t* num) override
    {
        backend().set_constant_buffers(stage_vs, start, count, buffers, first, num);
    }
    void PSSetConstantBuffers1(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* first,
                               const uint32_t* num) override
    {
        backend().set_constant_buffers(stage_ps, start, count, buffers, first, num);
    }
    void CSSetConstantBuffers1(uint32_t start, uint32_t count, Buffer* const* buffers, const uint32_t* first,
                               const uint32_t* num) override
    {
        backend().set_constant_buffers(stage_cs, start, count, buffers, first, num);
    }

    void UpdateSubresource(Resource* resource, uint32_t sub, const Box* box, const void* data, uint32_t row_pitch,
                           uint32_t depth_pitch) override
    {
        UpdateSubresource1(resource, sub, box, data, row_pitch, depth_pitch, 0);
    }

protected:
    // The stages that take bindings; geometry shaders take none.
    enum : uint32_t { stage_vs = 0, stage_ps = 1, stage_cs = 2, stage_count = 3 };

private:
    Backend& backend() { return static_cast<Backend&>(*this); }
};

}  // namespace gpu
