// Vector functions. Scalar forms work on packed vector3/vector2; results go
// through an output pointer that may alias an input, unless they are returned.
// The four-lane forms (suffix _simd and the vector_ family) work on __m128
// values with x, y, z in lanes 0-2; a scalar result comes back splatted.
//
// Safe normalisers compare the length (not its square) with 1e-7 and
// substitute (1, 0, 0); plain ones divide without a check.
#pragma once

#include "lib/jolib/util/math/math_types.h"

/// Lengths below this count as zero for the safe normalisers.
inline constexpr float k_normalize_min_length = 1e-7f;

// ---- vector3 ----

/// (v.x, 0, v.z).
void vector3_flatten_y(vector3* out, const vector3& v);
/// (x, 0, z) / sqrt(x^2 + z^2); no check (vertical or zero gives non-finite).
void vector3_normalize_xz(vector3* out, const vector3& v);
/// As vector3_normalize_xz; a horizontal length below 1e-7 gives (1, 0, 0).
void vector3_normalize_xz_safe(vector3* out, const vector3& v);
/// v / |v|; a length below 1e-7 gives (1, 0, 0).
void vector3_normalize_safe(vector3* out, const vector3& v);
float vector3_distance(const vector3& a, const vector3& b);
float vector3_distance_xz(const vector3& a, const vector3& b);
float vector3_distance_xz_squared(const vector3& a, const vector3& b);
/// max + mid/8 + min/16 of the absolute components: a cheap, monotone size,
/// exact on the axes and within about 12% elsewhere.
float vector3_length_approx(const vector3& v);
/// float_near_equal on each component.
bool vector3_near_equal(const vector3& a, const vector3& b, float eps);
/// Every component of a x b strictly below eps in magnitude.
bool vector3_parallel(const vector3& a, const vector3& b, float eps);
/// v . unit(b - a); no check for a == b.
float vector3_dot_direction(const vector3& v, const vector3& a, const vector3& b);
/// out = dir * (v . dir), dir taken as unit; returns v . dir.
float vector3_project_onto(vector3* out, const vector3& v, const vector3& dir);
/// out = v - n (v . n), n taken as unit.
void vector3_remove_component(vector3* out, const vector3& v, const vector3& n);
/// p projected onto the plane through q with unit normal n.
void vector3_project_to_plane(vector3* out, const vector3& p, const vector3& n, const vector3& q);
/// The angle between a and b in [0, pi], negative when (a x b) . axis < 0.
/// Parallel directions give exactly 0 and opposite ones exactly +pi.
float vector3_signed_angle(const vector3& a, const vector3& b, const vector3& axis);
void vector3_rotate_about_x(vector3* out, const vector3& v, float angle);
void vector3_rotate_about_y(vector3* out, const vector3& v, float angle);
/// p turned about the line through centre along axis (right-hand rule).
/// The axis must be non-zero.
void vector3_rotate_about_axis(vector3* out, const vector3& p, float angle, const vector3& centre, const vector3& axis);
/// v.x*rvec + v.y*uvec + v.z*fvec.
void vector3_rotate_to_world(vector3* out, const vector3& v, const matrix33& m);
/// (v.rvec, v.uvec, v.fvec).
void vector3_rotate_to_local(vector3* out, const vector3& v, const matrix33& m);
/// In place: p rotated to world, plus pos.
void vector3_transform_to_world(vector3* p, const vector3& pos, const matrix33& m);
/// In place: p - pos rotated to local.
void vector3_transform_to_local(vector3* p, const vector3& pos, const matrix33& m);
/// out = unit((p2 - p1) x (p3 - p2)); returns twice the triangle's area.
/// A degenerate triangle gives a non-finite normal.
float triangle_normal(vector3* out, const vector3& p1, const vector3& p2, const vector3& p3);

// ---- vector2 ----

float vector2_distance_squared(const vector2& a, const vector2& b);
/// Both components exactly 0.
bool vector2_is_zero(const vector2& v);
/// Neither component is infinite or NaN.
bool vector2_is_finite(const vector2& v);
/// In place, no check; returns the length.
float vector2_normalize_fast(vector2* v);
/// In place; returns the length. A length of exactly 0 sets (1, 0), returns 1.
float vector2_normalize(vector2* v);
inline constexpr float determinant_2x2(float a, float b, float c, float d)
{
    return a * d - b * c;
}

// ---- four lanes ----

/// Sine and cosine of four lanes by a polynomial after reduction by pi/2
/// (within a few ulp of the library on [-1e4, 1e4]).
void vector_sin_cos4(__m128 x, __m128* sines, __m128* cosines);
/// The signed angle of vector3_signed_angle, splatted.
void vector3_signed_angle_simd(__m128* out, __m128 a, __m128 b, __m128 axis);
/// p - n (p.n - q.n).
void vector3_project_to_plane_simd(__m128* out, __m128 p, __m128 n, __m128 q);
/// centre + (p - centre) turned by angle about the unit axis.
void vector3_rotate_about_axis_simd(__m128* out, __m128 p, float angle, __m128 centre, __m128 axis);
/// In place: y = 0, x and z scaled to unit length; returns 1/length splatted.
/// Below 1e-7 sets (1, 0, 0) and returns the (tiny) length.
__m128 vector_normalize_xz(__m128* v);
/// In place; a length below 1e-7 or non-finite gives (1, 0, 0) and returns
/// 1e-7 splatted; otherwise returns 1/length splatted.
__m128 vector_normalize_safe(__m128* v);
/// In place; a length below 1e-7 gives (1, 0, 0) and returns 0; otherwise
/// returns the length splatted.
__m128 vector3_normalize_get_length(__m128* v);
/// All of lanes 0-2 strictly within (-1e-7, 1e-7).
bool vector_is_zero(__m128 v);

/// Loads a vector3 into lanes 0-2 with w = 0.
inline __m128 vector3_load4(const vector3& v)
{
    return _mm_set_ps(0.0f, v.z, v.y, v.x);
}
/// Stores lanes 0-2.
inline vector3 vector3_store4(__m128 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return {f[0], f[1], f[2]};
}
