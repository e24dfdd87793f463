// Planes (normal.p + d = 0, positive in front) and the plane tree: a stored
// blob describing a volume by a tree of planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

void plane_from_normal_and_point(plane* out, const vector3& n, const vector3& p);
void plane_from_normal_and_point_simd(__m128* out, __m128 n, __m128 p);
/// normal = unit((p1 - p0) x (p2 - p1)), d = -normal.p0; returns the cross
/// product's length (collinear points give a non-finite normal).
float plane_from_points(plane* out, const vector3& p0, const vector3& p1, const vector3& p2);
/// All four components negated in place.
void plane_flip(plane* p);
/// The plane seen from the frame (m, pos).
void plane_to_local(const plane& p, plane* out, const matrix33& m, const vector3& pos);
void plane_to_local_in_place(plane* p, const matrix33& m, const vector3& pos);
/// The plane carried by a rigid matrix44.
void plane_transform_simd(plane* p, const matrix44& m);

// ---- plane trees ----

/// One node: the plane it tests and its two children (0 = none; node 0 is
/// the root and can never be a child).
struct plane_tree_node {
    uint16_t plane_index;
    uint16_t behind;
    uint16_t front;
};
static_assert(sizeof(plane_tree_node) == 6);

/// The blob header as stored (little-endian). The planes follow at offset
/// 32 (16 bytes each), then the nodes (6 bytes each); the blob's size is
/// 32 + 16N + 6M rounded up to 16.
struct plane_tree {
    int32_t plane_count;
    int32_t node_count;
    plane* planes;           // set by plane_tree_fixup
    plane_tree_node* nodes;  // set by plane_tree_fixup
    uint64_t reserved;
};
static_assert(sizeof(plane_tree) == 32);

inline constexpr size_t k_plane_tree_header_size = 32;

/// The stored size of a tree of the given counts (a multiple of 16).
size_t plane_tree_blob_size(int32_t plane_count, int32_t node_count);
/// Checks a loaded blob of size bytes (8-byte aligned) and sets its two
/// pointers. Refuses (returns null, blob untouched) a blob that is shorter
/// than its counts say, has negative counts, a plane index or child index out
/// of range, a child that does not come after its parent (so every walk moves
/// forward and ends), or a chain of more than 255 nodes below the root (the
/// segment query recurses once per level). When stored_size is given it
/// receives the size rounded up to 16.
plane_tree* plane_tree_fixup(void* blob, size_t size, size_t* stored_size = nullptr);
/// True when p lies in the volume (within tol of a plane counts as in front).
/// A tree without nodes contains nothing.
bool plane_tree_contains_point(const plane_tree& tree, const vector3& p, float tol);
/// True when the whole segment a-b lies in the volume; otherwise false with
/// *out (when given) = the first point at which it leaves. No nodes: false.
bool plane_tree_segment_query(const plane_tree& tree, const vector3& a, const vector3& b, vector3* out, float tol);
