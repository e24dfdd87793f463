// The positioned members of a scene: rl_3d_entity (a transform) and
// rl_scene_entity (flags, layer bytes, bounds, its visibility group and its
// scene). Renderable instances, lights, cameras, occluders and cube maps
// derive from them.
//
// While an entity is in a visibility group, the group mirrors its flags and
// its two layer bytes; the setters below keep the mirrors current. Changed
// on the thread that owns the scene.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"

class rl_scene;
class rl_visibility_group;
struct rl_pass_context;

// Flag bits of rl_scene_entity::flags that the renderer core reads or writes.
constexpr uint32_t RL_ENTITY_BOUNDS_STALE = 0x100;    // world bounds out of date
constexpr uint32_t RL_ENTITY_HIDDEN = 0x200;          // not a member of its group
constexpr uint32_t RL_ENTITY_QUERY_BOXES_OK = 0x800;  // cleared whenever the bounds change
constexpr uint32_t RL_ENTITY_FIXED_DISTANCE = 0x1000;

inline constexpr matrix43 rl_identity_transform{matrix33_identity, {0.0f, 0.0f, 0.0f}};

/// A transform: rows rvec, uvec, fvec and the position.
class rl_3d_entity : public rl_base_object {
public:
    matrix43 transform = rl_identity_transform;
};

/// Two virtual operations after rl_base_object's: update (the per-frame
/// update, nothing here) and gather (the scene renderer's request to update
/// the entity and submit it; here it calls update).
class rl_scene_entity : public rl_3d_entity {
public:
    // The scene becomes the current scene.
    rl_scene_entity();
    virtual void update(rl_pass_context* context);
    virtual void gather(rl_pass_context* context) { update(context); }

    uint32_t flags = 0;
    uint8_t render_layer = 0xFF;  // mirrored as byte 1 of the group's entry
    uint8_t layer_b = 0;          // mirrored as byte 0 of the group's entry
    float distance = 1.0f;        // last squared camera distance
    vector3 world_center = {0.0f, 0.0f, 0.0f};
    float world_radius = 1.0f;  // length of the half extents
    vector3 world_half_extents = {1.0f, 1.0f, 1.0f};
    vector3 local_center = {0.0f, 0.0f, 0.0f};
    float local_radius = 1.0f;
    vector3 local_half_extents = {1.0f, 1.0f, 1.0f};
    int32_t group_slot = -1;  // index in the group, -1 when in none
    rl_visibility_group* group = nullptr;
    rl_scene* scene = nullptr;
};

/// Setters that write the group's mirror when the entity has a slot.
void rl_scene_entity_set_flags(rl_scene_entity* entity, uint32_t flags);
void rl_scene_entity_set_render_layer(rl_scene_entity* entity, uint8_t layer);
void rl_scene_entity_set_layer_b(rl_scene_entity* entity, uint8_t layer);
/// Rebuilds the world bounds from the local box and the transform and clears
/// the stale bit.
void rl_scene_entity_update_world_bounds(rl_scene_entity* entity);
