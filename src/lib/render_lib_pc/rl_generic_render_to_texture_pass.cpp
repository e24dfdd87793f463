#include "lib/render_lib_pc/rl_generic_render_to_texture_pass.h"

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

constexpr uint32_t k_pass_blend_group = 2;
constexpr uint32_t k_pass_blend_source_alpha = 2;
constexpr uint32_t k_pass_blend_one = 1;

const rl_render_target_record* rtt_target(int32_t id)
{
    return id != RL_RTT_NO_TARGET ? rl_render_target_get(rl_render_texture_manager_get(), id, nullptr) : nullptr;
}

}  // namespace

void rl_generic_render_to_texture_pass::render(const rl_rtt_renderers& renderers)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    const rl_target_binding saved = rl_state_manager_get_targets(manager);
    rl_render_to_texture_pass::render(renderers);
    rl_state_manager_set_render_targets(manager, saved);
}

void rl_generic_render_to_texture_pass::bind_face_targets(int32_t face)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || face < 0 || face >= RL_RTT_FACES) {
        return;
    }
    const bool cube = mode == RL_RTT_CUBE;
    rl_target_binding binding = {};
    const rl_render_target_record* const color = rtt_target(color_targets[face]);
    const rl_render_target_record* const depth = rtt_target(depth_targets[face]);
    if (color != nullptr && color->texture != 0) {
        binding.colors[0] = cube ? rl_texture_get_slice_rtv(color->texture, face) : rl_texture_get_rtv(color->texture);
    }
    if (depth != nullptr && depth->texture != 0) {
        binding.depth = cube ? rl_texture_get_slice_dsv(depth->texture, face) : rl_texture_get_dsv(depth->texture);
    }
    const rl_render_target_record* const sized = color != nullptr && color->texture != 0 ? color : depth;
    if (sized != nullptr) {
        // The scissor too: the window's rectangle would cut larger targets.
        manager->set_viewport({0, 0, sized->width, sized->height});
        manager->set_scissor_rect({0, 0, sized->width, sized->height});
    }
    rl_state_manager_set_render_targets(manager, binding);
}

void rl_generic_render_to_texture_pass::finish_face(int32_t face)
{
    if (face < 0 || face >= RL_RTT_FACES) {
        return;
    }
    if (face + 1 < rl_render_to_texture_pass_face_count(this) && color_targets[face] == color_targets[face + 1]) {
        return;
    }
    finish_target(color_targets[face]);
}

void rl_generic_render_to_texture_pass::finish_target(int32_t id)
{
    rl_render_texture_manager_prepare(id);
    rl_render_texture_manager_refresh(id);
    rl_render_texture_manager_activate(id);
}

void rl_generic_render_to_texture_pass::clear_target(int32_t id)
{
    static constexpr float k_zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const rl_render_target_record* const target = rl_render_target_get(rl_render_texture_manager_get(), id, nullptr);
    gpu::DeviceContext* const context = rl_state_manager_device_context(rl_get_state_manager());
    gpu::RenderTargetView* const view =
        target != nullptr && target->texture != 0 ? rl_texture_get_rtv(target->texture) : nullptr;
    if (context != nullptr && view != nullptr) {
        context->ClearRenderTargetView(view, k_zero);
    }
}

rl_generic_render_to_texture_pass* rl_generic_render_to_texture_pass_alloc()
{
    return rl_factory_create<rl_generic_render_to_texture_pass>(rl_generic_render_to_texture_pass::registration());
}

void rl_pass_blend_scope_begin(rl_base_render_pass*)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    rl_state_manager_push_states(manager, k_pass_blend_group, 0);
    rl_state_list blend;
    rl_state_list_add(&blend, RL_RS_SOURCE_BLEND, k_pass_blend_source_alpha);
    rl_state_list_add(&blend, RL_RS_DEST_BLEND, k_pass_blend_one);
    rl_state_manager_apply_state_data(manager, blend);
}

void rl_pass_blend_scope_end(rl_base_render_pass*)
{
    const rl_state_scope scope{k_pass_blend_group, 0};
    rl_state_scope_restore(&scope);
}
