#include "lib/render_lib_pc/rl_generic_state_manager.h"

#include <cmath>
#include <cstring>

#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_samplers.h"

namespace {

constexpr float k_tint_tolerance = 1e-4f;

rl_generic_state_manager* generic(rl_state_manager* manager)
{
    return static_cast<rl_generic_state_manager*>(manager);
}

const rl_generic_state_manager* generic(const rl_state_manager* manager)
{
    return static_cast<const rl_generic_state_manager*>(manager);
}

// Writes an engine constant from the manager's state data (nothing
// without a block).
void write_constant(rl_generic_state_manager* m, uint32_t id)
{
    if (m->state_data != nullptr) {
        rl_state_data_write_constant(m->state_data, &m->constants, id);
    }
}

}  // namespace

rl_generic_state_manager::rl_generic_state_manager(rl_state_data* data)
    : rl_pooled<rl_generic_state_manager, rl_state_manager>(data)
{
    rl_device_state_defaults(&render_states);
    rl_state_stacks_init(&stacks);
    rl_constant_block_init(&constants);
}

rl_generic_state_manager* rl_generic_state_manager_create()
{
    void* const memory = rl_factory_pop(&rl_generic_state_manager::registration());
    if (memory == nullptr) {
        rl_renderer_count_overflow();
        return nullptr;
    }
    return new (memory) rl_generic_state_manager(rl_generic_state_data_create());
}

void rl_generic_state_manager::rebuild_samplers(int32_t anisotropy)
{
    rl_samplers_rebuild(anisotropy);
}

void rl_generic_state_manager::set_value_b(const float value[4])
{
    rl_state_manager::set_value_b(value);
    write_constant(this, RL_CONSTANT_VECTOR_C);
}

void rl_generic_state_manager::set_scale_a(float value)
{
    rl_state_manager::set_scale_a(value);
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_scale_b(float value)
{
    rl_state_manager::set_scale_b(value);
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_base_color(const float color[4])
{
    rl_state_manager::set_base_color(color);
    write_constant(this, RL_CONSTANT_TINT);
}

void rl_generic_state_manager::set_value_c(const float value[4])
{
    rl_state_manager::set_value_c(value);
    write_constant(this, RL_CONSTANT_COLOR_D);
}

void rl_generic_state_manager::set_value_d(const float value[4])
{
    rl_state_manager::set_value_d(value);
    write_constant(this, RL_CONSTANT_COLOR_E);
}

void rl_generic_state_manager::set_value_f(const float floats[3], const uint32_t values[5])
{
    rl_state_manager::set_value_f(floats, values);
    write_constant(this, RL_CONSTANT_PARAMETER_A);
    write_constant(this, RL_CONSTANT_PARAMETER_B);
}

void rl_generic_state_manager::set_value_g(const float value[4])
{
    rl_state_manager::set_value_g(value);
    write_constant(this, RL_CONSTANT_VECTOR_F);
}

void rl_generic_state_manager::set_camera_offset(const vector3& offset)
{
    rl_state_manager::set_camera_offset(offset);
    write_constant(this, RL_CONSTANT_CAMERA_OFFSET);
}

void rl_generic_state_manager::set_value_h(const float value[4])
{
    rl_state_manager::set_value_h(value);
    write_constant(this, RL_CONSTANT_VECTOR_H);
}

void rl_generic_state_manager::set_value_i(float value)
{
    rl_state_manager::set_value_i(value);
    write_constant(this, RL_CONSTANT_SCALAR_J);
}

void rl_generic_state_manager::set_value_j(float value)
{
    rl_state_manager::set_value_j(value);
    write_constant(this, RL_CONSTANT_SCALAR_K);
}

rl_state_manager* rl_generic_state_manager::create_deferred_copy()
{
    rl_generic_state_manager* const copy = rl_generic_state_manager_create();
    if (copy == nullptr) {
        return nullptr;
    }
    if (copy->state_data != nullptr) {
        copy->state_data->release();
    }
    copy_state_to(copy);
    copy->state_data = state_data != nullptr ? state_data->clone() : nullptr;
    copy->render_states = render_states;
    return copy;
}

void rl_state_manager_apply_state_data(rl_state_manager* manager, const rl_state_list& list)
{
    if (manager == nullptr) {
        return;
    }
    rl_generic_state_manager* const m = generic(manager);
    rl_state_values_apply(&m->render_states, list);
    m->state_data_changed = 1;
}

void rl_state_manager_reset_states(rl_state_manager* manager)
{
    if (manager != nullptr) {
        rl_device_state_defaults(&generic(manager)->render_states);
    }
}

void rl_state_manager_push_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        rl_state_push(&m->stacks, &m->render_states, mask, sampler_mask);
    }
}

void rl_state_manager_pop_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask)
{
    if (manager != nullptr) {
        rl_generic_state_manager* const m = generic(manager);
        rl_state_pop(&m->stacks, &m->render_states, mask, sampler_mask);
        m->state_data_changed = 1;
    }
}

uint32_t rl_state_manager_get_render_state(const rl_state_manager* manager, uint32_t state)
{
    if (manager == nullptr || state >= uint32_t(RL_RENDER_STATE_COUNT)) {
        return 0;
    }
    return generic(manager)->render_states.values[state];
}

void rl_state_manager_set_tint_color(rl_state_manager* manager, const float color[4])
{
    if (manager == nullptr || manager->state_data == nullptr) {
        return;
    }
    float* const tint = manager->state_data->tint_color;
    bool same = true;
    for (int i = 0; i < 4; ++i) {
        same = same && std::fabs(tint[i] - color[i]) <= k_tint_tolerance;
    }
    if (same) {
        return;
    }
    std::memcpy(tint, color, 4 * sizeof(float));
    manager->dirty = 1;
    write_constant(generic(manager), RL_CONSTANT_TINT);
}

void rl_state_manager_set_constant4(rl_state_manager* manager, uint32_t id, float x, float y, float z, float w)
{
    if (manager != nullptr) {
        rl_constant_block_set4(&generic(manager)->constants, id, x, y, z, w);
    }
}

void rl_set_shader_constant_by_id(rl_state_manager* manager, uint32_t id, const void* data)
{
    if (manager != nullptr) {
        rl_constant_block_set_id(&generic(manager)->constants, id, data);
    }
}

rl_constant_block* rl_state_manager_constants(rl_state_manager* manager)
{
    return manager != nullptr ? &generic(manager)->constants : nullptr;
}
