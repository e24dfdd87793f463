#include "lib/render_lib_pc/rl_gpu_texture.h"

#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

constexpr rl_view_range k_top_mip = {0, 1, 0, 1, 0};

uint32_t device_binds(uint32_t bind)
{
    uint32_t out = 0;
    out |= (bind & RL_TEXTURE_BIND_RENDER_TARGET) != 0 ? gpu::D3D11_BIND_RENDER_TARGET : 0;
    out |= (bind & RL_TEXTURE_BIND_SHADER_RESOURCE) != 0 ? gpu::D3D11_BIND_SHADER_RESOURCE : 0;
    out |= (bind & RL_TEXTURE_BIND_UNORDERED_ACCESS) != 0 ? gpu::D3D11_BIND_UNORDERED_ACCESS : 0;
    out |= (bind & RL_TEXTURE_BIND_DEPTH_STENCIL) != 0 ? gpu::D3D11_BIND_DEPTH_STENCIL : 0;
    return out;
}

bool depth_bound(const rl_texture_desc& desc)
{
    return (desc.bind_flags & RL_TEXTURE_BIND_DEPTH_STENCIL) != 0;
}

// The typeless resource format of a depth format (others unchanged).
uint32_t typeless_depth(uint32_t format)
{
    switch (format) {
        case gpu::DXGI_FORMAT_D32_FLOAT:
            return gpu::DXGI_FORMAT_R32_TYPELESS;
        case gpu::DXGI_FORMAT_D24_UNORM_S8_UINT:
            return gpu::DXGI_FORMAT_R24G8_TYPELESS;
        case gpu::DXGI_FORMAT_D16_UNORM:
            return gpu::DXGI_FORMAT_R16_TYPELESS;
        default:
            return format;
    }
}

// The readable plane format of a depth format (plane 1 of D24S8: stencil).
uint32_t depth_plane_format(uint32_t format, uint32_t plane)
{
    switch (format) {
        case gpu::DXGI_FORMAT_D32_FLOAT:
            return gpu::DXGI_FORMAT_R32_FLOAT;
        case gpu::DXGI_FORMAT_D24_UNORM_S8_UINT:
            return plane == 1 ? gpu::DXGI_FORMAT_X24_TYPELESS_G8_UINT : gpu::DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        case gpu::DXGI_FORMAT_D16_UNORM:
            return gpu::DXGI_FORMAT_R16_UNORM;
        default:
            return format;
    }
}

// 2D or 2D array by the description's array size, with the range's slices.
void set_planar_dimension(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out)
{
    if (desc.array_size <= 1) {
        out->dimension = gpu::ViewDimension::texture2d;
        return;
    }
    out->dimension = gpu::ViewDimension::texture2d_array;
    out->first_array_slice = range.first_slice;
    out->array_size = range.array_size;
}

template <class View>
View* make_view(gpu::HRESULT (gpu::Device::*create)(gpu::Resource*, const gpu::ViewDesc*, View**),
                gpu::Resource* texture, const gpu::ViewDesc& desc)
{
    gpu::Device* const device = rl_get_device();
    View* view = nullptr;
    if (device == nullptr || texture == nullptr || gpu::FAILED((device->*create)(texture, &desc, &view))) {
        return nullptr;
    }
    return view;
}

}  // namespace

void rl_gpu_texture_init(rl_gpu_texture* record)
{
    *record = {};
}

void rl_texture_desc_to_2d(const rl_texture_desc& desc, gpu::Texture2DDesc* out)
{
    *out = {};
    out->width = desc.width;
    out->height = desc.height;
    out->mip_levels = desc.mip_levels;
    out->array_size = desc.array_size;
    out->format = depth_bound(desc) ? typeless_depth(desc.format) : desc.format;
    out->sample_count = 1;
    out->usage = gpu::D3D11_USAGE_DEFAULT;
    if ((desc.bind_flags & RL_TEXTURE_BIND_DYNAMIC) != 0) {
        out->usage = gpu::D3D11_USAGE_DYNAMIC;
        out->cpu_access_flags = gpu::D3D11_CPU_ACCESS_WRITE;
    } else if ((desc.bind_flags & RL_TEXTURE_BIND_CPU_COPY) != 0) {
        out->usage = gpu::D3D11_USAGE_STAGING;
        out->cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ | gpu::D3D11_CPU_ACCESS_WRITE;
    }
    if ((desc.misc_flags & RL_TEXTURE_MISC_IMMUTABLE) != 0) {
        out->usage = gpu::D3D11_USAGE_IMMUTABLE;
    }
    out->bind_flags = device_binds(desc.bind_flags);
    out->misc_flags |=
        (desc.misc_flags & RL_TEXTURE_MISC_GENERATE_MIPS) != 0 ? gpu::D3D11_RESOURCE_MISC_GENERATE_MIPS : 0;
    out->misc_flags |= (desc.misc_flags & RL_TEXTURE_MISC_CUBE) != 0 ? gpu::D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
}

gpu::Texture2D* rl_create_texture_2d(const rl_texture_desc& desc, const gpu::SubresourceData* initial)
{
    gpu::Device* const device = rl_get_device();
    if ((desc.misc_flags & RL_TEXTURE_MISC_NO_2D_RESOURCE) != 0 || device == nullptr) {
        return nullptr;
    }
    gpu::Texture2DDesc d;
    rl_texture_desc_to_2d(desc, &d);
    gpu::Texture2D* texture = nullptr;
    return gpu::SUCCEEDED(device->CreateTexture2D(&d, initial, &texture)) ? texture : nullptr;
}

gpu::Resource* rl_create_texture(const rl_texture_desc& desc, const gpu::SubresourceData* initial)
{
    if (desc.depth <= 1) {
        return rl_create_texture_2d(desc, initial);
    }
    gpu::Device* const device = rl_get_device();
    if (device == nullptr) {
        return nullptr;
    }
    const gpu::Texture3DDesc d{desc.width,
                               desc.height,
                               desc.depth,
                               desc.mip_levels,
                               desc.format,
                               gpu::D3D11_USAGE_DEFAULT,
                               device_binds(desc.bind_flags),
                               0,
                               0};
    gpu::Texture3D* texture = nullptr;
    return gpu::SUCCEEDED(device->CreateTexture3D(&d, initial, &texture)) ? texture : nullptr;
}

void rl_srv_desc(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out)
{
    *out = {};
    out->format = depth_bound(desc) ? depth_plane_format(desc.format, range.plane) : desc.format;
    out->most_detailed_mip = range.mip;
    out->mip_levels = range.mip_count;
    const bool cube = (desc.misc_flags & RL_TEXTURE_MISC_CUBE) != 0;
    if (desc.depth > 1) {
        out->dimension = gpu::ViewDimension::texture3d;
    } else if (desc.array_size <= 1 || !cube) {
        set_planar_dimension(desc, range, out);
    } else if (desc.array_size == 6) {
        out->dimension = gpu::ViewDimension::texture_cube;
    } else {
        out->dimension = gpu::ViewDimension::texture_cube_array;
        out->first_array_slice = range.first_slice;
        out->array_size = range.array_size / 6;
    }
}

void rl_rtv_desc(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out)
{
    *out = {};
    out->format = desc.format;
    out->most_detailed_mip = range.mip;
    set_planar_dimension(desc, range, out);
}

void rl_dsv_desc(const rl_texture_desc& desc, const rl_view_range& range, gpu::ViewDesc* out)
{
    rl_rtv_desc(desc, range, out);
    out->read_only_depth = (desc.misc_flags & RL_TEXTURE_MISC_READ_ONLY_DEPTH) != 0;
}

void rl_uav_desc(const rl_texture_desc& desc, const rl_view_range* range, gpu::ViewDesc* out)
{
    *out = {};
    out->format = desc.format;
    out->most_detailed_mip = range != nullptr ? range->mip : 0;
    if (desc.depth > 1) {
        out->dimension = gpu::ViewDimension::texture3d;  // every depth slice
        return;
    }
    const rl_view_range whole = {out->most_detailed_mip, 1, 0, desc.array_size, 0};
    set_planar_dimension(desc, range != nullptr ? *range : whole, out);
}

gpu::ShaderResourceView* rl_create_srv(gpu::Resource* texture, const rl_texture_desc& desc, const rl_view_range& range)
{
    gpu::ViewDesc d;
    rl_srv_desc(desc, range, &d);
    return make_view(&gpu::Device::CreateShaderResourceView, texture, d);
}

gpu::ShaderResourceView* rl_create_full_srv(gpu::Resource* texture, const rl_texture_desc& desc)
{
    return rl_create_srv(texture, desc, {0, desc.mip_levels, 0, desc.array_size, 0});
}

gpu::RenderTargetView* rl_create_rtv(gpu::Resource* texture, const rl_texture_desc& desc, const rl_view_range& range)
{
    gpu::ViewDesc d;
    rl_rtv_desc(desc, range, &d);
    return make_view(&gpu::Device::CreateRenderTargetView, texture, d);
}

gpu::DepthStencilView* rl_create_dsv(gpu::Resource* texture, const rl_texture_desc& desc, const rl_view_range& range)
{
    gpu::ViewDesc d;
    rl_dsv_desc(desc, range, &d);
    return make_view(&gpu::Device::CreateDepthStencilView, texture, d);
}

gpu::UnorderedAccessView* rl_create_uav(gpu::Resource* texture, const rl_texture_desc& desc)
{
    gpu::ViewDesc d;
    rl_uav_desc(desc, nullptr, &d);
    return make_view(&gpu::Device::CreateUnorderedAccessView, texture, d);
}

gpu::UnorderedAccessView* rl_create_uav_range(gpu::Resource* texture, const rl_texture_desc& desc,
                                              const rl_view_range& range)
{
    gpu::ViewDesc d;
    rl_uav_desc(desc, &range, &d);
    return make_view(&gpu::Device::CreateUnorderedAccessView, texture, d);
}

gpu::View* rl_gpu_texture_create(rl_gpu_texture* record, const char*, const rl_texture_desc& desc,
                                 const gpu::SubresourceData* initial)
{
    rl_gpu_texture_release(record);
    record->texture = rl_create_texture(desc, initial);
    record->desc = desc;
    gpu::View* last = nullptr;
    if (record->texture == nullptr) {
        return last;
    }
    const auto keep = [&last](gpu::View* view) {
        if (view != nullptr) {
            last = view;
        }
    };
    if ((desc.bind_flags & RL_TEXTURE_BIND_RENDER_TARGET) != 0) {
        keep(record->rtv = rl_create_rtv(record->texture, desc, k_top_mip));
    }
    const bool top_mip_only = (desc.misc_flags & RL_TEXTURE_MISC_TOP_MIP_VIEWS) != 0;
    if ((desc.bind_flags & RL_TEXTURE_BIND_SHADER_RESOURCE) != 0) {
        keep(record->srv = top_mip_only ? rl_create_srv(record->texture, desc, k_top_mip)
                                        : rl_create_full_srv(record->texture, desc));
    }
    if ((desc.bind_flags & RL_TEXTURE_BIND_UNORDERED_ACCESS) != 0) {
        keep(record->uav = top_mip_only ? rl_create_uav_range(record->texture, desc, k_top_mip)
                                        : rl_create_uav(record->texture, desc));
    }
    if (!top_mip_only && (desc.bind_flags & RL_TEXTURE_BIND_DEPTH_STENCIL) != 0) {
        keep(record->dsv = rl_create_dsv(record->texture, desc, k_top_mip));
    }
    return last;
}

bool rl_gpu_texture_create_2d(rl_gpu_texture* record, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t mip_levels, bool unordered_access, const gpu::SubresourceData* initial)
{
    rl_texture_desc desc{};
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.format = format;
    desc.mip_levels = mip_levels;
    desc.array_size = 1;
    desc.bind_flags = RL_TEXTURE_BIND_RENDER_TARGET | RL_TEXTURE_BIND_SHADER_RESOURCE |
                      (unordered_access ? RL_TEXTURE_BIND_UNORDERED_ACCESS : 0);
    desc.misc_flags = RL_TEXTURE_MISC_GENERATE_MIPS | RL_TEXTURE_MISC_TOP_MIP_VIEWS;
    rl_gpu_texture_create(record, nullptr, desc, initial);
    return true;
}

void rl_gpu_texture_release(rl_gpu_texture* record)
{
    com_release(&record->srv);
    com_release(&record->uav);
    com_release(&record->rtv);
    com_release(&record->dsv);
    com_release(&record->texture);
}
