// Visibility groups: the form in which the scene keeps its entities for
// culling. For now a group holds its members and, per member, the mirrors
// culling reads: the entity's flags, its two layer bytes and the mask of the
// views it was found visible in (the pass mask that submit tests). The
// bounds blocks and the culling fields come with the visibility subsystem.
//
// Changed on the thread that owns the scene operations.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_scene_entity;

/// Byte 0 layer_b, byte 1 render_layer, then the GPU query slot (-1 none).
struct rl_visibility_entry {
    uint8_t layer_b;
    uint8_t render_layer;
    int16_t query_slot;
};

class rl_visibility_group : public rl_base_object {
public:
    rl_visibility_group() = default;
    // Every member leaves the group (index -1; it keeps its group pointer);
    // the arrays go back to the renderer allocator.
    ~rl_visibility_group() override;
    void release() override;

    int32_t count = 0;
    int32_t capacity = 0;  // a multiple of 4
    int32_t peak_count = 0;
    rl_scene_entity** members = nullptr;
    uint32_t* flags = nullptr;
    uint32_t* visible_views = nullptr;
    rl_visibility_entry* entries = nullptr;
    int32_t growth_step = 0;  // 0: the group never grows
};

/// A new empty group from the renderer allocator; null when it has no room.
rl_visibility_group* rl_visibility_group_create();
/// Sizes the group for `capacity` members (raised to a multiple of 4);
/// false, with no arrays, when an allocation failed.
bool rl_visibility_group_init(rl_visibility_group* group, int32_t capacity);
/// Adds the entity (its group is already this group); answers its index, or
/// -1 when the group is full.
int32_t rl_visibility_group_add(rl_visibility_group* group, rl_scene_entity* entity);
/// Takes the entity out (the last member fills its slot); nothing when the
/// entity is not a member of this group.
void rl_visibility_group_remove(rl_visibility_group* group, rl_scene_entity* entity);
/// Brings stale world bounds up to date and copies the mirrors.
void rl_visibility_group_update_instance(rl_visibility_group* group, rl_scene_entity* entity);
/// Copies the entity's flags and layer bytes into its entry.
void rl_visibility_group_mirror(rl_visibility_group* group, const rl_scene_entity* entity);
void rl_visibility_group_free_arrays(rl_visibility_group* group);
