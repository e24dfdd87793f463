// Boolean shape tests: containment of a point, overlap of two shapes, box
// outcodes and the silhouette of a box seen from a point. Shapes are loose
// arguments (see each line); boundaries count as inside unless a line says
// otherwise. Four-lane forms compare lanes 0-2 only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// ---- containment ----

/// min <= p <= max on x, y and z.
bool bbox_contains_point(const vector3& p, const vector3& min, const vector3& max);
bool aligned_bbox_contains_point(__m128 p, const aligned_bbox& box);
/// p taken into the frame (pos, m) lies in [min, max].
bool oriented_bbox_contains_point(const vector3& p, const vector3& pos, const matrix33& m, const vector3& min,
                                  const vector3& max);
/// p taken into the frame of the rigid m44 lies in box.
bool matrix44_box_contains_point(__m128 p, const matrix44& m44, const aligned_bbox& box);
/// |p - c|^2 <= r^2.
bool point_within_radius(const vector3& c, float r, const vector3& p);
/// 0 <= (p - base).axis <= height and p within radius of the axis (unit).
bool cylinder_contains_point(const vector3& base, const vector3& axis, float height, float radius, const vector3& p);
/// In the frame (pos, m): |local.y| <= height/2 and local.x^2 + local.z^2 <= radius^2.
bool oriented_cylinder_contains_point(const vector3& p, const vector3& pos, const matrix33& m, float height,
                                      float radius);
/// p in the cone of the unit axis and half-angle cosine cos_half. A negative
/// cosine is a cone wider than a half space (everything but the opposite
/// cone's interior); -1 or below accepts every point. The apex is inside.
bool point_in_cone(const vector3& p, const vector3& apex, const vector3& axis, float cos_half);
/// All eight corners of the box with opposite corners p and q lie strictly
/// inside the sphere.
bool bbox_inside_sphere(const vector3& c, float r, const vector3& p, const vector3& q);

// ---- overlap ----

/// The boxes overlap or touch on every axis.
bool bbox_overlap(const vector3& amin, const vector3& amax, const vector3& bmin, const vector3& bmax);
/// The distance from c to the box is <= r.
bool bbox_sphere_overlap(__m128 c, float r, const aligned_bbox& box);
/// As bbox_sphere_overlap in the x-z plane only.
bool bbox_circle_overlap_xz(__m128 c, float r, const aligned_bbox& box);
/// The box meets the shell between r_inner and r_outer around c: its nearest
/// point within r_outer and its farthest corner at r_inner or beyond.
bool bbox_sphere_shell_overlap(__m128 c, float r_inner, float r_outer, const aligned_bbox& box);
/// Separating-axis test of two oriented boxes (half extents, centre, rows);
/// touching counts as overlap.
bool obb_obb_intersect(const vector3& half_a, const vector3& centre_a, const matrix33& m_a, const vector3& half_b,
                       const vector3& centre_b, const matrix33& m_b);
/// obb_obb_intersect for boxes placed by rigid matrix44 records (axes from
/// rows 0-2, centre from row 3).
bool obb_obb_intersect_m44(const vector3& half_a, const matrix44& m44_a, const vector3& half_b, const matrix44& m44_b);
/// box_a in its own frame against box_b placed in that frame by the rigid
/// rel (rows 0-2 axes, row 3 position).
bool obb_aabb_overlap(const aligned_bbox& box_a, const matrix44& rel, const aligned_bbox& box_b);
/// box_a placed by the rigid m44_a overlaps box_b placed by the rigid m44_b.
bool aligned_bbox_test_transformed(const aligned_bbox& box_a, const matrix44& m44_a, const matrix44& m44_b,
                                   const aligned_bbox& box_b);
/// An end of segment a-b lies in the cone or the segment crosses its surface.
bool segment_cone_intersect(const vector3& a, const vector3& b, const vector3& apex, const vector3& axis,
                            float cos_half);
/// The box and the cone (unit axis, cos_half > 0) share a point.
bool bbox_cone_overlap(const aligned_bbox& box, const vector3& apex, const vector3& axis, float cos_half);

// ---- outcodes and silhouettes ----

enum : uint32_t {
    k_outcode_above_max_x = 0x01,
    k_outcode_below_min_x = 0x02,
    k_outcode_above_max_y = 0x04,
    k_outcode_below_min_y = 0x08,
    k_outcode_below_min_z = 0x10,
    k_outcode_above_max_z = 0x20,
};
/// The faces of the box that p lies beyond (0 inside).
uint32_t bbox_outcode(const vector3& min, const vector3& max, const vector3& p);

/// The corners of the box that outline it seen from viewpoint, in outline
/// order; returns their number (0 when the viewpoint is inside, else 4 or 6).
int bbox_silhouette(const aligned_bbox& box, vector3 vertices[6], const vector3& viewpoint);
