#include "lib/render_lib_pc/rl_samplers.h"

#include <algorithm>

#include "lib/render_lib_pc/rl_display_settings.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

constexpr uint32_t W = gpu::D3D11_TEXTURE_ADDRESS_WRAP;
constexpr uint32_t C = gpu::D3D11_TEXTURE_ADDRESS_CLAMP;
constexpr uint32_t B = gpu::D3D11_TEXTURE_ADDRESS_BORDER;
constexpr int32_t k_regular = 14;
constexpr int32_t k_first_anisotropic = 9;

struct sampler_row {
    uint32_t filter;
    uint32_t u, v, w;
};

constexpr sampler_row k_rows[RL_SAMPLERS] = {
    {gpu::D3D11_FILTER_MIN_MAG_MIP_LINEAR, W, W, C},
    {gpu::D3D11_FILTER_ANISOTROPIC, W, W, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_LINEAR, C, C, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_POINT, C, C, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_POINT, W, W, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_POINT, B, B, C},
    {gpu::D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, W, C, C},
    {gpu::D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, W, W, C},
    {gpu::D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT, C, C, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_LINEAR, W, W, C},
    {gpu::D3D11_FILTER_ANISOTROPIC, W, W, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_LINEAR, C, C, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_POINT, C, C, C},
    {gpu::D3D11_FILTER_ANISOTROPIC, B, B, C},
    {gpu::D3D11_FILTER_MIN_MAG_MIP_LINEAR, B, B, B},
    {gpu::D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, B, B, B},
};

gpu::SamplerState* g_samplers[RL_SAMPLERS] = {};

}  // namespace

uint32_t rl_anisotropy_of_level(int32_t level)
{
    return 1u << (std::clamp(level, 1, 5) - 1);
}

void rl_sampler_desc(int32_t index, int32_t level, gpu::SamplerDesc* out)
{
    const sampler_row& row = k_rows[std::clamp(index, 0, RL_SAMPLERS - 1)];
    *out = {};
    out->filter = row.filter;
    out->address_u = row.u;
    out->address_v = row.v;
    out->address_w = row.w;
    out->mip_lod_bias = 0.0f;
    out->comparison_func = gpu::D3D11_COMPARISON_NEVER;
    out->min_lod = 0.0f;
    out->max_lod = 15.0f;
    if (index < k_regular) {
        out->max_anisotropy = index < k_first_anisotropic ? 1 : rl_anisotropy_of_level(level);
        return;
    }
    out->max_anisotropy = 0;
    if (index == RL_SAMPLERS - 1) {
        out->comparison_func = gpu::D3D11_COMPARISON_LESS_EQUAL;
        std::fill(out->border_color, out->border_color + 4, 1.0f);
    }
}

bool rl_samplers_build(int32_t level)
{
    if (g_samplers[0] != nullptr) {
        return true;
    }
    gpu::Device* const device = rl_get_device();
    if (device == nullptr) {
        return false;
    }
    bool all = true;
    for (int32_t i = 0; i < RL_SAMPLERS; ++i) {
        gpu::SamplerDesc desc;
        rl_sampler_desc(i, level, &desc);
        all = gpu::SUCCEEDED(device->CreateSamplerState(&desc, &g_samplers[i])) && all;
    }
    return all;
}

bool rl_samplers_rebuild(int32_t level)
{
    rl_samplers_release();
    return rl_samplers_build(level);
}

bool rl_samplers_build_default()
{
    return rl_samplers_build(rl_display_settings_get().aniso_level);
}

gpu::SamplerState* rl_sampler_get(int32_t index)
{
    return index >= 0 && index < RL_SAMPLERS ? g_samplers[index] : nullptr;
}

void rl_samplers_release()
{
    for (gpu::SamplerState*& sampler : g_samplers) {
        if (sampler != nullptr) {
            sampler->Release();
            sampler = nullptr;
        }
    }
}
