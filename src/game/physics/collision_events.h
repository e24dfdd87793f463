// The contact listener and the contact events: during the step the physics
// world reports contact points and pairs that begin or cease to touch; after
// it the game's collision handlers run on the main thread, and every object
// with the contact-tracking flag keeps the list of objects it touches.
//
// Everything lives in fixed pools (300 collision events a step, 1,000
// pending contact events, 4,096 contact lists, 5,000 partner nodes): no path
// allocates. Lock order: the listener lock, then the collision-event lock
// or the contact-list lock.
#pragma once

#include <cstdint>

#include "game/physics/hit_surface.h"
#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"
#include "platform/os/os.h"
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

// A contact between two objects begins or ends.
constexpr uint32_t CONTACT_EVENT_BEGIN = 0;
constexpr uint32_t CONTACT_EVENT_END = 1;
struct contact_event {
    object_handle a;
    object_handle b;  // 0: the static world
    int32_t part;     // a's vehicle body index, else -1
    uint32_t kind;    // CONTACT_EVENT_BEGIN or _END
};

// ---- the handler tables, filled by the registry at world creation ----

// After the step, once per collision_event.
using collision_handler = void (*)(collision_event* event, uint64_t value);
// After the step, for each side: the event with the handler's object as A.
using object_collision_handler = void (*)(collision_event* event, uint64_t value);
// During the step, per approaching point: false disables it. is_new: this
// point made the pair's event in this step.
using contact_point_handler = bool (*)(bool is_new, collision_event* event, uint64_t value);
// During the step, per point: true when it wrote the factors of A (out[0])
// and B (out[1]): x, y, z the inverse inertia about the body's axes, w the
// inverse mass.
using contact_mass_handler = bool (*)(vector4 out[2], physical_object* a, physical_object* b, uint64_t value);
// During the step, per point of a tracked pair: true disables the point.
// The key lists are leaf first (null for a body without keys).
using contact_point_filter = bool (*)(physical_object* a, physical_object* b, hkpRigidBody* body_a,
                                      hkpRigidBody* body_b, const uint32_t* keys_a, const uint32_t* keys_b,
                                      const vector4& position, const vector4& normal);
using contact_begin_handler = void (*)(const contact_event* event, uint64_t value);
using contact_end_handler = void (*)(const contact_event* event, uint64_t value);

// Type ids 0-62; classes fold weapon into item and player and npc into
// human; no object (255) is class 0.
constexpr uint32_t COLLISION_TYPE_COUNT = 63;
constexpr uint32_t COLLISION_PAIR_SLOTS = COLLISION_TYPE_COUNT * (COLLISION_TYPE_COUNT + 1) / 2;  // 2,016

struct collision_pair_entry {
    collision_handler handler;
    uint64_t value;
};
struct object_collision_entry {
    object_collision_handler handler;
    uint64_t value;
};
struct contact_point_entry {
    contact_point_handler handler;
    uint64_t value;
};
struct contact_mass_entry {
    contact_mass_handler handler;
    uint64_t value;
};
struct contact_pair_entry {
    contact_point_filter filter;
    contact_begin_handler begin;
    contact_end_handler end;
    uint64_t begin_value;
    uint64_t end_value;
};

extern collision_pair_entry collision_handlers[COLLISION_PAIR_SLOTS];
extern object_collision_entry object_collision_handlers[COLLISION_TYPE_COUNT];
extern contact_point_entry contact_point_handlers[COLLISION_TYPE_COUNT];
extern contact_mass_entry contact_mass_handlers[COLLISION_PAIR_SLOTS];
extern contact_pair_entry contact_pair_handlers[COLLISION_PAIR_SLOTS];

// The class of a type id (255 and ids past 62: class 0).
uint32_t collision_type_class(uint32_t type_id);
// The symmetric slot of the two types' classes: max (max + 1) / 2 + min.
uint32_t collision_pair_index(uint32_t type_a, uint32_t type_b);
// Whether the pair's slot has a begin or an end handler.
bool collision_pair_is_tracked(uint32_t type_a, uint32_t type_b);
// The listener lock, made on first use: it serialises every contact callback.
os_critical_section& collision_listener_lock();

// The listener the world embeds: the physics world's contact callbacks.
class custom_collision_listener : public hkpContactListener {
public:
    void contact_point_callback(hkpContactPointEvent& event) override;
    void collision_added_callback(const hkpCollisionEvent& event) override;
    void collision_removed_callback(const hkpCollisionEvent& event) override;
};

// The event as side B sees it: objects, body ids, velocities (each keeping
// its own fourth lane: the separating distance first, the approach speed
// second) and surface details exchanged, normals negated, positions kept.
void collision_event_swap(const collision_event* event, collision_event* out);

// The event's points averaged into one contact: mean position; the summed
// normals normalised, (1, 0, 0, 0) when all three components are within
// 1e-5; the mean sliding velocity vB - vA - d n; then the mean approach
// speed d, mean n . vA and mean n . vB, each in all four lanes. All zero for
// an event without points.
enum contact_manifold_part : int {
    CONTACT_MANIFOLD_POSITION = 0,
    CONTACT_MANIFOLD_NORMAL,
    CONTACT_MANIFOLD_SLIDING_VELOCITY,
    CONTACT_MANIFOLD_APPROACH_SPEED,
    CONTACT_MANIFOLD_NORMAL_SPEED_A,
    CONTACT_MANIFOLD_NORMAL_SPEED_B,
    CONTACT_MANIFOLD_PARTS,
};
void contact_manifold_average(vector4 out[CONTACT_MANIFOLD_PARTS], const collision_event* event);

// After every physics step, main thread, while the pass still counts as
// stepping: for each collision event (points of vanished bodies dropped)
// the object handlers of A and of B (swapped view) and the pair handler;
// then the queued contact events in order, those queued meanwhile included.
void collision_events_process();
// Events recorded in this step so far.
uint32_t collision_event_count();
const collision_event* collision_event_at(uint32_t index);
// Contact events waiting for the end of the step.
uint32_t contact_event_pending_count();
const contact_event* contact_event_pending_at(uint32_t index);

// A contact begins (add) or ends (remove) between the owner's part and the
// partner (0: the static world). Only objects with the contact-tracking flag
// are listed; a begin or end goes out when the pair's first pair opens or
// its last closes: queued while the world steps, else dispatched at once.
void contact_partner_add(object_handle owner, object_handle partner, int32_t part);
void contact_partner_remove(object_handle owner, object_handle partner, int32_t part);
// Empties every list and puts all 5,000 nodes back in the pool. Until the
// first call no contact is listed.
void contact_partner_pool_reset();
// While stepping: cancels a pending event of the same owner, partner and
// part, else appends (dropped once 1,000 wait).
void contact_event_queue(const contact_event& event);
// The begin or end handler of the two objects' pair slot.
void contact_event_dispatch(const contact_event& event);
// Ends every contact of the object at once, on both sides: what it releases
// with its resources.
void object_end_all_contacts(object_handle handle);

// Whether the ring holds a partner with that handle.
bool object_contact_list_has(const object_contact_list* list, object_handle partner);
// The object's contact list, or the static empty list. Main thread; reads
// without the lock.
const object_contact_list* object_get_contact_list(object_handle handle);
// Whether the object's list holds a node of that part (under the lock).
bool object_has_contact_on_part(object_handle handle, int32_t part);
// Whether the object touches the static world (a node with partner 0).
bool object_has_world_contact(const physical_object* object);
