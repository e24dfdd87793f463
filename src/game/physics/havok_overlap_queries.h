// Overlap queries: the game objects inside an oriented box, a sphere or an
// axis-aligned box (broadphase boxes only), and whether an oriented box is
// free. Each object is reported once; only live physical objects count.
//
// The box and sphere queries move, resize and re-word two query phantoms
// kept in the world, and give them back the idle word 0x80002: callers keep
// to the main thread and never query while the world steps.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

// Asked for every object found (before the duplicate test, so an object of
// several bodies may be asked several times): true keeps it.
using havok_collect_filter_fn = bool (*)(object_handle object, void* user_data);

// World creation: the sphere phantom (radius 1) and the box phantom (half
// extents 1, convex radius 0.005), idle, with property 3 = 0.
void havok_query_phantoms_create();
// World destruction: out of the world and released.
void havok_query_phantoms_destroy();

// The objects touching the box `local` (minimum and maximum in the box's
// frame) placed by `transform` (axis rows, then the position), at most
// `capacity` of them; the count. A half extent of 0 or less gives 0.
int32_t havokCollectObjectsBox(const bbox& local, const matrix43& transform, object_handle* handles, int32_t capacity,
                               uint32_t filter_info, havok_collect_filter_fn callback, void* user_data);
// The same for a sphere; a radius that is not finite and above 0 gives 0.
int32_t havokCollectObjectsSphere(const vector3& centre, float radius, object_handle* handles, int32_t capacity,
                                  uint32_t filter_info, havok_collect_filter_fn callback, void* user_data);
// The objects whose broadphase boxes overlap the world box (no narrow
// phase), and the vehicles parked in the parking bodies found, when the
// word collides with parked vehicles. Non-finite corners give 0.
int32_t havokCollectObjectsFast(const vector3& minimum, const vector3& maximum, object_handle* handles,
                                int32_t capacity, uint32_t filter_info, havok_collect_filter_fn callback,
                                void* user_data);
// Whether the box (minimum, maximum in its frame; the orientation's rows are
// its axes in the world) touches nothing: without a callback anything at
// all (static geometry included) fills it; with one only an accepted object.
bool havokIsBoxEmptyOriented(const vector3& minimum, const vector3& maximum, const vector3& position,
                             const matrix33& orientation, const uint32_t* filter_info, havok_collect_filter_fn callback,
                             void* user_data);
