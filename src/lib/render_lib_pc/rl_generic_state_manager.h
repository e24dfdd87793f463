// The platform render-state cache: the state manager every drawing thread
// uses, pooled by the factory (2 of them: the immediate one and one
// deferred copy). It holds the render-state block with its value stacks and
// the CPU copy of the engine constants, and turns its setters into engine
// constants. No device call yet: flushing, bindings and recording come
// with the state cache's issue.
//
// The functions below take any state manager of the process (they all are
// of this class) and are used by the thread that holds it.
#pragma once

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib_pc/rl_constant_block.h"

constexpr uint32_t RL_GENERIC_STATE_MANAGER_KEY = 23427771u;
constexpr int32_t RL_GENERIC_STATE_MANAGERS = 2;

class rl_generic_state_manager : public rl_pooled<rl_generic_state_manager, rl_state_manager> {
public:
    static rl_factory_registration& registration();

    explicit rl_generic_state_manager(rl_state_data* data);

    void unbind_textures() override {}
    // Rebuilds the renderer's sampler table at the anisotropy level.
    void rebuild_samplers(int32_t anisotropy) override;
    void set_value_b(const float value[4]) override;
    void set_scale_a(float value) override;
    void set_scale_b(float value) override;
    void set_base_color(const float color[4]) override;
    void set_value_c(const float value[4]) override;
    void set_value_d(const float value[4]) override;
    void set_value_f(const float floats[3], const uint32_t values[5]) override;
    void set_value_g(const float value[4]) override;
    void set_camera_offset(const vector3& offset) override;
    void set_value_h(const float value[4]) override;
    void set_value_i(float value) override;
    void set_value_j(float value) override;
    // The base copy, a copy of the state data, and the render-state block.
    rl_state_manager* create_deferred_copy() override;

    rl_render_state_block render_states;
    rl_state_stacks stacks;
    rl_constant_block constants;
    uint8_t state_data_changed = 0;
};

/// A state manager with its own state data and default states; null (and
/// one overflow counted) when the pool is empty.
rl_generic_state_manager* rl_generic_state_manager_create();

/// Applies a list of (state, value) pairs and sampler entries, raising the
/// dirty group of each value that changes.
void rl_state_manager_apply_state_data(rl_state_manager* manager, const rl_state_list& list);
/// Every render-state value back to its default, everything dirty.
void rl_state_manager_reset_states(rl_state_manager* manager);
/// Saves (and restores) the stack groups of `mask`; sampler bits 0-15 bank
/// A, 16-31 bank B. (-1, -1) selects everything.
void rl_state_manager_push_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask);
void rl_state_manager_pop_states(rl_state_manager* manager, uint32_t mask, uint32_t sampler_mask);
/// The current value of a render state (0 for numbers out of range).
uint32_t rl_state_manager_get_render_state(const rl_state_manager* manager, uint32_t state);
/// Ignored when every channel is within 1e-4 of the current tint; otherwise
/// stores it and writes engine constant 42.
void rl_state_manager_set_tint_color(rl_state_manager* manager, const float color[4]);
/// Writes one register of an engine constant (ids above 86 are ignored).
void rl_state_manager_set_constant4(rl_state_manager* manager, uint32_t id, float x, float y, float z, float w);
/// Writes all registers of an engine constant (ids above 86 are ignored).
void rl_set_shader_constant_by_id(rl_state_manager* manager, uint32_t id, const void* data);
/// The manager's constant copies.
rl_constant_block* rl_state_manager_constants(rl_state_manager* manager);
