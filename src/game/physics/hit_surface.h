// Hit surface attributes: which surface a ray, cast or contact touched (the
// id sounds, effects and footsteps look up), its flags, and the path of
// shape keys down to the touched child. The surface comes from a moving
// object's shape-table entry, else from a parked vehicle's part, else from
// the attribute word of a mesh triangle (low byte id, high byte flags).
//
// Reads the object table, the shape table and the shapes; any thread that
// may read those.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

class hkpWorldObject;

constexpr int32_t HAVOK_HIT_PATH_KEYS = 7;

// What a hit touched. Keys are root first, -1 after the last (at most 7);
// a deeper path is left empty.
struct havok_hit_detail {
    int32_t surface_id = -1;     // -1: none found
    int32_t surface_flags = -1;  // -1: none found, 0 for a vehicle
    int32_t keys[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float fraction = 0.0f;  // written by the collector that owns the detail
};

// A hit: the root object and its root-first key path (ending with
// 0xFFFFFFFF, at most 8 keys).
void hit_detail_from_body_chain(havok_hit_detail* detail, const hkpWorldObject* root, const uint32_t* root_first_keys,
                                const vector3& point);
// A contact point: the object and `count` keys leaf first. With no object
// or no path only the reset happens.
void hit_detail_from_key_path(havok_hit_detail* detail, const hkpWorldObject* object, const uint32_t* leaf_first_keys,
                              int32_t count, const vector3& point);
// The surface of sub-shape `key` (-1 counts as 0) of a live general mover's
// shape-table entry. True when found (the flags stay -1).
bool hit_surface_of_mover(havok_hit_detail* detail, const hkpWorldObject* object, int32_t key);
// The surface of the live vehicle's part nearest to the point: the part's
// within 0.1 m, else 15; flags 0. False when the handle is no live vehicle.
bool hit_surface_of_vehicle(havok_hit_detail* detail, object_handle vehicle_handle, const vector3& point);
