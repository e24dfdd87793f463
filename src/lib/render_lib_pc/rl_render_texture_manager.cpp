#include "lib/render_lib_pc/rl_render_texture_manager.h"

#include <new>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_dyn_texture.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

// The shared targets: their format, flags and whether their size follows
// the window (else a fixed square side). Every other id is a per-window
// target for now. The window-sized colour targets 73-75 also have a paired
// texture of their size that a copy fills (the game clears them after a
// display-mode change).
struct rl_shared_target_desc {
    int32_t id;
    uint32_t format;
    uint32_t flags;
    int32_t side;  // 0: the window's size
};

constexpr rl_shared_target_desc k_shared_targets[] = {
    {RL_RENDER_TEXTURE_GBUFFER_DEPTH, RL_TARGET_FORMAT_DEPTH_STENCIL, RL_TEXTURE_TYPELESS_DEPTH, 0},
    {RL_RENDER_TEXTURE_LATE_COLOR, RL_TARGET_FORMAT_RGBA8, 0, 0},
    {RL_RENDER_TEXTURE_LATE_DEPTH, RL_TARGET_FORMAT_DEPTH_STENCIL, RL_TEXTURE_TYPELESS_DEPTH, 0},
    {RL_RENDER_TEXTURE_CAPTURE, RL_TARGET_FORMAT_RGBA8, 0, 0},
    {RL_RENDER_TEXTURE_WINDOW_FIRST, RL_TARGET_FORMAT_RGBA8, 0, 0},
    {RL_RENDER_TEXTURE_WINDOW_FIRST + 1, RL_TARGET_FORMAT_RGBA8, 0, 0},
    {RL_RENDER_TEXTURE_WINDOW_FIRST + 2, RL_TARGET_FORMAT_RGBA8, 0, 0},
    {RL_RENDER_TEXTURE_REFLECTION_CUBE, RL_TARGET_FORMAT_RGBA8, RL_TEXTURE_CUBE,
     RL_RENDER_TEXTURE_REFLECTION_CUBE_SIZE},
};

bool window_pair_target(int32_t id)
{
    return id >= RL_RENDER_TEXTURE_WINDOW_FIRST && id < RL_RENDER_TEXTURE_WINDOW_FIRST + RL_RENDER_TEXTURE_WINDOW_COUNT;
}

const rl_shared_target_desc* shared_target(int32_t id)
{
    for (const rl_shared_target_desc& desc : k_shared_targets) {
        if (desc.id == id) {
            return &desc;
        }
    }
    return nullptr;
}

// The size of the window a shared target follows: the thread's window
// context's.
bool window_size(int32_t* width, int32_t* height)
{
    const rl_state_manager* const state = rl_get_state_manager();
    const rl_window_context* const context = state != nullptr ? state->window_context : nullptr;
    if (context == nullptr) {
        return false;
    }
    *width = context->width;
    *height = context->height;
    return true;
}

// Makes a shared target at its size: the window's or its fixed side.
bool make_shared_target(rl_generic_render_texture_manager* manager, const rl_shared_target_desc& desc)
{
    int32_t width = desc.side;
    int32_t height = desc.side;
    if (desc.side == 0 && !window_size(&width, &height)) {
        return false;
    }
    return rl_render_target_record_create(&manager->shared[desc.id], width, height, desc.format, desc.flags, 1);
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
    rl_render_texture_manager_release_shared_targets(this);
}

void rl_render_texture_manager_release_shared_targets(rl_generic_render_texture_manager* manager)
{
    if (manager == nullptr) {
        return;
    }
    for (const rl_shared_target_desc& desc : k_shared_targets) {
        rl_render_target_record_release(&manager->shared[desc.id]);
    }
    for (rl_render_target_record& pair : manager->window_pairs) {
        rl_render_target_record_release(&pair);
    }
}

void rl_generic_render_texture_manager::initialize()
{
    call_trace_append("rl_generic_render_texture_manager::initialize");
}

rl_generic_render_texture_manager* rl_render_texture_manager_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_render_texture_manager), 8);
    return memory != nullptr ? new (memory) rl_generic_render_texture_manager() : nullptr;
}

rl_generic_render_texture_manager* rl_render_texture_manager_get()
{
    const rl_renderer* const renderer = rl_renderer::instance();
    // The renderer's manager is always the platform's.
    return renderer != nullptr ? static_cast<rl_generic_render_texture_manager*>(renderer->texture_manager) : nullptr;
}

rl_render_target_record* rl_generic_render_texture_manager::target(int32_t id)
{
    return rl_render_target_get(this, id, nullptr);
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
    if (manager == nullptr) {
        return;
    }
    for (const rl_shared_target_desc& desc : k_shared_targets) {
        if (desc.side == 0) {
            rl_render_target_record_release(&manager->shared[desc.id]);
        }
    }
    for (rl_render_target_record& pair : manager->window_pairs) {
        rl_render_target_record_release(&pair);
    }
}

bool rl_render_texture_manager_recreate_sized_targets(rl_generic_render_texture_manager* manager)
{
    if (manager == nullptr) {
        return false;
    }
    bool made = true;
    for (const rl_shared_target_desc& desc : k_shared_targets) {
        if (desc.side == 0) {
            made = make_shared_target(manager, desc) && made;
        }
    }
    int32_t width = 0;
    int32_t height = 0;
    made = window_size(&width, &height) && made;
    for (int32_t i = 0; i < RL_RENDER_TEXTURE_WINDOW_COUNT && width > 0; ++i) {
        made = rl_render_target_record_create(&manager->window_pairs[i], width, height, RL_TARGET_FORMAT_RGBA8, 0, 1) &&
               made;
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
    if (shared_target(id) != nullptr) {
        return manager != nullptr ? &manager->shared[id] : nullptr;
    }
    if (context == nullptr) {
        const rl_state_manager* const state = rl_get_state_manager();
        context = state != nullptr ? static_cast<rl_generic_window_context*>(state->window_context) : nullptr;
    }
    return rl_window_context_target(context, id);
}

rl_texture_record* rl_render_texture_get(rl_generic_render_texture_manager* manager, int32_t id)
{
    const rl_render_target_record* const target = rl_render_target_get(manager, id, nullptr);
    return target != nullptr && target->texture != 0 ? rl_texture_from_handle(target->texture) : nullptr;
}

void rl_render_texture_manager_prepare(int32_t id)
{
    call_trace_append("rl_render_texture_manager_prepare");
    rl_generic_render_texture_manager* const manager = rl_render_texture_manager_get();
    const rl_shared_target_desc* const desc = shared_target(id);
    if (manager != nullptr && desc != nullptr && manager->shared[id].texture == 0) {
        make_shared_target(manager, *desc);
    }
}

void rl_render_texture_manager_refresh(int32_t)
{
    call_trace_append("rl_render_texture_manager_refresh");
}

void rl_render_texture_manager_activate(int32_t)
{
    call_trace_append("rl_render_texture_manager_activate");
}

gpu::ShaderResourceView* rl_texture_id_to_view(int32_t texture)
{
    if (rl_dyn_texture_is_handle(texture)) {
        const rl_dyn_texture_base* const dynamic = rl_dyn_texture_from_handle(texture);
        return dynamic != nullptr ? dynamic->view() : nullptr;
    }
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
    call_trace_append("rl_render_texture_manager_recreate_target");
}
