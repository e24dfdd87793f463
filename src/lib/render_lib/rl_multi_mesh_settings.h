// The settings of multi-mesh instances: the distance scale (kept squared, as
// the distance tests compare squares) and the render-pass masks, set by the
// game before the renderer starts. For now only stored; the multi-mesh
// instances read them when they arrive. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t RL_MULTI_MESH_PASS_MASKS = 3;

struct multi_mesh_instance_settings {
    float distance_scale_squared = 1.0f;
    uint32_t pass_masks[RL_MULTI_MESH_PASS_MASKS] = {0, 0, 0};
};

multi_mesh_instance_settings& multi_mesh_instance_settings_get();
/// Stores the square of the scale.
void multi_mesh_instance_set_distance_scale(float scale);
