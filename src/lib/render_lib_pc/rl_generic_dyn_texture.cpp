#include "lib/render_lib_pc/rl_generic_dyn_texture.h"

#include <cstring>
#include <vector>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_static_objects.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_resource_manager.h"

namespace {

rl_live_counter g_dyn_textures;

// The textures with a pending level, applied from the last one; guarded by
// rl_dynamic_texture_lock.
rl_generic_dyn_texture* g_dyn_update_queue[RL_DYN_TEXTURE_UPDATE_QUEUE];
int32_t g_dyn_update_count = 0;

template <class T>
void dyn_release(T** object)
{
    if (*object != nullptr) {
        (*object)->Release();
        *object = nullptr;
    }
}

uint32_t dyn_level_size(uint32_t size, int32_t mip)
{
    const uint32_t level = size >> mip;
    return level > 0 ? level : 1;
}

// Copies `rows` rows of `row_bytes` between pitches.
void dyn_copy_rows(uint8_t* to, uint32_t to_pitch, const uint8_t* from, uint32_t from_pitch, uint32_t row_bytes,
                   uint32_t rows)
{
    for (uint32_t y = 0; y < rows; ++y) {
        std::memcpy(to + size_t(y) * to_pitch, from + size_t(y) * from_pitch, row_bytes);
    }
}

}  // namespace

rl_generic_dyn_texture::~rl_generic_dyn_texture()
{
    rl_dyn_texture_forget_updates(this);
    if (pending.pixels != nullptr) {
        rl_free(pending.pixels);
        pending = {};
    }
    dyn_release(&srv);
    dyn_release(&texture);
}

void rl_generic_dyn_texture::release()
{
    rl_counted_release(g_dyn_textures, this);
}

rl_generic_dyn_texture* rl_generic_dyn_texture_create()
{
    return rl_counted_create<rl_generic_dyn_texture>(g_dyn_textures, 16);
}

int32_t rl_generic_dyn_textures_live()
{
    return g_dyn_textures.live.load(std::memory_order_relaxed);
}

bool rl_generic_dyn_texture_init(rl_generic_dyn_texture* texture, int32_t width, int32_t height, int32_t mips,
                                 uint32_t format, const void* pixels)
{
    if (texture == nullptr || width <= 0 || height <= 0 || mips <= 0 || mips > 16) {
        return false;
    }
    // "Unnamed rl_generic_dyn_texture": the device layer keeps no names.
    rl_texture_desc desc{};
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.depth = 1;
    desc.format = format;
    desc.mip_levels = uint32_t(mips);
    desc.array_size = 1;
    desc.bind_flags = RL_TEXTURE_BIND_SHADER_RESOURCE;
    std::vector<gpu::SubresourceData> levels;
    if (pixels != nullptr) {
        const auto* at = static_cast<const uint8_t*>(pixels);
        for (int32_t mip = 0; mip < mips; ++mip) {
            const uint32_t row = rl_format_row_bytes(format, dyn_level_size(desc.width, mip));
            const uint32_t slice = row * dyn_level_size(desc.height, mip);
            gpu::SubresourceData level{};
            rl_subresource_data(&level, at, row, slice);
            levels.push_back(level);
            at += slice;
        }
    }
    dyn_release(&texture->srv);
    dyn_release(&texture->texture);
    texture->texture = rl_create_texture_2d(desc, levels.empty() ? nullptr : levels.data());
    texture->desc = desc;
    if (texture->texture == nullptr) {
        return false;
    }
    texture->srv = rl_create_full_srv(texture->texture, desc);
    return texture->srv != nullptr;
}

bool rl_dyn_texture_queue_update(rl_generic_dyn_texture* texture, const void* pixels, int32_t mip, int32_t width,
                                 int32_t height)
{
    if (texture == nullptr || pixels == nullptr || mip < 0 || uint32_t(mip) >= texture->desc.mip_levels || width <= 0 ||
        height <= 0) {
        return false;
    }
    // The level is written whole at (0, 0): any other size would copy out of
    // its bounds, and the rows are width x 4 bytes.
    if (uint32_t(width) != dyn_level_size(texture->desc.width, mip) ||
        uint32_t(height) != dyn_level_size(texture->desc.height, mip) ||
        rl_format_row_bytes(texture->desc.format, uint32_t(width)) != uint32_t(width) * 4) {
        return false;
    }
    os_critical_section_scope lock(rl_dynamic_texture_lock);
    for (int32_t i = 0; i < g_dyn_update_count; ++i) {
        if (g_dyn_update_queue[i] == texture) {
            return false;
        }
    }
    if (g_dyn_update_count >= RL_DYN_TEXTURE_UPDATE_QUEUE) {
        return false;
    }
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    auto* const copy = static_cast<uint8_t*>(rl_alloc_aligned(bytes, 16));
    if (copy == nullptr) {
        return false;
    }
    std::memcpy(copy, pixels, size_t(bytes));
    if (texture->pending.pixels != nullptr) {
        rl_free(texture->pending.pixels);
    }
    texture->pending = {copy, mip, width, height};
    g_dyn_update_queue[g_dyn_update_count++] = texture;
    return true;
}

void rl_generic_dyn_texture::apply_update(gpu::DeviceContext* context)
{
    if (pending.pixels == nullptr || texture == nullptr) {
        return;
    }
    const rl_dyn_texture_pending update = pending;
    pending = {};
    gpu::Device* const device = rl_resource_manager_device();
    gpu::Texture2DDesc staging_desc{};
    rl_upload_texture_desc(&staging_desc, uint32_t(update.width), uint32_t(update.height), 1);
    staging_desc.format = desc.format;
    gpu::Texture2D* staging = nullptr;
    if (device != nullptr && context != nullptr &&
        gpu::SUCCEEDED(device->CreateTexture2D(&staging_desc, nullptr, &staging)) && staging != nullptr) {
        gpu::MappedSubresource mapped{};
        if (gpu::SUCCEEDED(context->Map(staging, 0, gpu::D3D11_MAP_WRITE, 0, &mapped))) {
            const uint32_t row_bytes = uint32_t(update.width) * 4;
            dyn_copy_rows(static_cast<uint8_t*>(mapped.data), mapped.row_pitch, update.pixels, row_bytes, row_bytes,
                          uint32_t(update.height));
            context->Unmap(staging, 0);
            context->CopySubresourceRegion(texture, rl_subresource_index(uint32_t(update.mip), 0, desc.mip_levels), 0,
                                           0, 0, staging, 0, nullptr);
        }
        staging->Release();
    }
    rl_free(update.pixels);
    // The new view covers every level, as the one made at creation.
    dyn_release(&srv);
    srv = rl_create_full_srv(texture, desc);
}

void rl_dyn_texture_apply_updates()
{
    gpu::DeviceContext* const context = rl_state_manager_device_context(rl_get_state_manager());
    os_critical_section_scope lock(rl_dynamic_texture_lock);
    while (g_dyn_update_count > 0) {
        rl_generic_dyn_texture* const texture = g_dyn_update_queue[--g_dyn_update_count];
        texture->apply_update(context);
    }
}

void rl_dyn_texture_forget_updates(rl_generic_dyn_texture* texture)
{
    os_critical_section_scope lock(rl_dynamic_texture_lock);
    for (int32_t i = 0; i < g_dyn_update_count; ++i) {
        if (g_dyn_update_queue[i] == texture) {
            g_dyn_update_queue[i] = g_dyn_update_queue[--g_dyn_update_count];
            return;
        }
    }
}

int32_t rl_dyn_texture_queued_updates()
{
    os_critical_section_scope lock(rl_dynamic_texture_lock);
    return g_dyn_update_count;
}

// ---- cached textures ----

rl_generic_cached_dyn_texture::~rl_generic_cached_dyn_texture()
{
    rl_gpu_texture_release(&record);
}

void rl_generic_cached_dyn_texture::create()
{
    if (rl_resource_manager_device() == nullptr) {
        return;
    }
    static constexpr uint32_t k_formats[] = {gpu::DXGI_FORMAT_R8G8B8A8_UNORM, gpu::DXGI_FORMAT_R8_UNORM,
                                             gpu::DXGI_FORMAT_A8_UNORM};
    if (kind < RL_CACHED_DYN_RGBA8 || kind > RL_CACHED_DYN_A8 || width <= 0 || height <= 0) {
        return;
    }
    rl_texture_desc desc{};
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.depth = 1;
    desc.format = k_formats[kind];
    desc.mip_levels = 1;
    desc.array_size = 1;
    desc.bind_flags = RL_TEXTURE_BIND_SHADER_RESOURCE | RL_TEXTURE_BIND_DYNAMIC;
    rl_gpu_texture_create(&record, "Unnamed dynamic texture", desc, nullptr);
}

void rl_generic_cached_dyn_texture::update(const void* pixels, int32_t source_pitch)
{
    if (pixels == nullptr || record.texture == nullptr || kind < RL_CACHED_DYN_RGBA8 || kind > RL_CACHED_DYN_A8) {
        return;
    }
    gpu::DeviceContext* const context = rl_state_manager_device_context(rl_get_state_manager());
    if (context == nullptr) {
        return;
    }
    const uint32_t row_bytes = uint32_t(width) * (kind == RL_CACHED_DYN_RGBA8 ? 4u : 1u);
    const uint32_t pitch = source_pitch == -1 ? row_bytes : uint32_t(source_pitch);
    gpu::MappedSubresource mapped{};
    if (gpu::FAILED(context->Map(record.texture, 0, gpu::D3D11_MAP_WRITE_DISCARD, 0, &mapped))) {
        return;
    }
    dyn_copy_rows(static_cast<uint8_t*>(mapped.data), mapped.row_pitch, static_cast<const uint8_t*>(pixels), pitch,
                  row_bytes, uint32_t(height));
    context->Unmap(record.texture, 0);
}

rl_generic_cached_dyn_texture* rl_generic_cached_dyn_texture_alloc()
{
    return rl_factory_create<rl_generic_cached_dyn_texture>(rl_generic_cached_dyn_texture::registration());
}

void rl_cached_dyn_texture_configure(rl_cached_dyn_texture* texture, int32_t width, int32_t height, int32_t kind,
                                     bool create_now)
{
    texture->width = width;
    texture->height = height;
    texture->kind = kind;
    texture->create_flag = create_now ? 1 : 0;
    if (create_now) {
        texture->create();
    }
}
