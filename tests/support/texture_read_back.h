// Reads one level of a device texture back through a staging copy of that
// level: its rows of width x bytes_per_pixel bytes, top row first; empty when
// the device refuses. Needs the immediate context (the test thread's).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gpu/gpu.h"

inline std::vector<uint8_t> texture_read_back(gpu::Device* device, gpu::DeviceContext* context, gpu::Texture2D* texture,
                                              uint32_t mip, uint32_t bytes_per_pixel)
{
    gpu::Texture2DDesc desc = {};
    texture->GetDesc(&desc);
    const uint32_t width = desc.width >> mip > 0 ? desc.width >> mip : 1;
    const uint32_t height = desc.height >> mip > 0 ? desc.height >> mip : 1;
    gpu::Texture2DDesc staging_desc = desc;
    staging_desc.width = width;
    staging_desc.height = height;
    staging_desc.mip_levels = 1;
    staging_desc.array_size = 1;
    staging_desc.usage = gpu::D3D11_USAGE_STAGING;
    staging_desc.bind_flags = 0;
    staging_desc.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
    staging_desc.misc_flags = 0;
    gpu::Texture2D* staging = nullptr;
    std::vector<uint8_t> bytes;
    if (device->CreateTexture2D(&staging_desc, nullptr, &staging) != gpu::S_OK) {
        return bytes;
    }
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, mip, nullptr);
    gpu::MappedSubresource mapped = {};
    if (context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &mapped) == gpu::S_OK) {
        const size_t row = size_t(width) * bytes_per_pixel;
        bytes.resize(row * height);
        for (uint32_t y = 0; y < height; ++y) {
            std::memcpy(bytes.data() + y * row, static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.row_pitch,
                        row);
        }
        context->Unmap(staging, 0);
    }
    staging->Release();
    return bytes;
}
