// Closest-point queries: point to segment and line (3D, x-z, 2D and four
// lanes), segment to segment, and the 2D orientation test. Every function is
// stateless; optional outputs may be null. Distances are returned squared.
#pragma once

#include "lib/jolib/util/math/math_types.h"

/// Segments whose squared length is below this count as a single point.
inline constexpr float k_segment_min_length_squared = 1e-10f;

/// Squared distance from p to segment a-b; *closest (optional) the nearest
/// point. A segment shorter than the threshold is the point a.
float point_segment_closest(const vector3& p, const vector3& a, const vector3& b, vector3* closest = nullptr);
/// Squared distance from p to segment a-b; *t the fraction along it in
/// [0, 1]. A segment shorter than the threshold gives t = 0.5 and the
/// distance to a.
float point_segment_param(float* t, const vector3& p, const vector3& a, const vector3& b);
/// As point_segment_closest measured in the x-z plane; the closest point's y
/// is interpolated along the segment.
float point_segment_closest_xz(const vector3& p, const vector3& a, const vector3& b, vector3* closest = nullptr);
/// As point_segment_param measured in the x-z plane.
float point_segment_param_xz(float* t, const vector3& p, const vector3& a, const vector3& b);
/// 2D squared distance and fraction t; a zero-length segment gives t = 0.
float point_segment_param_2d(float* t, const vector2& p, const vector2& a, const vector2& b);
/// 2D squared distance and closest point; a zero-length segment gives a.
float point_segment_closest_2d(vector2* closest, const vector2& p, const vector2& a, const vector2& b);
/// The closest point only; a == b exactly gives a.
void segment_closest_point_2d(vector2* closest, const vector2& p, const vector2& a, const vector2& b);
/// Which side of the line (x1, y1)->(x2, y2) the point (px, py) lies on:
/// (y1 - y2)(px - x2) - (x1 - x2)(py - y2); 0 on the line, the sign tells
/// the side.
float line_side_2d(float x1, float y1, float x2, float y2, float px, float py);
/// Squared distance from p to the infinite line through a and b (a != b);
/// *closest (optional) the foot of the perpendicular.
float point_line_closest(const vector3& p, const vector3& a, const vector3& b, vector3* closest = nullptr);

/// Four lanes: *out = squared distance splatted, *closest (optional) the
/// nearest point. When every component of b - a is within 1e-5 the segment is
/// the point a.
void point_segment_distance_squared_simd(__m128* out, __m128 p, __m128 a, __m128 b, __m128* closest = nullptr);
/// Four lanes: *t = distance of the closest point from a, clamped to
/// [0, |b - a|] and splatted; *closest the point. |b - a| = 0 gives t = 0, a.
void segment_closest_point_simd(__m128* t, __m128* closest, __m128 p, __m128 a, __m128 b);
/// The closest point of segment a-b; returns its distance from a, in
/// [0, |b - a|]. |b - a| = 0 exactly gives a and 0.
float segment_closest_point(vector3* closest, const vector3& p, const vector3& a, const vector3& b);
/// Four lanes: *t = max(0, (p - origin).dir) splatted and the closest point
/// of the ray (dir unit).
void ray_closest_point_simd(__m128* t, __m128 p, __m128 origin, __m128 dir, __m128* closest);

/// The closest pair of points of segments a0-a1 and b0-b1: *s and *t their
/// fractions, *c1 and *c2 the points. A segment of squared length below 1e-4
/// is treated as its first point.
void segment_segment_closest(float* s, float* t, vector3* c1, vector3* c2, const vector3& a0, const vector3& a1,
                             const vector3& b0, const vector3& b1);

/// Signed area test of three 2D points: which side of the line q->r p lies on
/// ((p.y - q.y)(r.x - q.x) - (p.x - q.x)(r.y - q.y)).
float orient_2d(const vector2& p, const vector2& q, const vector2& r);
