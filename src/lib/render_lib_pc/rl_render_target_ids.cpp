#include "lib/render_lib_pc/rl_render_target_ids.h"

#include <algorithm>
#include <cstring>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

rl_generic_window_context* target_ids_window_context()
{
    const rl_state_manager* const state = rl_get_state_manager();
    return state != nullptr ? static_cast<rl_generic_window_context*>(state->window_context) : nullptr;
}

// Target 76 at the back buffer's size, made when missing or of another size.
rl_render_target_record* target_ids_water(rl_generic_window_context* context)
{
    rl_generic_render_texture_manager* const manager = rl_render_texture_manager_get();
    if (manager == nullptr || context == nullptr) {
        return nullptr;
    }
    rl_render_target_record* const record = &manager->shared[RL_RENDER_TARGET_WATER];
    if (record->texture == 0 || record->width != context->width || record->height != context->height) {
        if (!rl_render_target_record_create(record, context->width, context->height, RL_TARGET_FORMAT_RGBA8, 0, 1)) {
            return nullptr;
        }
    }
    return record;
}

}  // namespace

bool rl_render_target_views(int32_t id, rl_target_views* out)
{
    *out = rl_target_views{};
    rl_generic_window_context* const context = target_ids_window_context();
    if (id == RL_RENDER_TARGET_OUTPUT || id == RL_RENDER_TARGET_OUTPUT_HDR) {
        if (context == nullptr || context->back_buffer == nullptr) {
            return false;
        }
        *out = {context->back_buffer, context->back_buffer_view, rl_window_context_depth_view(context), context->width,
                context->height};
        return true;
    }
    const rl_render_target_record* const record =
        id == RL_RENDER_TARGET_WATER ? target_ids_water(context)
                                     : rl_render_target_get(rl_render_texture_manager_get(), id, context);
    const rl_texture_record* const texture =
        record != nullptr && record->texture != 0 ? rl_texture_from_handle(record->texture) : nullptr;
    if (texture == nullptr || texture->texture == nullptr) {
        return false;
    }
    *out = {texture->texture, rl_texture_get_rtv(record->texture), rl_texture_get_dsv(record->texture), record->width,
            record->height};
    return true;
}

gpu::DepthStencilView* rl_render_target_depth_view(int32_t id)
{
    if (id < 0) {
        const rl_generic_window_context* const context = target_ids_window_context();
        return context != nullptr ? rl_window_context_depth_view(context) : nullptr;
    }
    rl_target_views views;
    return rl_render_target_views(id, &views) ? views.depth : nullptr;
}

bool rl_render_target_read_pixels(int32_t id, uint8_t* data, uint32_t* count)
{
    rl_target_views views;
    gpu::Device* const device = rl_get_device();
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (!rl_render_target_views(id, &views) || device == nullptr || context == nullptr) {
        *count = 0;
        return false;
    }
    gpu::Texture2D* const texture = static_cast<gpu::Texture2D*>(views.texture);
    gpu::Texture2DDesc desc = {};
    texture->GetDesc(&desc);
    gpu::Texture2DDesc staging_desc = {};
    rl_read_back_texture_desc(&staging_desc, desc.width, desc.height, desc.format);
    gpu::Texture2D* staging = nullptr;
    if (device->CreateTexture2D(&staging_desc, nullptr, &staging) != gpu::S_OK || staging == nullptr) {
        *count = 0;
        return false;
    }
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, texture, 0, nullptr);
    gpu::MappedSubresource mapped = {};
    uint32_t written = 0;
    const bool mapped_ok = context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &mapped) == gpu::S_OK;
    if (mapped_ok) {
        const uint32_t row = desc.width * 4;
        for (uint32_t y = 0; y < desc.height && written < *count; ++y) {
            const uint32_t n = std::min(row, *count - written);
            std::memcpy(data + written, static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.row_pitch, n);
            written += n;
        }
        context->Unmap(staging, 0);
    }
    staging->Release();
    *count = written;
    return mapped_ok;
}

void rl_render_target_ids_release()
{
    if (rl_generic_render_texture_manager* const manager = rl_render_texture_manager_get()) {
        rl_render_target_record_release(&manager->shared[RL_RENDER_TARGET_WATER]);
    }
}
