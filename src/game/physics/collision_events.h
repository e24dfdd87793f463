// The contact listener and the contact events: during the step the physics
// world reports contact points and pairs that begin or cease to touch; after
// it the game's collision handlers run on the main thread, and every object
// keeps the list of objects it touches.
//
// For now the records are defined and nothing is collected: the listener's
// callbacks and the processing after the step only name themselves in the
// physics trace, and every object's contact list is the empty one.
#pragma once

#include <cstdint>

#include "game/physics/hit_surface.h"
#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"
#include "platform/physics/physics.h"

class physical_object;

// One approaching contact point of a collision_event, in the event's order
// of its two objects (A, B).
struct collision_event_point {
    vector4 velocity_a;  // body A's velocity at the point; w: the separating distance
    vector4 velocity_b;  // body B's; w: the approach speed n . (vB - vA), above 0
    vector4 position;
    vector4 normal;  // from B toward A
    // A side with an object sets only surface_id, to its body's first shape
    // key (-1 for none); a side without one is filled from the hit surface.
    havok_hit_detail detail_a;
    havok_hit_detail detail_b;
    int32_t body_id_a;  // -1: the body has no id
    int32_t body_id_b;
};

// The approaching points of one pair of objects in one step (at most 4).
struct collision_event {
    physical_object* object_a;  // null: no object
    physical_object* object_b;
    uint32_t point_count;
    collision_event_point points[4];
};

// One object that the list's owner touches, with one of its parts.
struct contact_partner {
    object_handle partner;  // 0: the static world
    int32_t part;           // the owner's vehicle body index, else -1
    int32_t count;          // open pairs between the two
    contact_partner* prev;
    contact_partner* next;
};

// The objects one object touches: a ring of partners (null: none).
struct object_contact_list {
    object_handle owner;
    contact_partner* ring;
};

// The listener the world embeds: the physics world's contact callbacks.
class custom_collision_listener : public hkpContactListener {
public:
    void contact_point_callback(hkpContactPointEvent& event) override;
    void collision_added_callback(const hkpCollisionEvent& event) override;
    void collision_removed_callback(const hkpCollisionEvent& event) override;
};

// After every physics step, main thread, while the pass still counts as
// stepping: runs the collision handlers and the queued contact events.
void collision_events_process();
// Whether the ring holds a partner with that handle.
bool object_contact_list_has(const object_contact_list* list, object_handle partner);
// The object's contact list, or the static empty list.
const object_contact_list* object_get_contact_list(object_handle handle);
