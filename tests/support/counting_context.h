// A device context that forwards every call to another one (the null
// device's immediate context) and counts the calls by name, so that tests
// can tell which device calls a piece of engine code issued.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

class counting_context final : public gpu::DeviceContext {
public:
    explicit counting_context(gpu::DeviceContext* inner) : inner_(inner) {}

    int count(const std::string& name) const
    {
        const auto it = calls_.find(name);
        return it == calls_.end() ? 0 : it->second;
    }
    int total() const
    {
        int sum = 0;
        for (const auto& entry : calls_) {
            sum += entry.second;
        }
        return sum;
    }
    void clear()
    {
        calls_.clear();
        order_.clear();
    }
    // Every call's name, in the order made.
    const std::vector<std::string>& calls() const { return order_; }

    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

#define SKYLINE_FORWARD(name, params, args) \
    void name params override               \
    {                                       \
        ++calls_[#name];                    \
        order_.push_back(#name);            \
        inner_->name args;                  \
    }
    SKYLINE_FORWARD(Acquire, (), ())
    SKYLINE_FORWARD(ReleaseOwnership, (), ())
    SKYLINE_FORWARD(IASetPrimitiveTopology, (uint32_t t), (t))
    SKYLINE_FORWARD(IASetInputLayout, (gpu::InputLayout * l), (l))
    SKYLINE_FORWARD(IASetVertexBuffers,
                    (uint32_t s, uint32_t c, gpu::Buffer* const* b, const uint32_t* st, const uint32_t* o),
                    (s, c, b, st, o))
    SKYLINE_FORWARD(IASetIndexBuffer, (gpu::Buffer * b, uint32_t f, uint32_t o), (b, f, o))
    SKYLINE_FORWARD(VSSetShader, (gpu::VertexShader * s), (s))
    SKYLINE_FORWARD(PSSetShader, (gpu::PixelShader * s), (s))
    SKYLINE_FORWARD(GSSetShader, (gpu::GeometryShader * s), (s))
    SKYLINE_FORWARD(CSSetShader, (gpu::ComputeShader * s), (s))
    SKYLINE_FORWARD(VSSetShaderResources, (uint32_t s, uint32_t c, gpu::ShaderResourceView* const* v), (s, c, v))
    SKYLINE_FORWARD(PSSetShaderResources, (uint32_t s, uint32_t c, gpu::ShaderResourceView* const* v), (s, c, v))
    SKYLINE_FORWARD(CSSetShaderResources, (uint32_t s, uint32_t c, gpu::ShaderResourceView* const* v), (s, c, v))
    SKYLINE_FORWARD(VSSetSamplers, (uint32_t s, uint32_t c, gpu::SamplerState* const* v), (s, c, v))
    SKYLINE_FORWARD(PSSetSamplers, (uint32_t s, uint32_t c, gpu::SamplerState* const* v), (s, c, v))
    SKYLINE_FORWARD(CSSetSamplers, (uint32_t s, uint32_t c, gpu::SamplerState* const* v), (s, c, v))
    SKYLINE_FORWARD(VSSetConstantBuffers1,
                    (uint32_t s, uint32_t c, gpu::Buffer* const* b, const uint32_t* f, const uint32_t* n),
                    (s, c, b, f, n))
    SKYLINE_FORWARD(PSSetConstantBuffers1,
                    (uint32_t s, uint32_t c, gpu::Buffer* const* b, const uint32_t* f, const uint32_t* n),
                    (s, c, b, f, n))
    SKYLINE_FORWARD(CSSetConstantBuffers1,
                    (uint32_t s, uint32_t c, gpu::Buffer* const* b, const uint32_t* f, const uint32_t* n),
                    (s, c, b, f, n))
    SKYLINE_FORWARD(CSSetUnorderedAccessViews,
                    (uint32_t s, uint32_t c, gpu::UnorderedAccessView* const* v, const uint32_t* i), (s, c, v, i))
    SKYLINE_FORWARD(OMSetRenderTargets, (uint32_t c, gpu::RenderTargetView* const* t, gpu::DepthStencilView* d),
                    (c, t, d))
    SKYLINE_FORWARD(OMSetRenderTargetsAndUnorderedAccessViews,
                    (uint32_t c, gpu::RenderTargetView* const* t, gpu::DepthStencilView* d, uint32_t us, uint32_t uc,
                     gpu::UnorderedAccessView* const* u, const uint32_t* i),
                    (c, t, d, us, uc, u, i))
    SKYLINE_FORWARD(OMSetBlendState, (gpu::BlendState * s, const float f[4], uint32_t m), (s, f, m))
    SKYLINE_FORWARD(OMSetDepthStencilState, (gpu::DepthStencilState * s, uint32_t r), (s, r))
    SKYLINE_FORWARD(RSSetState, (gpu::RasterizerState * s), (s))
    SKYLINE_FORWARD(RSSetViewports, (uint32_t c, const gpu::Viewport* v), (c, v))
    SKYLINE_FORWARD(RSSetScissorRects, (uint32_t c, const gpu::Rect* r), (c, r))
    SKYLINE_FORWARD(Draw, (uint32_t c, uint32_t s), (c, s))
    SKYLINE_FORWARD(DrawIndexed, (uint32_t c, uint32_t s, int32_t b), (c, s, b))
    SKYLINE_FORWARD(DrawIndexedInstanced, (uint32_t c, uint32_t n, uint32_t s, int32_t b, uint32_t i), (c, n, s, b, i))
    SKYLINE_FORWARD(Dispatch, (uint32_t x, uint32_t y, uint32_t z), (x, y, z))
    SKYLINE_FORWARD(ClearRenderTargetView, (gpu::RenderTargetView * v, const float c[4]), (v, c))
    SKYLINE_FORWARD(ClearDepthStencilView, (gpu::DepthStencilView * v, uint32_t f, float d, uint8_t s), (v, f, d, s))
    SKYLINE_FORWARD(ClearUnorderedAccessViewUint, (gpu::UnorderedAccessView * v, const uint32_t c[4]), (v, c))
    SKYLINE_FORWARD(ClearUnorderedAccessViewFloat, (gpu::UnorderedAccessView * v, const float c[4]), (v, c))
    SKYLINE_FORWARD(Unmap, (gpu::Resource * r, uint32_t s), (r, s))
    SKYLINE_FORWARD(UpdateSubresource,
                    (gpu::Resource * r, uint32_t s, const gpu::Box* b, const void* d, uint32_t rp, uint32_t dp),
                    (r, s, b, d, rp, dp))
    SKYLINE_FORWARD(UpdateSubresource1,
                    (gpu::Resource * r, uint32_t s, const gpu::Box* b, const void* d, uint32_t rp, uint32_t dp,
                     uint32_t f),
                    (r, s, b, d, rp, dp, f))
    SKYLINE_FORWARD(CopyResource, (gpu::Resource * d, gpu::Resource* s), (d, s))
    SKYLINE_FORWARD(CopySubresourceRegion,
                    (gpu::Resource * d, uint32_t ds, uint32_t x, uint32_t y, uint32_t z, gpu::Resource* s, uint32_t ss,
                     const gpu::Box* b),
                    (d, ds, x, y, z, s, ss, b))
    SKYLINE_FORWARD(GenerateMips, (gpu::ShaderResourceView * v), (v))
    SKYLINE_FORWARD(Begin, (gpu::Query * q), (q))
    SKYLINE_FORWARD(End, (gpu::Query * q), (q))
    SKYLINE_FORWARD(Flush, (), ())
    SKYLINE_FORWARD(ClearState, (), ())
#undef SKYLINE_FORWARD

    gpu::HRESULT Map(gpu::Resource* r, uint32_t s, uint32_t t, uint32_t f, gpu::MappedSubresource* out) override
    {
        ++calls_["Map"];
        return inner_->Map(r, s, t, f, out);
    }
    gpu::HRESULT GetData(gpu::Query* q, void* out, uint32_t size, uint32_t flags) override
    {
        ++calls_["GetData"];
        return inner_->GetData(q, out, size, flags);
    }

private:
    gpu::DeviceContext* inner_;
    std::map<std::string, int> calls_;
    std::vector<std::string> order_;
};
