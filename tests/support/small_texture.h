// A 4 x 4 RGBA8 texture of the renderer's device with the given bind
// flags, for tests that bind or clear a small target; null when refused.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

inline gpu::Texture2D* make_small_texture(gpu::Device* device, uint32_t bind_flags)
{
    gpu::Texture2DDesc desc = {};
    desc.width = desc.height = 4;
    desc.mip_levels = desc.array_size = 1;
    desc.format = gpu::DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.sample_count = 1;
    desc.usage = gpu::D3D11_USAGE_DEFAULT;
    desc.bind_flags = bind_flags;
    gpu::Texture2D* texture = nullptr;
    return device->CreateTexture2D(&desc, nullptr, &texture) == gpu::S_OK ? texture : nullptr;
}
