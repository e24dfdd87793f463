// Render passes: what every draw of one part of a view shares (the camera,
// the environment record, the terrain and undergrowth renderers, an
// optional override matrix, the material pass to use and a few mode
// bytes). rl_render_pass is the base of every pass class (render passes,
// shadow and render-to-texture passes); rl_base_render_pass adds the
// fields; the platform class implements the four operations. Used by the
// render thread.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"

class rl_batched_pass;
class rl_camera;
class rl_generic_terrain_renderer;
class rl_renderable_instance;
class rl_undergrowth_renderer;

constexpr uint32_t RL_MATERIAL_PASS_KEEP = 0xFFFF;

/// A view override the scene renderer hands its passes: a matrix and five
/// values, on while `enable` is set (`kind` selects the render-state
/// preset).
struct rl_pass_override {
    matrix44 matrix;  // identity
    float far_distance = 1000.0f;
    float scale_a = 1.0f;
    float scale_b = 1.0f;
    uint32_t unset = 0;
    int32_t index = -1;
    uint8_t enable = 0;
    uint8_t kind = 0;
    uint8_t third = 0;
};

/// Four operations after rl_base_object's, in this order.
class rl_render_pass : public rl_base_object {
public:
    // The shared set-up with the batched pass (or none), the world renderers
    // and the batched pass's draw for the view mask.
    virtual void draw_batched(rl_batched_pass* batched, uint32_t mask) = 0;
    virtual void begin() = 0;
    virtual void end() = 0;
    virtual void draw_entity(rl_renderable_instance* entity, int32_t part, int32_t value) = 0;
};

class rl_base_render_pass : public rl_render_pass {
public:
    rl_base_render_pass();

    int32_t active = 0;  // 1 between begin and end
    const void* environment = nullptr;
    rl_camera* camera = nullptr;
    rl_pass_override view_override;
    int32_t override_preset = -1;  // 46 or 51 once the scene renderer copies its block in
    rl_generic_terrain_renderer* terrain = nullptr;
    rl_undergrowth_renderer* undergrowth = nullptr;
    uint32_t material_pass = RL_MATERIAL_PASS_KEEP;
    uint32_t saved_material_pass = RL_MATERIAL_PASS_KEEP;
    uint8_t secondary = 0;
    uint8_t skip_undergrowth = 1;
    uint8_t skip_terrain = 0;
};

/// Stores the camera, the environment and the two world renderers.
void rl_base_render_pass_setup(rl_base_render_pass* pass, rl_camera* camera, const void* environment,
                               rl_generic_terrain_renderer* terrain, rl_undergrowth_renderer* undergrowth);
