// Axis-aligned boxes (bbox, aligned_bbox) and 2D rectangles: growth, corners,
// carrying a box through a rotation or frame (always to the smallest
// axis-aligned box enclosing the turned box) and point-to-box distance.
//
// Corner numbering, shared by every corner function and the silhouette table:
// 0 (max.x, max.y, min.z), 1 (max.x, min.y, min.z), 2 (min.x, min.y, min.z),
// 3 (min.x, max.y, min.z), 4-7 the same in x and y on the max.z face.
#pragma once

#include "lib/jolib/util/math/math_types.h"

/// The empty aligned_bbox: min +FLT_MAX, max -FLT_MAX (w = 1), an inverted
/// box that any growth replaces.
const aligned_bbox* aligned_bbox_empty();

/// count <= 0 leaves box untouched; otherwise the box of the points.
void bbox_from_points(bbox* box, const vector3* points, int count);
void bbox_grow_point(bbox* box, const vector3& p);
void bbox_add_point(vector3* min, vector3* max, const vector3& p);
void bbox_grow_box(bbox* box, const bbox& other);
void bbox_add_bbox(vector3* min, vector3* max, const vector3& omin, const vector3& omax);
void bbox_center(vector3* out, const bbox& box);
void bbox_size(vector3* out, const bbox& box);
/// |size.x * size.y * size.z| splatted.
void aligned_bbox_volume(__m128* out, const aligned_bbox& box);
/// Grows an aligned box by a point (lanes 0-2; lane 3 kept).
void aligned_bbox_grow_point(aligned_bbox* box, __m128 p);
/// Corner index 0-7; any other index writes nothing.
void bbox_corner(vector3* out, int index, const vector3& min, const vector3& max);
void bbox_corners(vector3 out[8], const vector3& min, const vector3& max);
void aligned_bbox_corners(const aligned_bbox& box, __m128 out[8]);
/// The corners minimising and maximising dir.p (a component counts as
/// positive only when > 0).
void bbox_extreme_corners(int* lowest, int* highest, const vector3& dir);
/// The enclosing axis-aligned box of the local box turned by m.
void bbox_rotate(bbox* out, const matrix33& m, const vector3& min, const vector3& max);
void bbox_transform_to_world(vector3* out_min, vector3* out_max, const matrix33& m, const vector3& pos,
                             const vector3& min, const vector3& max);
void bbox_transform_to_world_box(bbox* out, const matrix33& m, const vector3& pos, const bbox& local_box);
/// The box's half extents turned by m about its own centre.
void bbox_rotate_about_center(bbox* out, const matrix33& m, const bbox& box);
/// The enclosing box, in the frame (m, pos), of a world box.
void bbox_world_to_local(bbox* out, const matrix33& m, const vector3& pos, const bbox& world_box);
/// out = p clamped to the box; returns the squared distance (0 inside).
float bbox_closest_point(vector3* out, const vector3& min, const vector3& max, const vector3& p);
float bbox_distance_squared(const vector3& min, const vector3& max, const vector3& p);

void rect2_from_points(rect2* out, const vector2& a, const vector2& b);
void rect2_add_point(rect2* r, const vector2& p);
void rect2_union(rect2* r, const rect2& other);
/// False (out untouched) when the rectangles are apart; touching edges
/// overlap. Otherwise out = the overlap and true.
bool rect2_intersect(rect2* out, const rect2& a, const rect2& b);
