#include "lib/render_lib_pc/rl_device_resources.h"

#include <algorithm>
#include <cstring>

#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

bool create_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data, bool dynamic, uint32_t bind)
{
    *out = nullptr;
    gpu::Device* const device = rl_get_device();
    if (device == nullptr) {
        return false;
    }
    gpu::BufferDesc desc{};
    desc.byte_width = byte_size;
    if (dynamic) {
        desc.usage = gpu::D3D11_USAGE_DYNAMIC;
        desc.bind_flags = bind;
        desc.cpu_access_flags = gpu::D3D11_CPU_ACCESS_WRITE;
    } else {
        desc.usage = gpu::D3D11_USAGE_IMMUTABLE;
        desc.bind_flags = bind | gpu::D3D11_BIND_SHADER_RESOURCE;
        desc.misc_flags = gpu::D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS;
    }
    const gpu::SubresourceData initial{data, 0, 0};
    return gpu::SUCCEEDED(device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, out));
}

}  // namespace

void rl_upload_texture_desc(gpu::Texture2DDesc* desc, uint32_t width, uint32_t height, uint32_t mip_count)
{
    *desc = {};
    desc->width = width;
    desc->height = height;
    desc->mip_levels = mip_count;
    desc->array_size = 1;
    desc->sample_count = 1;
    desc->usage = gpu::D3D11_USAGE_STAGING;
    desc->cpu_access_flags = gpu::D3D11_CPU_ACCESS_WRITE;
}

void rl_read_back_texture_desc(gpu::Texture2DDesc* desc, uint32_t width, uint32_t height, uint32_t format)
{
    rl_upload_texture_desc(desc, width, height, 1);
    desc->format = format;
    desc->cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
}

uint32_t rl_subresource_index(uint32_t mip, uint32_t slice, uint32_t mip_count)
{
    return mip + slice * mip_count;
}

void rl_subresource_data(gpu::SubresourceData* record, const void* bytes, uint32_t row_pitch, uint32_t slice_pitch)
{
    *record = {bytes, row_pitch, slice_pitch};
}

gpu::Buffer* rl_create_constant_buffer(uint32_t byte_size)
{
    gpu::Buffer* buffer = nullptr;
    return create_buffer(&buffer, byte_size, nullptr, true, gpu::D3D11_BIND_CONSTANT_BUFFER) ? buffer : nullptr;
}

bool rl_create_vertex_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data, bool dynamic)
{
    return create_buffer(out, byte_size, data, dynamic, gpu::D3D11_BIND_VERTEX_BUFFER);
}

bool rl_create_index_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data, bool dynamic)
{
    return create_buffer(out, byte_size, data, dynamic, gpu::D3D11_BIND_INDEX_BUFFER);
}

gpu::HRESULT rl_create_immutable_vertex_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data)
{
    *out = nullptr;
    gpu::Device* const device = rl_get_device();
    if (device == nullptr) {
        return gpu::E_FAIL;
    }
    const gpu::BufferDesc desc{byte_size, gpu::D3D11_USAGE_IMMUTABLE, gpu::D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const gpu::SubresourceData initial{data, 0, 0};
    return device->CreateBuffer(&desc, data != nullptr ? &initial : nullptr, out);
}

void rl_copy_input_elements(rl_input_elements* out, uint32_t count, const gpu::InputElementDesc* elements)
{
    out->count = std::min(count, gpu::max_input_elements);
    std::memcpy(out->elements, elements, out->count * sizeof(gpu::InputElementDesc));
}
