// An environment cube map and the list of registered cube maps the scene
// renderer chooses from per entity. For now the pooled class with its box
// (half sizes and scale, placed by the entity's transform), its fades and
// flags, and the list with the transform stored per index; capturing and
// filtering come with the lighting issue. Render thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_scene_entity.h"

constexpr uint32_t RL_CUBEMAP_GLOBAL = 0x1;
constexpr int32_t RL_CUBEMAPS = 64;

class rl_cubemap : public rl_pooled<rl_cubemap, rl_scene_entity> {
public:
    static rl_factory_registration& registration();

    uint32_t cubemap_flags = 0;
    vector3 half_sizes = {1.0f, 1.0f, 1.0f};
    float scale = 1.0f;
    float fades[3] = {1.0f, 4.0f, 4.0f};
    int32_t texture = -1;
};

/// An object from the class's pool; null when the pool is empty.
rl_cubemap* rl_cubemap_alloc();

/// The box matrix: scales by the half sizes times the scale (1.0 when not
/// positive), turns by the orientation and moves to the position minus
/// the render origin.
void rl_cubemap_box_matrix(const rl_cubemap* cubemap, const vector3& origin, matrix44* out);
/// Adds a cube map at the end of the list and stores the inverse of its
/// box matrix (about the world origin) as its transform; its index, or -1
/// when the list is full.
int32_t rl_cubemap_register(rl_cubemap* cubemap);
/// Empties the list.
void rl_cubemap_clear_registered();
int32_t rl_cubemap_registered_count();
rl_cubemap* rl_cubemap_registered(int32_t index);
/// The transform stored for an index (null out of range).
const matrix44* rl_cubemap_stored_transform(int32_t index);
/// The current global cube map (null for none) and its setter.
rl_cubemap* rl_get_cubemap();
void rl_cubemap_set_current(rl_cubemap* cubemap);
