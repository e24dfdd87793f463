// Ray casts: one query record in, a caller-owned list of hits out, each hit
// naming the game object it struck.
//
// For now the rays go through the world's filter without a query context,
// and the hit's material and surface flags are not read. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

// havok_query_input::mode.
constexpr int32_t HAVOK_QUERY_CLOSEST = 0;
constexpr int32_t HAVOK_QUERY_ALL = 1;
// havok_query_input::flags: keep the hit fraction unclamped.
constexpr int32_t HAVOK_QUERY_FLAG_UNCLAMPED = 32;

// Asked for every candidate of a cast: the owner's handle (null for a body
// without an owner object), the query's user data and, for such bodies, the
// id in their property 16 (0 otherwise). True: the candidate may be hit.
using havok_query_filter_fn = bool (*)(object_handle object, uint64_t user_data, uint32_t id);

// havok_query_context::flags (and havok_query_input::flags) read by the game
// filter: skip triangles whose attribute high byte has the same bit (bits
// 0-2), skip water, let layer 59 pass the layer matrix.
constexpr uint32_t HAVOK_QUERY_FLAG_TRIANGLE_SKIP = 0x7;
constexpr uint32_t HAVOK_QUERY_FLAG_SKIP_WATER = 0x8;
constexpr uint32_t HAVOK_QUERY_FLAG_LAYER59_ALL = 0x10;

// What the collision filter reads of the cast running on this thread: its
// flags, callback and user data. A ray or linear cast sets it for its
// duration and clears it; every other question (the simulation, the overlap
// queries) sees zeros.
struct havok_query_context {
    uint32_t flags = 0;
    havok_query_filter_fn callback = nullptr;
    uint64_t user_data = 0;
};

extern thread_local havok_query_context g_havok_query_context;

/// One query (ray casts read start, end, user data, callback, filter info,
/// mode and flags).
struct havok_query_input {
    vector3 start{0.0f, 0.0f, 0.0f};
    vector3 end{0.0f, 0.0f, 0.0f};
    uint64_t user_data = 0;
    havok_query_filter_fn filter_callback = nullptr;
    uint32_t filter_info = 72;
    int32_t mode = HAVOK_QUERY_CLOSEST;
    int32_t flags = 0;
};

/// One hit.
struct havok_query_hit {
    vector3 point;
    vector3 position;  // start + (end - start) x fraction
    vector3 normal;
    float fraction;
    object_handle object;  // the body's owner, 0 for none
    uint16_t zone_id;      // 0xFFFF: none
    int32_t material;      // 31: none
    int32_t surface_flags;
};

using havok_query_result_list = std::vector<havok_query_hit>;

// Casts the ray; the list is emptied first. sort: hits by fraction (equal
// fractions keep the cast's order), else in the cast's order. False, the
// list untouched, for a start or end that is not finite; otherwise whether
// anything was hit.
bool havokRaycast(havok_query_input* query, havok_query_result_list* hits, bool sort);
// Drops every pairing recorded for the object; for now none is recorded.
void physics_forget_object(object_handle handle);

// The same with filter info 90 written into the query.
bool havok_raycast_layer90(havok_query_input* query, havok_query_result_list* hits, bool sort);
