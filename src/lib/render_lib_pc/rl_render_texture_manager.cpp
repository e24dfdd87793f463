#include "lib/render_lib_pc/rl_render_texture_manager.h"

#include <new>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_trace.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

// The shared targets whose size follows the window; every other id is a
// per-window target for now.
bool window_pair_target(int32_t id)
{
    return id >= RL_RENDER_TEXTURE_WINDOW_FIRST && id < RL_RENDER_TEXTURE_WINDOW_FIRST + RL_RENDER_TEXTURE_WINDOW_COUNT;
}

bool shared_target(int32_t id)
{
    return id == RL_RENDER_TEXTURE_GBUFFER_DEPTH || window_pair_target(id);
}

}  // namespace

void rl_render_target_record_init(rl_render_target_record* record)
{
    *record = {};
}

bool rl_render_target_record_create(rl_render_target_record* record, int32_t width, int32_t height,
                                    uint32_t format_code, uint32_t flags, uint32_t mip_count)
{
    rl_render_target_record_release(record);
    record->texture =
        rl_texture_create(uint32_t(width), uint32_t(height), format_code, flags, mip_count, nullptr, 1, nullptr, 0);
    record->width = width;
    record->height = height;
    const rl_texture_record* const texture = rl_texture_from_handle(record->texture);
    return texture != nullptr && texture->texture != nullptr;
}

void rl_render_target_record_release(rl_render_target_record* record)
{
    if (record->texture != 0) {
        rl_texture_release(record->texture);
    }
    *record = {};
}

rl_generic_render_texture_manager::~rl_generic_render_texture_manager()
{
    rl_render_texture_manager_release_sized_targets(this);
}

void rl_generic_render_texture_manager::initialize()
{
    rl_trace_call("rl_generic_render_texture_manager::initialize");
}

rl_generic_render_texture_manager* rl_render_texture_manager_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_render_texture_manager), 8);
    return memory != nullptr ? new (memory) rl_generic_render_texture_manager() : nullptr;
}

rl_generic_render_texture_manager* rl_render_texture_manager_get()
{
    const rl_renderer* const renderer = rl_renderer::instance();
    return renderer != nullptr ? renderer->texture_manager : nullptr;
}

bool rl_render_texture_manager_create_window_targets(rl_generic_render_texture_manager* manager,
                                                     rl_generic_window_context* context)
{
    if (manager == nullptr || context == nullptr) {
        return false;
    }
    return rl_render_target_record_create(&context->targets[RL_RENDER_TEXTURE_MAIN_HDR], context->width,
                                          context->height, RL_TARGET_FORMAT_RGBA8, 0, 1);
}

void rl_render_texture_manager_release_window_targets(rl_generic_render_texture_manager*,
                                                      rl_generic_window_context* context)
{
    if (context == nullptr) {
        return;
    }
    for (int32_t id = RL_RENDER_TARGETS - 1; id >= 0; --id) {
        rl_render_target_record_release(&context->targets[id]);
    }
}

void rl_render_texture_manager_release_sized_targets(rl_generic_render_texture_manager* manager)
{
    if (manager != nullptr) {
        rl_render_target_record_release(&manager->shared[RL_RENDER_TEXTURE_GBUFFER_DEPTH]);
        for (int32_t i = 0; i < RL_RENDER_TEXTURE_WINDOW_COUNT; ++i) {
            rl_render_target_record_release(&manager->shared[RL_RENDER_TEXTURE_WINDOW_FIRST + i]);
            rl_render_target_record_release(&manager->window_pairs[i]);
        }
    }
}

bool rl_render_texture_manager_recreate_sized_targets(rl_generic_render_texture_manager* manager)
{
    const rl_state_manager* const state = rl_get_state_manager();
    const rl_window_context* const context = state != nullptr ? state->window_context : nullptr;
    if (manager == nullptr || context == nullptr) {
        return false;
    }
    bool made =
        rl_render_target_record_create(&manager->shared[RL_RENDER_TEXTURE_GBUFFER_DEPTH], context->width,
                                       context->height, RL_TARGET_FORMAT_DEPTH_STENCIL, RL_TEXTURE_TYPELESS_DEPTH, 1);
    for (int32_t i = 0; i < RL_RENDER_TEXTURE_WINDOW_COUNT && made; ++i) {
        made = rl_render_target_record_create(&manager->shared[RL_RENDER_TEXTURE_WINDOW_FIRST + i], context->width,
                                              context->height, RL_TARGET_FORMAT_RGBA8, 0, 1) &&
               rl_render_target_record_create(&manager->window_pairs[i], context->width, context->height,
                                              RL_TARGET_FORMAT_RGBA8, 0, 1);
    }
    return made;
}

rl_render_target_record* rl_render_target_pair_get(rl_generic_render_texture_manager* manager, int32_t id)
{
    return manager != nullptr && window_pair_target(id) ? &manager->window_pairs[id - RL_RENDER_TEXTURE_WINDOW_FIRST]
                                                        : nullptr;
}

bool rl_render_target_clear(rl_generic_render_texture_manager* manager, int32_t id, const float rgba[4])
{
    const rl_render_target_record* const target = rl_render_target_get(manager, id, nullptr);
    gpu::RenderTargetView* const view =
        target != nullptr && target->texture != 0 ? rl_texture_get_rtv(target->texture) : nullptr;
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (view == nullptr || context == nullptr) {
        return false;
    }
    context->ClearRenderTargetView(view, rgba);
    return true;
}

bool rl_render_target_copy_to_pair(rl_generic_render_texture_manager* manager, int32_t id)
{
    const rl_render_target_record* const target = rl_render_target_get(manager, id, nullptr);
    const rl_render_target_record* const pair = rl_render_target_pair_get(manager, id);
    const rl_texture_record* const from = target != nullptr ? rl_texture_from_handle(target->texture) : nullptr;
    const rl_texture_record* const to = pair != nullptr ? rl_texture_from_handle(pair->texture) : nullptr;
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (from == nullptr || to == nullptr || from->texture == nullptr || to->texture == nullptr || context == nullptr) {
        return false;
    }
    context->CopyResource(to->texture, from->texture);
    return true;
}

rl_render_target_record* rl_render_target_get(rl_generic_render_texture_manager* manager, int32_t id,
                                              rl_generic_window_context* context)
{
    if (id < 0 || id >= RL_RENDER_TARGETS) {
        return nullptr;
    }
    if (shared_target(id)) {
        return manager != nullptr ? &manager->shared[id] : nullptr;
    }
    if (context == nullptr) {
        const rl_state_manager* const state = rl_get_state_manager();
        context = state != nullptr ? static_cast<rl_generic_window_context*>(state->window_context) : nullptr;
    }
    return rl_window_context_target(context, id);
}

gpu::ShaderResourceView* rl_texture_id_to_view(int32_t texture)
{
    if (texture < 0 || texture >= bmpman_used_count()) {
        return nullptr;
    }
    const peg_entry* const entry = bmpman_get_entry(texture);
    const rl_peg_texture* const peg =
        entry != nullptr ? rl_peg_texture_from_handle(rl_peg_texture_handle(entry)) : nullptr;
    return peg != nullptr ? peg->linear_view : nullptr;
}

void rl_render_texture_manager_recreate_target(int32_t)
{
    rl_trace_call("rl_render_texture_manager_recreate_target");
}
