// Ray casts: one query record in, a caller-owned list of hits out, each hit
// naming the game object it struck.
//
// The casts fill the thread's query context for the game filter while they
// run. Main thread only.
#pragma once

#include <cstdint>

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

class hkpShape;
class hkpWorldObject;
struct havok_hit_detail;

/// One query. Ray casts read start, end, user data, callback, filter info,
/// mode and flags; linear casts also the rows, radius and cast shape.
struct havok_query_input {
    vector3 start{0.0f, 0.0f, 0.0f};
    vector3 end{0.0f, 0.0f, 0.0f};
    vector3 rotation[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float radius = 0.0f;
    const hkpShape* cast_shape = nullptr;
    uint64_t user_data = 0;
    havok_query_filter_fn filter_callback = nullptr;
    uint32_t filter_info = 72;
    int32_t mode = HAVOK_QUERY_CLOSEST;
    int32_t flags = 0;
};

// Filter 72, closest, no flags, radius 0, no shape, callback or user data;
// start, end and rows are left as they are.
void havok_query_input_init(havok_query_input* query);

/// One hit.
struct havok_query_hit {
    vector3 point;     // a cast's contact point, else the position
    vector3 position;  // from + (to - from) x fraction over the clipped ends
    vector3 normal;
    float fraction;
    object_handle object;  // the body's owner, 0 for none
    uint16_t zone_id;      // 0xFFFF: none
    int32_t material;      // 31: none
    int32_t surface_flags;
};

// havok_query_result_list::capacity: the storage is the caller's.
constexpr uint32_t HAVOK_QUERY_LIST_NOT_OWNED = 0x80000000u;

/// The caller's list of hits. Grows from the heap; a caller may start with
/// storage of its own (capacity word with the top bit set).
struct havok_query_result_list {
    havok_query_hit* entries = nullptr;
    int32_t count = 0;
    uint32_t capacity = HAVOK_QUERY_LIST_NOT_OWNED;
};

// Frees storage the list owns and empties it.
void havok_query_result_list_free(havok_query_result_list* list);

// False for a rigid body owned by a live general mover that the query flags
// exclude: bit 1 and mover flag 0x40, bit 2 and 0x2000000, bit 0 and no 0x10.
bool havok_query_body_accepted(const hkpWorldObject* root, uint32_t flags);

// Turns one hit into an entry (fraction clamped unless `keep`; point null:
// the position); `keys` is the root-first path or null. skip_a/skip_b give
// material 31. sort: inserted after entries of lower or equal fraction.
void havok_query_add_hit(havok_query_result_list* list, const vector3& from, const vector3& to, float t,
                         const vector3& normal, const vector3* point, hkpWorldObject* root, const uint32_t* keys,
                         bool skip_a, bool skip_b, const havok_hit_detail* detail, bool sort, bool keep);

// Casts the ray clipped to the world's extents; the list is emptied first.
// sort: hits by fraction (equal fractions keep the cast's order), else in
// the cast's order. False, the list untouched, for a start or end that is
// not finite; otherwise whether anything was hit. Main thread only.
bool havokRaycast(havok_query_input* query, havok_query_result_list* hits, bool sort);
// The cast itself, shared with the linear casts: the ray from `from` to `to`
// (already clipped) with the query's filter info, mode and flags, its hits
// added to the list. The caller fills and clears the query context.
void havok_ray_cast_segment(const havok_query_input& query, const vector3& from, const vector3& to,
                            havok_query_result_list* hits, bool sort);
// Casts `count` rays, query i into list i (each emptied first): the ends are
// clamped into the world's extents, and the first query's filter info,
// mode, flags and callback serve every ray. Hits are sorted.
void havokGroupRaycast(havok_query_input* queries, havok_query_result_list* lists, int count);

// The ray against the body of that handle alone (no filter, no world); the
// hit is added sorted to what the list holds. False without a body or hit.
bool havok_raycast_body(int32_t handle, havok_query_input* query, havok_query_result_list* list);

// Vertical probe from p + up to p - down (filter 89 when gap > 0, else 90):
// the hit nearest p, passing over hits less than `step` below a solid one
// and water whose bottom lies within `gap`; a water hit gives way only to a
// hit not below it. *out = its index in the list. A radius other than 0
// sweeps a sphere (start overlaps collected) instead of casting a ray.
bool havok_probe_ground(havok_query_result_list* list, int32_t* out, const vector3& p, float up, float down, float step,
                        float gap, float radius);

// The same with filter info 89, 90 or 87 written into the query.
bool havok_raycast_layer89(havok_query_input* query, havok_query_result_list* hits, bool sort);
bool havok_raycast_layer90(havok_query_input* query, havok_query_result_list* hits, bool sort);
bool havok_raycast_layer87(havok_query_input* query, havok_query_result_list* hits, bool sort);
