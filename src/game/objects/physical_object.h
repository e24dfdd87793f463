// physical_object: the base of everything with a physical presence in the
// world (humans, vehicles, items, projectiles, movers, debris, trees ...):
// a physics body, named tags, bounding boxes, the water state the physics
// water code keeps, a distance fade and a cached test of whether the players
// can see it. Attaching one physical object to another and the per-frame
// pass over them come with the attachment work.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/objects/distance_fade.h"
#include "game/objects/resource_object.h"
#include "lib/jolib/util/time/clocks.h"

struct object_attachment;
struct object_tag_set;

// physical_object::water_flags.
constexpr uint8_t WATER_FLAG_IN_WATER = 0x01;
constexpr uint8_t WATER_FLAG_STATE = 0x02;
// Depth reported with nothing under the object within the probe.
constexpr float WATER_DEPTH_PROBE = 50.0f;

// object_is_visible_to_players kinds.
constexpr int32_t VISIBLE_TO_LOCAL = 0;
constexpr int32_t VISIBLE_TO_REMOTE = 1;
constexpr int32_t VISIBLE_TO_EITHER = 2;

class physical_object : public resource_object {
public:
    static constexpr uint8_t TYPE_ID = OBJECT_TYPE_PHYSICAL_OBJECT;

    physical_object();
    // Gives back the attachment records of its physical children and lets
    // go of every child; leaves its own parent.
    ~physical_object() override;
    bool load_props(object_prop_list* list) override;
    bool resources_loaded() override;
    // The base form, then every contact of the object ends on both sides.
    bool resources_released() override;
    void destroy_requested(uint8_t request_flags) override;
    void set_list_index(uint8_t list_type_id, uint16_t index) override;
    uint16_t get_list_index(uint8_t list_type_id) const override;
    // A physical child's attachment record goes back first.
    bool remove_child(ebn_object* child) override;
    // The base form, then enable_physics(visible, switch_physics).
    void set_visible(bool visible, bool switch_physics) override;
    // The base forms; with move_body the body follows.
    void set_transform(const vector3& new_position, const matrix33& new_orientation, bool move_body) override;
    void set_position(const vector3& new_position, bool move_body) override;
    void set_orientation(const matrix33& new_orientation, bool move_body) override;

    // The tag set (skeleton or mesh tags) of the concrete class; none here.
    virtual const object_tag_set* get_tag_set() const;
    // Bounding boxes. The local box is the concrete class's (an empty box at
    // the origin here); the world forms turn it through the transform.
    virtual void world_bbox(bbox* out) const;
    virtual void world_box_points(vector3* out_min, vector3* out_max) const;
    virtual void local_bbox(bbox* out) const;
    virtual void local_box_points(vector3* out_min, vector3* out_max) const;
    // Tag -1 with a body: the body's linear velocity; otherwise zero.
    virtual vector3 get_velocity(int32_t tag_index) const;
    // -1 without a tag set or such a tag.
    virtual int32_t tag_index(const char* tag_name) const;
    // Without a tag set: the object's (or the given) transform, false.
    virtual bool tag_world_transform(int32_t tag, vector3* out_position, matrix33* out_orientation,
                                     const vector3* at_position, const matrix33* at_orientation) const;
    // Without a tag set: zero and identity, false.
    virtual bool tag_local_transform(int32_t tag, vector3* out_position, matrix33* out_orientation) const;
    // Switches the body's collisions on (the saved filter back) or off (the
    // idle filter); switching motion makes it dynamic or fixed, and off
    // stops it. Nothing without a body or when already in that state.
    virtual void enable_physics(bool on, bool switch_motion);
    virtual void reserved_31() {}

    uint16_t list_index_3;
    vector3 load_position;
    object_attachment* attachment;
    distance_fade fade;
    int32_t body;  // -1: none
    uint32_t water_volume_count;
    float water_surface_height;
    uint32_t water_value;
    float water_depth;
    uint8_t water_flags;  // WATER_FLAG_*
    timestamp visibility_timer_local;
    timestamp visibility_timer_remote;
    uint32_t saved_filter;
};

// Whether the players can see the object (kind 0 the local player's view,
// 1 the remote one's, 2 either): each view is tested at most once per
// game-clock step and the answer kept in the render flags. Without a remote
// player kind 1 is false and kind 2 is kind 0.
bool object_is_visible_to_players(physical_object* object, int32_t kind);
bool object_is_suppressed(const base_object* object);
// Sets the suppressed render flag (a running cutscene may refuse) and shows
// or hides the object unless it is hidden or being destroyed. Returns the
// flag afterwards.
bool object_set_suppressed(base_object* object, bool suppressed);
// The not-visible flag of the object and of every physical child, down the
// tree (dirty bit 1 where it changes).
void physical_object_set_visible(physical_object* object, bool visible);

// The water calls of the physics water code.
void physical_object_enter_water(physical_object* object, int32_t kind, float surface_height, uint32_t value);
void physical_object_leave_water(physical_object* object);
void physical_object_set_water_state(physical_object* object, bool flag, float surface_height, uint32_t value);
// Measures, stores and returns the depth of water under the object: a ray
// on layer 90 from the higher of its height and the surface, 50 m down; the
// first hit 0.01 m or more from the surface counts; no hit reads 50; only
// hits near the surface keep the previous depth.
float physical_object_water_depth(physical_object* object);

// Drops a money pickup worth `amount` at the object (at the local point when
// given, else raised by a random part of its box's height); nothing for 0.
void physical_object_drop_money(physical_object* object, int32_t amount, bool thrown, const vector3* local_point);
