#include "lib/render_lib_pc/rl_texture_record.h"

#include <cassert>

#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib_pc/rl_record_pool.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_resource_pools.h"
#include "platform/os/os.h"

namespace {

os_critical_section g_texture_lock;
rl_record_pool<rl_texture_record> g_textures;

bool depth_format(uint32_t engine_format)
{
    return engine_format >= 2 && engine_format <= 4;
}

// A cached view: the one published, else a new one published with a
// compare-exchange; the loser of a race gives its own back.
template <class View, class Make>
View* cached(std::atomic<View*>& slot, Make make)
{
    View* const present = slot.load(std::memory_order_acquire);
    if (present != nullptr) {
        return present;
    }
    View* const made = make();
    if (made == nullptr) {
        return nullptr;
    }
    View* expected = nullptr;
    if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        return made;
    }
    made->Release();
    return expected;
}

template <class View>
void release_view(std::atomic<View*>& slot)
{
    if (View* const view = slot.exchange(nullptr)) {
        view->Release();
    }
}

template <class View, size_t n>
void release_views(std::atomic<View*> (&slots)[n])
{
    for (std::atomic<View*>& slot : slots) {
        release_view(slot);
    }
}

void texture_release_record(rl_texture_record& r)
{
    release_view(r.srv);
    release_view(r.second_srv);
    release_views(r.mip_srv);
    release_views(r.slice_srv);
    release_view(r.rtv);
    release_views(r.mip_rtv);
    release_views(r.slice_rtv);
    release_view(r.dsv);
    release_view(r.readonly_dsv);
    release_views(r.slice_dsv);
    release_view(r.uav);
    release_views(r.mip_uav);
    com_release(&r.texture);
    com_release(&r.cpu_copy);
    r.self = nullptr;
}

// The record of a handle with a texture to view.
rl_texture_record* viewable(uint32_t handle)
{
    rl_texture_record* const r = rl_texture_from_handle(handle);
    return r != nullptr && r->texture != nullptr ? r : nullptr;
}

// The same, for a kind of view the texture was made to bind as: a colour
// texture has no depth-stencil view and a depth texture no render-target view,
// and asking the device for one on every bind would only fail again.
rl_texture_record* viewable_as(uint32_t handle, uint32_t bind)
{
    rl_texture_record* const r = viewable(handle);
    return r != nullptr && (r->desc.bind_flags & bind) != 0 ? r : nullptr;
}

// One slice of an array or cube, seen as a plain array slice.
rl_texture_desc slice_desc(const rl_texture_desc& desc)
{
    rl_texture_desc d = desc;
    d.misc_flags &= ~RL_TEXTURE_MISC_CUBE;
    return d;
}

}  // namespace

uint32_t rl_engine_texture_format(uint32_t engine_format)
{
    using namespace gpu;
    switch (engine_format) {
        case 1:
        case 17:
            return DXGI_FORMAT_R11G11B10_FLOAT;
        case 2:
            return DXGI_FORMAT_D16_UNORM;
        case 3:
            return DXGI_FORMAT_D32_FLOAT;
        case 4:
            return DXGI_FORMAT_D24_UNORM_S8_UINT;
        case 5:
            return DXGI_FORMAT_R8_UNORM;
        case 6:
            return DXGI_FORMAT_R8G8_UNORM;
        case 8:
            return DXGI_FORMAT_R16_UNORM;
        case 9:
            return DXGI_FORMAT_R16_FLOAT;
        case 10:
            return DXGI_FORMAT_R16G16_UNORM;
        case 11:
            return DXGI_FORMAT_R16G16_FLOAT;
        case 12:
            return DXGI_FORMAT_R16G16B16A16_FLOAT;
        case 13:
            return DXGI_FORMAT_R32_UINT;
        case 14:
            return DXGI_FORMAT_R32_FLOAT;
        case 15:
            return DXGI_FORMAT_R32G32_FLOAT;
        case 16:
            return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case 18:
            return DXGI_FORMAT_R10G10B10A2_UNORM;
        default:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
    }
}

uint32_t rl_texture_create(uint32_t width, uint32_t height, uint32_t engine_format, uint32_t flags, uint32_t mip_count,
                           const gpu::SubresourceData* initial, uint32_t array_size, void* user_pointer,
                           int32_t user_value)
{
    os_critical_section_scope lock(g_texture_lock);
    uint32_t handle = RL_NULL_HANDLE;
    rl_texture_record* const r = g_textures.take(&handle);
    if (r == nullptr) {
        return RL_NULL_HANDLE;
    }
    rl_texture_desc& d = r->desc;
    d.width = width;
    d.height = height;
    d.depth = 1;
    d.format = rl_engine_texture_format(engine_format);
    d.mip_levels = mip_count;
    d.array_size = (flags & RL_TEXTURE_CUBE) != 0 ? 6 : (array_size != 0 ? array_size : 1);
    d.bind_flags = (depth_format(engine_format) ? RL_TEXTURE_BIND_DEPTH_STENCIL : RL_TEXTURE_BIND_RENDER_TARGET) |
                   ((flags & RL_TEXTURE_UAV) != 0 ? RL_TEXTURE_BIND_UNORDERED_ACCESS : 0) |
                   RL_TEXTURE_BIND_SHADER_RESOURCE |
                   ((flags & RL_TEXTURE_CPU_COPY) != 0 ? RL_TEXTURE_BIND_CPU_COPY : 0);
    d.misc_flags = ((flags & RL_TEXTURE_TYPELESS_DEPTH) != 0 ? RL_TEXTURE_MISC_TYPELESS_DEPTH : 0) |
                   (mip_count > 1 ? RL_TEXTURE_MISC_GENERATE_MIPS : 0) |
                   ((flags & RL_TEXTURE_CUBE) != 0 ? RL_TEXTURE_MISC_CUBE : 0) |
                   ((flags & RL_TEXTURE_ENGINE_FLAG) != 0 ? RL_TEXTURE_MISC_ENGINE : 0);
    d.user_value = 0;
    r->user_value = user_value;
    r->user_pointer = user_pointer;
    r->self = r;

    // The resource: default usage; typeless depth only with flag 0x10 (the
    // views keep the depth format).
    rl_texture_desc resource = d;
    resource.bind_flags &= ~RL_TEXTURE_BIND_CPU_COPY;
    gpu::Texture2DDesc td;
    rl_texture_desc_to_2d(resource, &td);
    if ((flags & RL_TEXTURE_TYPELESS_DEPTH) == 0) {
        td.format = d.format;
    }
    gpu::Device* const device = rl_resource_manager_device();
    if (device == nullptr) {
        return handle;
    }
    gpu::Texture2D* texture = nullptr;
    device->CreateTexture2D(&td, initial, &texture);
    r->texture = texture;
    if ((flags & RL_TEXTURE_CPU_COPY) != 0) {
        gpu::Texture2DDesc copy = td;
        copy.usage = gpu::D3D11_USAGE_STAGING;
        copy.bind_flags = 0;
        copy.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ | gpu::D3D11_CPU_ACCESS_WRITE;
        copy.misc_flags &= gpu::D3D11_RESOURCE_MISC_TEXTURECUBE;
        gpu::Texture2D* staging = nullptr;
        device->CreateTexture2D(&copy, nullptr, &staging);
        r->cpu_copy = staging;
    }
    return handle;
}

void rl_texture_release(uint32_t handle)
{
    os_critical_section_scope lock(g_texture_lock);
    if (g_textures.taken(handle)) {
        texture_release_record(*g_textures.resolve(handle));
        g_textures.give_back(handle);
    }
}

rl_texture_record* rl_texture_from_handle(uint32_t handle)
{
    rl_texture_record* const r = g_textures.resolve(handle);
    assert((r == nullptr || r->self == r) && "a released texture handle");
    return r;
}

uint32_t rl_textures_in_use()
{
    os_critical_section_scope lock(g_texture_lock);
    return g_textures.used();
}

gpu::ShaderResourceView* rl_texture_get_srv(uint32_t handle)
{
    rl_texture_record* const r = viewable(handle);
    return r == nullptr ? nullptr : cached(r->srv, [r] { return rl_create_full_srv(r->texture, r->desc); });
}

gpu::ShaderResourceView* rl_texture_get_mip_srv(uint32_t handle, int32_t mip)
{
    rl_texture_record* const r = viewable(handle);
    if (r == nullptr || mip < 0 || mip >= RL_TEXTURE_MIP_VIEWS) {
        return nullptr;
    }
    return cached(r->mip_srv[mip], [r, mip] {
        return rl_create_srv(r->texture, r->desc, {uint32_t(mip), 1, 0, r->desc.array_size, 0});
    });
}

gpu::ShaderResourceView* rl_texture_get_slice_srv(uint32_t handle, int32_t slice)
{
    rl_texture_record* const r = viewable(handle);
    if (r == nullptr || slice < 0 || slice >= RL_TEXTURE_SLICE_VIEWS) {
        return nullptr;
    }
    return cached(r->slice_srv[slice], [r, slice] {
        return rl_create_srv(r->texture, slice_desc(r->desc), {0, r->desc.mip_levels, uint32_t(slice), 1, 0});
    });
}

gpu::RenderTargetView* rl_texture_get_rtv(uint32_t handle)
{
    rl_texture_record* const r = viewable_as(handle, RL_TEXTURE_BIND_RENDER_TARGET);
    return r == nullptr ? nullptr : cached(r->rtv, [r] {
        return rl_create_rtv(r->texture, r->desc, {0, 1, 0, r->desc.array_size, 0});
    });
}

gpu::RenderTargetView* rl_texture_get_slice_rtv(uint32_t handle, int32_t slice)
{
    rl_texture_record* const r = viewable_as(handle, RL_TEXTURE_BIND_RENDER_TARGET);
    if (r == nullptr || slice < 0 || slice >= RL_TEXTURE_SLICE_VIEWS) {
        return nullptr;
    }
    return cached(r->slice_rtv[slice], [r, slice] {
        return rl_create_rtv(r->texture, r->desc, {0, 1, uint32_t(slice), 1, 0});
    });
}

gpu::DepthStencilView* rl_texture_get_dsv(uint32_t handle)
{
    rl_texture_record* const r = viewable_as(handle, RL_TEXTURE_BIND_DEPTH_STENCIL);
    return r == nullptr ? nullptr : cached(r->dsv, [r] {
        return rl_create_dsv(r->texture, r->desc, {0, 1, 0, r->desc.array_size, 0});
    });
}

gpu::DepthStencilView* rl_texture_get_readonly_dsv(uint32_t handle)
{
    rl_texture_record* const r = viewable_as(handle, RL_TEXTURE_BIND_DEPTH_STENCIL);
    return r == nullptr ? nullptr : cached(r->readonly_dsv, [r] {
        rl_texture_desc d = r->desc;
        d.misc_flags |= RL_TEXTURE_MISC_READ_ONLY_DEPTH;
        return rl_create_dsv(r->texture, d, {0, 1, 0, d.array_size, 0});
    });
}

gpu::DepthStencilView* rl_texture_get_slice_dsv(uint32_t handle, int32_t slice)
{
    rl_texture_record* const r = viewable_as(handle, RL_TEXTURE_BIND_DEPTH_STENCIL);
    if (r == nullptr || slice < 0 || slice >= RL_TEXTURE_SLICE_VIEWS) {
        return nullptr;
    }
    return cached(r->slice_dsv[slice], [r, slice] {
        return rl_create_dsv(r->texture, r->desc, {0, 1, uint32_t(slice), 1, 0});
    });
}

gpu::UnorderedAccessView* rl_texture_get_uav(uint32_t handle)
{
    rl_texture_record* const r = viewable(handle);
    return r == nullptr ? nullptr : cached(r->uav, [r] { return rl_create_uav(r->texture, r->desc); });
}

gpu::UnorderedAccessView* rl_texture_get_mip_uav(uint32_t handle, int32_t mip)
{
    rl_texture_record* const r = viewable(handle);
    if (r == nullptr || mip < 0 || mip >= RL_TEXTURE_MIP_UAVS) {
        return nullptr;
    }
    return cached(r->mip_uav[mip], [r, mip] {
        return rl_create_uav_range(r->texture, r->desc, {uint32_t(mip), 1, 0, r->desc.array_size, 0});
    });
}

void rl_texture_generate_mips(uint32_t handle)
{
    gpu::ShaderResourceView* const view = rl_texture_get_srv(handle);
    gpu::DeviceContext* const context = rl_resource_manager_context();
    if (view != nullptr && context != nullptr) {
        context->GenerateMips(view);
    }
}

uint64_t rl_texture_pool_bytes()
{
    return rl_record_pool<rl_texture_record>::block_bytes(RL_TEXTURE_RECORDS);
}

void rl_texture_pool_init(void* block)
{
    os_critical_section_scope lock(g_texture_lock);
    g_textures.init(block, RL_TEXTURE_RECORDS);
}

void rl_texture_pool_shutdown()
{
    os_critical_section_scope lock(g_texture_lock);
    g_textures.for_each_used([](uint32_t, rl_texture_record& r) { texture_release_record(r); });
    g_textures.forget();
}
