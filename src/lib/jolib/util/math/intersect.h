// Where a moving thing first touches a shape: rays (origin and unit
// direction, unbounded ahead), segments (two points, or a start and a
// vector) and moving rectangles against planes, boxes, spheres, cylinders,
// capsules and 2D segments. A miss returns false (or 0 points) and leaves the
// outputs untouched unless a line says otherwise. No function normalises a
// ray it is given.
#pragma once

#include <limits>

#include "lib/jolib/util/math/math_types.h"

/// A ray: origin, then unit direction (24 bytes).
struct ray {
    vector3 origin;
    vector3 dir;
};
static_assert(sizeof(ray) == 24);

/// A hit: the point, then t (distance along a ray or fraction along a segment).
struct ray_hit {
    vector3 point;
    float t;
};

/// Four-lane ray: origin and unit direction in lanes 0-2.
struct alignas(16) ray4 {
    __m128 origin;
    __m128 dir;
};

/// Four-lane hit: the point, then t splatted (32 bytes).
struct alignas(16) ray_hit4 {
    __m128 point;
    __m128 t;
};
static_assert(sizeof(ray_hit4) == 32);

// Splats used by the four-lane tests. They are constant-initialised (no code
// runs to set them), so they hold their values before any static
// initialiser of any translation unit reads them.
inline constexpr __m128 k_simd_four = {4.0f, 4.0f, 4.0f, 4.0f};
inline constexpr __m128 k_simd_minus_infinity = {
    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
inline constexpr __m128 k_simd_half = {0.5f, 0.5f, 0.5f, 0.5f};
inline constexpr __m128 k_simd_infinity = {
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
inline constexpr __m128 k_simd_two = {2.0f, 2.0f, 2.0f, 2.0f};

// ---- planes (normal.p + d = 0) ----

/// The line of the ray (t of any sign) meets the plane: false only when the
/// ray runs parallel to it.
bool line_plane_intersect(vector3* out, const ray& r, const plane& p);
/// As line_plane_intersect (the point is written whenever the ray is not
/// parallel), but true only when the point lies ahead (t >= 0).
bool ray_plane_intersect(vector3* out, const ray& r, const plane& p);
/// Segment start + vec*t, t in [0, 1]. Parallel: false, nothing written.
/// Otherwise hit->t is written always, hit->point only when 0 <= t <= 1.
bool segment_plane_intersect(ray_hit* hit, const vector3& start, const vector3& vec, const plane& p);
bool segment_plane_intersect_simd(ray_hit4* hit, __m128 start, __m128 vec, const plane& p);

// ---- boxes ----

/// First point where the ray enters the box; an origin inside gives itself.
bool bbox_ray_entry(vector3* out, const vector3& min, const vector3& max, const vector3& origin, const vector3& dir);
/// bbox_ray_entry for a box of full size `size` centred on pos with rows m.
bool oriented_box_ray_entry(vector3* out, const ray& r, const vector3& pos, const matrix33& m, const vector3& size);
/// Where segment a-b reaches the box: a when a is inside, otherwise b when b
/// is inside, otherwise the entry point on the box's surface.
bool bbox_segment_entry(vector3* out, const vector3& min, const vector3& max, const vector3& a, const vector3& b);
/// bbox_segment_entry for a box of full size `size` centred on pos with rows m.
bool oriented_box_segment_entry(vector3* out, const vector3& pos, const matrix33& m, const vector3& size,
                                const vector3& a, const vector3& b);
/// Four-lane slab test: the first point of segment a-b in the box (a when a
/// is inside), accepted within 0.001 of the box.
bool aligned_bbox_segment_hit(__m128* out, const aligned_bbox& box, __m128 a, __m128 b);
/// The part of segment a-b inside the box, in *out_a (the end nearer a) and
/// *out_b; *inside_count = how many of a and b lie in the box.
bool bbox_clip_segment(vector3* out_a, vector3* out_b, int* inside_count, const vector3& min, const vector3& max,
                       const vector3& a, const vector3& b);

// ---- spheres ----

/// First point of the ray in the sphere: the origin (t = 0) when it is inside.
bool ray_sphere_intersect(ray_hit* hit, const ray& r, const vector3& centre, float radius);
bool ray_sphere_entry_simd(ray_hit4* hit, const ray4& r, __m128 centre, float radius);
/// First point of segment a-b in the sphere: a when a is inside, else the
/// entry point; false when the segment ends before reaching the sphere.
bool segment_sphere_intersect(vector3* out, const vector3& a, const vector3& b, const vector3& centre, float radius);
/// The points (0, 1 or 2) where segment a-b crosses the sphere's surface, in
/// the order solve_quadratic gives the roots; a tangent segment gives 1.
int segment_sphere_points(vector3 points[2], const vector3& a, const vector3& b, const vector3& centre, float radius);

// ---- cylinders, capsules, 2D segments, moving rectangles ----

/// Nearest hit of the ray with the capped cylinder from base to
/// base + axis*length (axis unit); *normal (optional) the outward surface
/// normal. An origin inside gives itself with t = 0 and no normal.
bool ray_cylinder_intersect(ray_hit* hit, const ray& r, const vector3& base, const vector3& axis, float length,
                            float radius, vector3* normal = nullptr);
/// Four-lane slab form of ray_cylinder_intersect (no normal).
bool ray_cylinder_entry_simd(ray_hit4* hit, const ray4& r, __m128 base, __m128 axis, float length, float radius);
/// The points (0 to 2) where segment a0-a1 crosses the surface of the capsule
/// of radius r around segment b0-b1.
int segment_capsule_points(vector3 points[2], const vector3& a0, const vector3& a1, const vector3& b0,
                           const vector3& b1, float r);
/// Two 2D segments cross (ends included); *out (optional) the crossing.
/// Nearly parallel segments (|cross| < 1e-4) never cross.
bool segment_segment_intersect_2d(const vector2& a0, const vector2& a1, const vector2& b0, const vector2& b1,
                                  vector2* out = nullptr);
/// Segment a0-a1 crosses the infinite line through b0 and b1; *out (optional)
/// the crossing.
bool segment_line_intersect_2d(const vector2& a0, const vector2& a1, const vector2& b0, const vector2& b1,
                               vector2* out = nullptr);
/// First contact within [0, limit] of two rectangles moving in the x-z
/// plane, each given by its centre, half extents along its rvec (x) and fvec
/// (y), frame and displacement per unit time. On contact *t is the time;
/// when they meet later than 0, *point is the leading corner and *normal the
/// outward normal of the struck face. Already overlapping: t = 0 and neither
/// point nor normal is written.
bool swept_rect_rect_xz(const vector3& pos_a, const vector2& half_a, const matrix33& m_a, const vector3& vel_a,
                        const vector3& pos_b, const vector2& half_b, const matrix33& m_b, const vector3& vel_b,
                        float limit, float* t, vector3* point, vector3* normal);
