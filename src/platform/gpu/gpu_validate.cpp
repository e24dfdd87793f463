#include "platform/gpu/gpu_validate.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_format.h"
#include "platform/gpu/gpu_shader_source.h"

namespace gpu {

namespace {

constexpr uint32_t max_texture_size = 16384;
constexpr uint32_t max_array_size = 2048;
constexpr uint32_t max_volume_size = 2048;

// Usage, CPU access and binds that go together.
bool usage_valid(uint32_t usage, uint32_t cpu, uint32_t bind, bool has_initial)
{
    const uint32_t gpu_written = D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL | D3D11_BIND_UNORDERED_ACCESS;
    switch (usage) {
        case D3D11_USAGE_DEFAULT:
            return cpu == 0;
        case D3D11_USAGE_IMMUTABLE:
            return has_initial && (bind & gpu_written) == 0;
        case D3D11_USAGE_DYNAMIC:
            return cpu == D3D11_CPU_ACCESS_WRITE && (bind & gpu_written) == 0;
        case D3D11_USAGE_STAGING:
            return bind == 0 && cpu != 0;
        default:
            return false;
    }
}

}  // namespace

HRESULT check_buffer_desc(const BufferDesc* desc, bool has_initial, ResourceShape* shape)
{
    if (desc == nullptr || desc->byte_width == 0 ||
        !usage_valid(desc->usage, desc->cpu_access_flags, desc->bind_flags, has_initial)) {
        return E_INVALIDARG;
    }
    if ((desc->bind_flags & D3D11_BIND_CONSTANT_BUFFER) && (desc->byte_width % 16) != 0) {
        return E_INVALIDARG;
    }
    if ((desc->misc_flags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) &&
        (desc->structure_byte_stride == 0 || desc->byte_width % desc->structure_byte_stride != 0)) {
        return E_INVALIDARG;
    }
    *shape = {ResourceDimension::buffer,  0, desc->byte_width, 1, 1, 1, 1, desc->bind_flags, desc->misc_flags,
              desc->structure_byte_stride};
    return S_OK;
}

HRESULT check_texture2d_desc(const Texture2DDesc* desc, bool has_initial, ResourceShape* shape)
{
    FormatInfo info{};
    if (desc == nullptr || !format_info(desc->format, &info) || desc->width == 0 || desc->height == 0 ||
        desc->width > max_texture_size || desc->height > max_texture_size || desc->array_size == 0 ||
        desc->array_size > max_array_size || desc->sample_count > 1 ||
        !usage_valid(desc->usage, desc->cpu_access_flags, desc->bind_flags, has_initial)) {
        return E_INVALIDARG;
    }
    const uint32_t full = full_mip_count(desc->width, desc->height, 1);
    const uint32_t mips = desc->mip_levels == 0 ? full : desc->mip_levels;
    if (mips > full || ((desc->misc_flags & D3D11_RESOURCE_MISC_TEXTURECUBE) && desc->array_size % 6 != 0)) {
        return E_INVALIDARG;
    }
    const uint32_t rt_srv = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    if ((desc->misc_flags & D3D11_RESOURCE_MISC_GENERATE_MIPS) && (desc->bind_flags & rt_srv) != rt_srv) {
        return E_INVALIDARG;
    }
    if ((desc->bind_flags & D3D11_BIND_DEPTH_STENCIL) && !info.depth) {
        return E_INVALIDARG;
    }
    *shape = {ResourceDimension::texture2d,
              desc->format,
              desc->width,
              desc->height,
              1,
              mips,
              desc->array_size,
              desc->bind_flags,
              desc->misc_flags,
              0};
    return S_OK;
}

HRESULT check_texture3d_desc(const Texture3DDesc* desc, bool has_initial, ResourceShape* shape)
{
    FormatInfo info{};
    if (desc == nullptr || !format_info(desc->format, &info) || info.depth || desc->width == 0 || desc->height == 0 ||
        desc->depth == 0 || desc->width > max_volume_size || desc->height > max_volume_size ||
        desc->depth > max_volume_size || (desc->bind_flags & D3D11_BIND_DEPTH_STENCIL) ||
        !usage_valid(desc->usage, desc->cpu_access_flags, desc->bind_flags, has_initial)) {
        return E_INVALIDARG;
    }
    const uint32_t full = full_mip_count(desc->width, desc->height, desc->depth);
    const uint32_t mips = desc->mip_levels == 0 ? full : desc->mip_levels;
    if (mips > full) {
        return E_INVALIDARG;
    }
    *shape = {ResourceDimension::texture3d,
              desc->format,
              desc->width,
              desc->height,
              desc->depth,
              mips,
              1,
              desc->bind_flags,
              desc->misc_flags,
              0};
    return S_OK;
}

bool complete_view(const ResourceShape& r, const ViewDesc* given, uint32_t bind, ViewDesc* d)
{
    if (given != nullptr) {
        *d = *given;
    } else {
        *d = {};
        d->dimension = r.dim == ResourceDimension::buffer      ? ViewDimension::buffer
                       : r.dim == ResourceDimension::texture3d ? ViewDimension::texture3d
                       : r.array_size > 1                      ? ViewDimension::texture2d_array
                                                               : ViewDimension::texture2d;
        d->array_size = r.dim == ResourceDimension::texture3d ? r.depth : r.array_size;
        if (r.dim == ResourceDimension::buffer) {
            d->num_elements = r.stride != 0 ? r.width / r.stride : r.width / 4;
        }
    }
    if (d->format == 0 && r.dim != ResourceDimension::buffer) {
        d->format = r.format;
    }
    FormatInfo info{};
    if (r.dim == ResourceDimension::buffer) {
        if (d->dimension != ViewDimension::buffer) {
            return false;
        }
        uint32_t element = r.stride;
        if (d->raw) {
            if (!(r.misc & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS)) {
                return false;
            }
            element = 4;
        } else if (d->format != 0) {
            if (!format_info(d->format, &info) || info.block_size != 1) {
                return false;
            }
            element = info.block_bytes;
        }
        if (element == 0) {
            return false;  // a typed view of an untyped buffer needs a format
        }
        const uint64_t end = (static_cast<uint64_t>(d->first_element) + d->num_elements) * element;
        return d->num_elements != 0 && end <= r.width;
    }
    if (!format_view_compatible(r.format, d->format) || !format_info(d->format, &info) || info.typeless) {
        return false;
    }
    // Depth formats are written through depth views and read through
    // colour (plane) views.
    const bool depth_view = d->format == DXGI_FORMAT_D32_FLOAT || d->format == DXGI_FORMAT_D24_UNORM_S8_UINT ||
                            d->format == DXGI_FORMAT_D16_UNORM;
    if ((bind == D3D11_BIND_DEPTH_STENCIL) != depth_view) {
        return false;
    }
    const uint32_t mip = d->most_detailed_mip;
    if (mip >= r.mips) {
        return false;
    }
    if (bind == D3D11_BIND_SHADER_RESOURCE) {
        if (d->mip_levels == 0) {
            d->mip_levels = r.mips - mip;
        }
        if (mip + d->mip_levels > r.mips) {
            return false;
        }
    } else {
        d->mip_levels = 1;
    }
    switch (d->dimension) {
        case ViewDimension::texture2d:
            d->array_size = 1;
            return r.dim == ResourceDimension::texture2d && d->first_array_slice < r.array_size;
        case ViewDimension::texture2d_array:
            if (d->array_size == 0) {
                d->array_size = r.array_size - std::min(d->first_array_slice, r.array_size);
            }
            return r.dim == ResourceDimension::texture2d && d->array_size != 0 &&
                   static_cast<uint64_t>(d->first_array_slice) + d->array_size <= r.array_size;
        case ViewDimension::texture_cube:
            d->array_size = 1;
            return bind == D3D11_BIND_SHADER_RESOURCE && r.dim == ResourceDimension::texture2d &&
                   (r.misc & D3D11_RESOURCE_MISC_TEXTURECUBE) && d->first_array_slice + 6 <= r.array_size;
        case ViewDimension::texture_cube_array:
            if (d->array_size == 0) {
                d->array_size = (r.array_size - std::min(d->first_array_slice, r.array_size)) / 6;
            }
            return bind == D3D11_BIND_SHADER_RESOURCE && r.dim == ResourceDimension::texture2d &&
                   (r.misc & D3D11_RESOURCE_MISC_TEXTURECUBE) && d->array_size != 0 &&
                   d->first_array_slice + 6ull * d->array_size <= r.array_size;
        case ViewDimension::texture3d: {
            if (r.dim != ResourceDimension::texture3d || bind == D3D11_BIND_DEPTH_STENCIL) {
                return false;
            }
            const uint32_t slices = std::max(1u, r.depth >> mip);
            if (d->array_size == 0 || bind == D3D11_BIND_SHADER_RESOURCE) {
                d->first_array_slice = bind == D3D11_BIND_SHADER_RESOURCE ? 0 : d->first_array_slice;
                d->array_size = slices - std::min(d->first_array_slice, slices);
            }
            return d->array_size != 0 && static_cast<uint64_t>(d->first_array_slice) + d->array_size <= slices;
        }
        case ViewDimension::buffer:
            return false;
    }
    return false;
}

uint32_t view_layers(const ViewDesc& d)
{
    switch (d.dimension) {
        case ViewDimension::texture_cube:
            return 6;
        case ViewDimension::texture_cube_array:
            return 6 * d.array_size;
        default:
            return d.array_size;
    }
}

bool pack_initial_data(const ResourceShape& r, const SubresourceData* initial, std::vector<std::vector<uint8_t>>* out)
{
    out->clear();
    if (initial == nullptr) {
        return true;
    }
    if (r.dim == ResourceDimension::buffer) {
        if (initial[0].sys_mem == nullptr) {
            return false;
        }
        const auto* src = static_cast<const uint8_t*>(initial[0].sys_mem);
        out->emplace_back(src, src + r.width);
        return true;
    }
    const uint32_t count = r.mips * r.array_size;
    out->resize(count);
    for (uint32_t s = 0; s < count; ++s) {
        const SubresourceLayout l = subresource_layout(r.format, r.width, r.height, r.depth, s % r.mips);
        const SubresourceData& d = initial[s];
        if (d.sys_mem == nullptr || d.sys_mem_pitch < l.row_pitch ||
            (l.depth > 1 && d.sys_mem_slice_pitch < static_cast<uint64_t>(d.sys_mem_pitch) * l.rows)) {
            out->clear();
            return false;
        }
        const auto* src = static_cast<const uint8_t*>(d.sys_mem);
        std::vector<uint8_t>& dst = (*out)[s];
        dst.resize(l.size);
        for (uint32_t z = 0; z < l.depth; ++z) {
            for (uint32_t y = 0; y < l.rows; ++y) {
                std::memcpy(
                    dst.data() + static_cast<size_t>(z) * l.depth_pitch + static_cast<size_t>(y) * l.row_pitch,
                    src + static_cast<size_t>(z) * d.sys_mem_slice_pitch + static_cast<size_t>(y) * d.sys_mem_pitch,
                    l.row_pitch);
            }
        }
    }
    return true;
}

bool input_elements_valid(const InputElementDesc* elements, uint32_t count)
{
    if ((elements == nullptr && count != 0) || count > max_input_elements) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        FormatInfo info{};
        if (elements[i].semantic_name == nullptr || elements[i].input_slot >= max_vertex_buffers ||
            !format_info(elements[i].format, &info)) {
            return false;
        }
    }
    return true;
}

bool vertex_inputs_named(const InputElementDesc* elements, uint32_t count, std::string_view source)
{
    for (const std::string& input : glsl_vertex_inputs(source)) {
        bool found = false;
        for (uint32_t i = 0; i < count && !found; ++i) {
            found = input == std::string(elements[i].semantic_name) + std::to_string(elements[i].semantic_index);
        }
        if (!found) {
            log_missing_input(input);
            return false;
        }
    }
    return true;
}

uint32_t pick_feature_level(const uint32_t* levels, uint32_t count, uint32_t highest)
{
    static constexpr uint32_t default_levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_0};
    if (levels == nullptr || count == 0) {
        levels = default_levels;
        count = 2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (levels[i] != 0 && levels[i] <= highest) {
            return levels[i];
        }
    }
    return 0;
}

bool swap_chain_desc_valid(const SwapChainDesc* desc)
{
    if (desc == nullptr) {
        return false;
    }
    const uint32_t f = desc->buffer_desc.format;
    const bool format_ok = f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
                           f == DXGI_FORMAT_R16G16B16A16_FLOAT || f == DXGI_FORMAT_B8G8R8A8_UNORM;
    return format_ok && desc->buffer_count != 0 && desc->sample_count <= 1;
}

Texture2DDesc back_buffer_desc(uint32_t width, uint32_t height, uint32_t format)
{
    Texture2DDesc d{};
    d.width = width;
    d.height = height;
    d.mip_levels = 1;
    d.array_size = 1;
    d.format = format;
    d.sample_count = 1;
    d.usage = D3D11_USAGE_DEFAULT;
    d.bind_flags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    return d;
}

HRESULT swap_chain_desc(const SwapChainDesc& desc, bool fullscreen, SwapChainDesc* out)
{
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = desc;
    out->windowed = !fullscreen;
    return S_OK;
}

}  // namespace gpu
