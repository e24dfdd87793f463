#include "lib/render_lib_pc/rl_generic_base_render_pass.h"

#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

constexpr uint32_t k_stencil_group = 0x40;
constexpr uint32_t k_cull_group = 0x4;
constexpr uint32_t k_pass_kind_keep_states = 3;
constexpr uint32_t k_batched_constant = 43;
constexpr float k_batched_constant_value = 0.33f;

// Render-state numbers and values of the pass blocks.
enum : uint32_t {
    k_blend_enable = 0,
    k_source_blend = 1,
    k_dest_blend = 2,
    k_blend_op = 3,
    k_depth_enable = 7,
    k_depth_write = 8,
    k_depth_function = 9,
    k_stencil_enable = 12,
    k_stencil_write_enable = 13,
    k_stencil_function = 14,
    k_stencil_fail = 15,
    k_stencil_pass = 16,
    k_stencil_depth_fail = 17,
    k_stencil_reference = 18,
    k_stencil_read_mask = 19,
    k_stencil_write_mask = 20,
    k_cull_mode = 26,
};
constexpr uint32_t k_less_equal = 2;
constexpr uint32_t k_greater_equal = 4;
constexpr uint32_t k_always = 6;
constexpr uint32_t k_one = 1;
constexpr uint32_t k_source_alpha = 2;
constexpr uint32_t k_zero = 0;
constexpr uint32_t k_inverse_source_alpha = 4;
constexpr uint32_t k_cull_none = 1;
constexpr uint32_t k_cull_back = 3;
constexpr uint32_t k_keep = 0;
constexpr uint32_t k_replace = 1;

void end_material_and_restore(rl_base_render_pass* pass)
{
    rl_clear_material();
    if (pass->camera != nullptr) {
        rl_camera_update_matrices(pass->camera);
    }
    rl_set_material_pass(pass->saved_material_pass);
}

}  // namespace

bool rl_generic_base_render_pass::shared_setup(const rl_batched_pass* batched)
{
    rl_state_manager* const manager = rl_get_state_manager();
    rl_renderer* const renderer = rl_renderer::instance();
    if (manager != nullptr) {
        manager->camera = camera;
        manager->environment = environment;
        manager->environment_changed = 1;
    }
    if (renderer != nullptr) {
        renderer->current_environment = environment;
    }
    if (manager == nullptr) {
        return false;
    }
    if (renderer == nullptr || uint32_t(renderer->pass_kind) != k_pass_kind_keep_states) {
        const bool blend = manager->blend_flag != 0;
        rl_state_list block;
        rl_state_list_add(&block, k_depth_write, manager->depth_only != 0 || !blend ? 1 : 0);
        rl_state_list_add(&block, k_depth_enable, 1);
        rl_state_list_add(&block, k_depth_function, k_less_equal);
        rl_state_list_add(&block, k_blend_op, 0);
        rl_state_list_add(&block, k_source_blend, blend ? k_source_alpha : k_one);
        rl_state_list_add(&block, k_dest_blend, blend ? k_inverse_source_alpha : k_zero);
        rl_state_list_add(&block, k_blend_enable, 1);
        rl_state_list_add(&block, k_cull_mode, k_cull_back);
        rl_state_manager_apply_state_data(manager, block);
    }
    bool pushed = false;
    if (batched != nullptr && (batched->stencil_test != 0 || batched->stencil_test != batched->stencil_write)) {
        const bool test = batched->stencil_test != 0;
        const bool write = batched->stencil_write != 0;
        rl_state_manager_push_states(manager, k_stencil_group, 0);
        pushed = true;
        rl_state_list block;
        rl_state_list_add(&block, k_stencil_function, test ? k_greater_equal : k_always);
        rl_state_list_add(&block, k_stencil_enable, 1);
        rl_state_list_add(&block, k_stencil_read_mask, 241);
        rl_state_list_add(&block, k_stencil_write_mask, 1);
        rl_state_list_add(&block, k_stencil_reference, 255);
        rl_state_list_add(&block, k_stencil_fail, k_keep);
        rl_state_list_add(&block, k_stencil_depth_fail, k_keep);
        rl_state_list_add(&block, k_stencil_pass, write ? k_replace : k_keep);
        rl_state_list_add(&block, k_stencil_write_enable, write ? 1 : 0);
        rl_state_manager_apply_state_data(manager, block);
    }
    rl_state_manager_set_extra_transform(manager, rl_identity_transform);
    rl_state_manager_set_object_transform(manager, rl_identity_transform);
    if (camera != nullptr) {
        rl_camera_update_matrices(camera);
    }
    rl_state_manager_set_aux_matrix(manager, view_override.matrix);
    saved_material_pass = rl_get_material_pass();
    if (material_pass != RL_MATERIAL_PASS_KEEP) {
        rl_set_material_pass(material_pass);
    }
    return pushed;
}

void rl_generic_base_render_pass::begin()
{
    active = 1;
    shared_setup(nullptr);
}

void rl_generic_base_render_pass::end()
{
    end_material_and_restore(this);
    active = 0;
}

void rl_generic_base_render_pass::draw_batched(rl_batched_pass* batched, uint32_t mask)
{
    const bool pushed = shared_setup(batched);
    if (skip_undergrowth == 0 && undergrowth != nullptr) {
        undergrowth->draw(camera, mask);
    }
    if (skip_terrain == 0 && terrain != nullptr) {
        terrain->draw(camera, mask);
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (batched != nullptr && manager != nullptr) {
        rl_constant_block* const constants = rl_state_manager_constants(manager);
        const float* const current = rl_constant_block_read(constants, k_batched_constant);
        const float saved[4] = {current[0], current[1], current[2], current[3]};
        rl_state_manager_set_constant4(manager, k_batched_constant, k_batched_constant_value, saved[1], saved[2],
                                       saved[3]);
        batched->draw(mask, secondary != 0);
        rl_clear_material();
        rl_state_manager_set_constant4(manager, k_batched_constant, saved[0], saved[1], saved[2], saved[3]);
        if (pushed) {
            rl_state_manager_pop_states(manager, k_stencil_group, 0);
        }
    }
    end_material_and_restore(this);
}

void rl_generic_base_render_pass::draw_entity(rl_renderable_instance* entity, int32_t part, int32_t value)
{
    rl_state_manager* const manager = rl_get_state_manager();
    const bool two_sided = (entity->flags & RL_ENTITY_TWO_SIDED) != 0 && manager != nullptr;
    if (two_sided) {
        rl_state_manager_push_states(manager, k_cull_group, 0);
        rl_state_list block;
        rl_state_list_add(&block, k_cull_mode, k_cull_none);
        rl_state_manager_apply_state_data(manager, block);
    }
    entity->draw_part(part, secondary != 0 ? 2 : 0, value);
    if (two_sided) {
        rl_state_manager_pop_states(manager, k_cull_group, 0);
    }
}

rl_generic_base_render_pass* rl_generic_base_render_pass_create()
{
    return rl_factory_create<rl_generic_base_render_pass>(rl_generic_base_render_pass::registration());
}
