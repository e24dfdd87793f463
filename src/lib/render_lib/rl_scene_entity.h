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
constexpr uint32_t RL_ENTITY_TWO_SIDED = 0x8;         // passes push the cull state around its draw
constexpr uint32_t RL_ENTITY_COLLECTED = 0x10;        // left out of list drawing, drawn by a later pass
constexpr uint32_t RL_ENTITY_BOUNDS_STALE = 0x100;    // world bounds out of date
constexpr uint32_t RL_ENTITY_HIDDEN = 0x200;          // not a member of its group
constexpr uint32_t RL_ENTITY_QUERY_BOXES_OK = 0x800;  // cleared whenever the bounds change
constexpr uint32_t RL_ENTITY_FIXED_DISTANCE = 0x1000;
constexpr uint32_t RL_ENTITY_SINGLE_ENTRY = 0x2000;      // one render-list entry even for list kind 0
constexpr uint32_t RL_ENTITY_GATHERS_PARTS = 0x20000;    // gathers its own parts on jobs
constexpr uint32_t RL_ENTITY_DEPTH_ONLY_DRAW = 0x80000;  // drawn only by depth-only list drawing
constexpr uint32_t RL_ENTITY_FADE_REVERSED = 0x100000;
constexpr uint32_t RL_ENTITY_LIT_PER_DRAW = 0x200000;
constexpr uint32_t RL_ENTITY_PREVIEW_NO_DEPTH_WRITE = 0x1000000;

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
    // The render-list category (255: none) and the visibility class (a bit
    // of the view's enabled classes).
    uint8_t render_layer = 0xFF;  // mirrored as byte 1 of the group's entry
    uint8_t layer_b = 0;          // mirrored as byte 0 of the group's entry
    float distance = 1.0f;        // the sort distance: squared camera distance
    // The render-list kind of the entity's single entry (0: it gathers its
    // parts), its sort key among equal distances and what gathering it
    // costs (jobs are cut by these).
    uint8_t list_kind = 0;
    int16_t sort_key = 0;
    uint16_t gather_cost = 0;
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
/// Shows or hides the entity: an entity with a group joins it when shown
/// while hidden and leaves it when hidden while shown; then the hidden bit
/// follows. Acts at once, so it may run only while scene operations are not
/// deferred (asserted in debug builds). Answers whether it joined its group.
bool rl_scene_entity_set_visible(rl_scene_entity* entity, bool visible);
/// After a change of the transform or the local bounds: world bounds stale,
/// 0x800 cleared, and with bounds tracking on and a group the group's
/// record updated at once.
void rl_scene_entity_bounds_changed(rl_scene_entity* entity);
void rl_scene_entity_set_transform(rl_scene_entity* entity, const matrix43& transform);

/// Rebuilds the world bounds from the local box and the transform and clears
/// the stale bit.
void rl_scene_entity_update_world_bounds(rl_scene_entity* entity);
