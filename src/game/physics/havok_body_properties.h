// Body game properties: the keys the game stores in the property list of
// every body and phantom it makes, tying the physics world back to the game
// (which object owns a body, its type, material, shape-table entry, zone),
// and the small physics services built on them. Main thread unless a call
// says otherwise.
#pragma once

#include <cstdint>

// Property keys (64-bit values).
constexpr uint32_t HAVOK_PROPERTY_OWNER = 1;            // owning object_handle
constexpr uint32_t HAVOK_PROPERTY_TYPE_ID = 2;          // the owner's type id (absent for 255)
constexpr uint32_t HAVOK_PROPERTY_QUERY_PHANTOM = 3;    // the two query phantoms (0)
constexpr uint32_t HAVOK_PROPERTY_RAGDOLL = 4;          // the ragdoll record
constexpr uint32_t HAVOK_PROPERTY_MATERIAL = 5;         // material id (a byte)
constexpr uint32_t HAVOK_PROPERTY_VEHICLE_PART = 6;     // vehicle part index
constexpr uint32_t HAVOK_PROPERTY_ZONE_ID = 7;          // zone id: every ray may hit the body
constexpr uint32_t HAVOK_PROPERTY_BODY_ID = 8;          // havok_body_id, sign-extended
constexpr uint32_t HAVOK_PROPERTY_SHAPE_INDEX = 12;     // shape-table index (absent for -1)
constexpr uint32_t HAVOK_PROPERTY_WATER_STATE = 13;     // water state
constexpr uint32_t HAVOK_PROPERTY_RAGDOLL_BODY = 14;    // body index in its ragdoll
constexpr uint32_t HAVOK_PROPERTY_CALLBACK_ID = 16;     // id handed to the query callback (no owner)
constexpr uint32_t HAVOK_PROPERTY_IGNORED_OBJECT = 17;  // handle the body never collides with
constexpr uint32_t HAVOK_PROPERTY_PARKING_BODY = 19;    // a zone's parking body (1)
constexpr uint32_t HAVOK_PROPERTY_CHASSIS = 20;         // vehicle chassis: full horizontal hit scale

#include "game/physics/havok_body.h"
#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

class hkpPhantom;
class hkpRigidBody;
class hkpWorldObject;
class human;
class physical_object;
class vehicle;
struct collision_event;
struct havok_hit_detail;
struct hkpCollidable;

constexpr int32_t HAVOK_FILTER_UPDATE_LIST_SIZE = 256;

// Hit material ids (0-31).
constexpr int32_t HAVOK_MATERIAL_VEHICLE_GLASS = 9;
constexpr int32_t HAVOK_MATERIAL_VEHICLE = 15;
constexpr int32_t HAVOK_MATERIAL_WATER = 20;
constexpr int32_t HAVOK_MATERIAL_CALLBACK_BODY = 21;
constexpr int32_t HAVOK_MATERIAL_NONE = 31;

// ---- properties ----

// On a fresh body: owner (when not null), type id (unless 255), material,
// shape index (unless -1).
void havok_body_set_game_properties(hkpWorldObject* body, object_handle owner, int32_t type_id, uint8_t material,
                                    int32_t shape_index);
// Property 1 = the object's handle; a null object does nothing.
void havok_body_set_owner(hkpWorldObject* body, const physical_object* object);
void havok_body_set_owner_handle(hkpWorldObject* body, object_handle handle);
// The null handle when absent.
object_handle havok_body_get_object(const hkpWorldObject* body);
// -1 when absent.
int32_t havok_body_get_shape_index(const hkpWorldObject* body);
// The null handle when absent.
object_handle havok_body_get_ignored_object(const hkpWorldObject* body);
// The material id of a hit (0-31), or -1 without a collidable or owner.
int32_t havok_hit_material(const hkpCollidable* collidable, const havok_hit_detail* detail, const vector3& point);

// ---- filters ----

// While the world steps the body waits (once) for the end of the step;
// otherwise the world re-runs the filter on it now.
void havok_rigid_body_update_filter(hkpRigidBody* body);
// A released body leaves the waiting list.
void havok_filter_update_forget(const hkpRigidBody* body);
// Bodies waiting for their update.
int32_t havok_filter_update_pending();
// The pass's deferred updates, in list order.
void havok_filter_update_process();
// The switch of bodies and phantoms: restore false saves the word in *saved
// and parks the object on the idle word unless it is parked already (so a
// second switch keeps the first saved word); restore true puts *saved back.
void havok_filter_word_switch(hkpWorldObject* object, uint32_t* saved, bool restore);
// restore false: saves the phantom's word and parks it on the idle word
// (unless parked already); restore true: puts the saved word back. The
// filter is re-run either way; a null phantom is left alone.
void havok_phantom_filter_switch(hkpPhantom* phantom, uint32_t* saved, bool restore);
void havok_phantom_set_filter_info(hkpPhantom* phantom, uint32_t info);
void havok_phantom_refresh_filter(hkpPhantom* phantom);
// The word of the human's character phantom; the idle word without one.
uint32_t human_get_collision_layer(const human* h);

// ---- bodies by handle ----

// Ignored while the world steps.
void havok_body_set_position(havok_body_handle handle, const vector3& position);
void havok_body_add_surface_velocity(havok_body_handle handle, const vector3& velocity);
// The moment of inertia about the axis through `point` (both in world
// space) and d^2, the squared distance from the parallel axis through the
// centre of mass. False for a null body.
bool havok_body_inertia_about_axis(const hkpRigidBody* body, const vector3& axis, const vector3& point, float* inertia,
                                   float* distance_sq);

// ---- contacts and vehicle collisions ----

bool havok_objects_in_contact(const physical_object* a, const physical_object* b);

struct vehicle_hit_part_list {
    int32_t keys[4];
    float values[4];
    int32_t count;
};

// x and z times 0.33 unless the chassis carries a non-zero property 20.
void vehicle_hit_scale_horizontal(vector3* scale, const vehicle* v);
// One value per distinct part key of the event's points:
// |mass_b (n . vB) - mass_a (n . vA)|.
void vehicle_hit_impulse_by_part(vehicle_hit_part_list* list, const collision_event& event, float mass_a, float mass_b,
                                 bool side_b);
// +1 or -1 by the side and direction of a hit at `point`; 0 when the
// vehicle's up axis has y below 0.8.
float vehicle_hit_spin_sign(const vehicle* v, const vector3& point, const vector3& direction);

// ---- positions, step time, level start and end ----

// False at or below y = -500 (fallen out of the world).
bool physics_position_above_floor(const vector3& position);
float physics_substep_length();
bool physics_variable_step_get();
void physics_reset();
void physics_clear();
