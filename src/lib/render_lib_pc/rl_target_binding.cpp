#include "lib/render_lib_pc/rl_target_binding.h"

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

const rl_render_target_record* binding_target(int32_t id)
{
    const rl_render_target_record* const t =
        id >= 0 ? rl_render_target_get(rl_render_texture_manager_get(), id, nullptr) : nullptr;
    return t != nullptr && t->texture != 0 ? t : nullptr;
}

}  // namespace

void rl_target_binding_from_ids(rl_target_binding* binding, const int32_t colors[4], int32_t depth)
{
    *binding = {};
    for (int32_t i = 0; i < 4; ++i) {
        if (const rl_render_target_record* const t = binding_target(colors[i])) {
            binding->colors[i] = rl_texture_get_rtv(t->texture);
        }
    }
    if (const rl_render_target_record* const t = binding_target(depth)) {
        binding->depth = rl_texture_get_dsv(t->texture);
    }
}

void rl_bind_target_ids(int32_t color, int32_t depth)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    const int32_t colors[4] = {color, -1, -1, -1};
    rl_target_binding binding;
    rl_target_binding_from_ids(&binding, colors, depth);
    rl_state_manager_set_render_targets(manager, binding);
}
