// The vehicle class and the vehicle physics services the physics world
// calls. For now a vehicle carries only what the physics reads: its flag
// word, its attachment record, its tow link, a list of part boxes (tests
// fill it) and its physics instance; vehicle physics has no per-substep or
// per-level work yet. Parked vehicles are found through the zones' parking
// spots.
#pragma once

#include <cstdint>

#include "game/objects/listed_object.h"
#include "game/objects/physical_object.h"
#include "lib/jolib/util/math/math_types.h"

class hkpRigidBody;
class hkpWorldObject;

// vehicle::flags: set by the physics border when the vehicle's body has left
// the broadphase; the vehicle code acts on it.
constexpr uint32_t vehicle_left_world_flag = 0x20000000;

// vehicle_part::flags.
constexpr uint32_t VEHICLE_PART_FLAG_GLASS = 0x40;

// Objects attached to the vehicle, and the vehicle it is attached to.
struct vehicle_attachment {
    object_handle children[7];
    object_handle attached_to;
};

// A tow between two vehicles; both name the same link.
struct vehicle_tow_link {
    object_handle towed;
    object_handle towing;
    uint8_t disconnected;  // non-zero while the link is disconnected
};

// One part of the vehicle: its box in the vehicle's frame.
struct vehicle_part {
    bbox box;
    uint32_t flags;    // VEHICLE_PART_FLAG_*
    int32_t kind = 0;  // what the part is (wheel, wing, rotor ...)
};

// vehicle_controller::kind of aircraft.
constexpr int32_t VEHICLE_CONTROLLER_FLIGHT = 1;

// What the vehicle AI sets on an aircraft's flight controller.
struct flight_controller_params {
    float scale[2];
    float limit_1[2];
    float limit_2[2];
    float extra[2];
    vector3 target;
    float target_value;
    bool has_target;
    int32_t mode;  // 0, 1 or 2 pick the limits the reset restores
    int32_t mode_value;
    float value;
    vector3 path_destination;  // what the path follower steers to
    float angles[3];           // radians
};

// The controller a vehicle drives with. For now only the kind and the
// flight parameters; tests fill it.
struct vehicle_controller {
    int32_t kind;
    flight_controller_params flight;
};

// A wing of an aircraft in its body's frame.
struct vehicle_wing {
    vector3 local_point;
    vector3 local_direction;
};

// The vehicle's physics instance: for now its chassis body.
class hk_custom_vehicle_instance {
public:
    hkpRigidBody* chassis = nullptr;
};

class vehicle : public listed_object<physical_object, OBJECT_TYPE_VEHICLE> {
public:
    uint32_t flags = 0;
    vehicle_attachment* attachment = nullptr;  // null: none
    vehicle_tow_link* tow = nullptr;           // null: none
    const vehicle_part* parts = nullptr;
    uint32_t part_count = 0;
    hk_custom_vehicle_instance* instance = nullptr;
    vehicle_controller* controller = nullptr;  // null: none
};

// The part whose box lies nearest to the point (the first of equals); null
// without parts. `kind` is the caller's part kind (0: any).
const vehicle_part* vehicle_nearest_part(const vehicle* v, const vector3& point, int32_t kind);
// The squared distance from the point to the part's box.
float vehicle_part_distance_sq(const vehicle_part* part, const vehicle* v, const vector3& point);
// The surface of a part: 9 for glass, else 15.
int32_t vehicle_part_surface(const vehicle_part* part);
// The vehicle's position and rows (right, up, forward).
void vehicle_get_world_matrix(const vehicle* v, matrix43* out);

// Before each physics substep (seconds): nothing to update yet.
void vehicle_physics_substep(float seconds);
// At every level start: no vehicle physics lists yet.
void vehicle_physics_level_reset();

// The part index a vehicle's component body carries (body property 6), -1
// for a body without one (the main body).
void vehicle_body_set_part_index(hkpWorldObject* body, int32_t part);
int32_t vehicle_body_part_index(const hkpWorldObject* body);

// The vehicle parked in the touched child of a zone's parking body: child k
// of the body's list stands for entry k + 1 of the zone's parking spots, and
// the spot names the vehicle (0 or null when the body is no parking body,
// the child has no spot, the spot is empty or its vehicle is not live). From
// a hit's root object and its root-first key path (ending with
// hk_invalid_shape_key), from a contact's leaf-first path of `count` keys, or
// from the child's zone id and key.
object_handle parked_vehicle_from_body_chain(const hkpWorldObject* root, const uint32_t* root_first_keys);
object_handle parked_vehicle_from_key_path(const hkpWorldObject* object, const uint32_t* leaf_first_keys,
                                           int32_t count);
vehicle* parked_vehicle_from_zone_child(uint16_t zone_id, uint32_t key);
// The vehicles parked in the children of the parking bodies among `bodies`
// whose boxes overlap the box (centre, half size, world axes); at most
// `capacity` into `out`, in body and child order; the count.
int32_t parked_vehicles_in_box(hkpWorldObject* const* bodies, int32_t count, const vector3& centre, const vector3& half,
                               object_handle* out, int32_t capacity);
