#include "lib/jolib/util/math/vector.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/scalar.h"
#include "lib/jolib/util/math/simd_internal.h"

void vector3_flatten_y(vector3* out, const vector3& v)
{
    *out = {v.x, 0.0f, v.z};
}

void vector3_normalize_xz(vector3* out, const vector3& v)
{
    const float inv = 1.0f / std::sqrt(v.x * v.x + v.z * v.z);
    *out = {v.x * inv, 0.0f, v.z * inv};
}

void vector3_normalize_xz_safe(vector3* out, const vector3& v)
{
    const float len = std::sqrt(v.x * v.x + v.z * v.z);
    if (len < k_normalize_min_length) {
        *out = {1.0f, 0.0f, 0.0f};
        return;
    }
    const float inv = 1.0f / len;
    *out = {v.x * inv, 0.0f, v.z * inv};
}

void vector3_normalize_safe(vector3* out, const vector3& v)
{
    const float len = vector3_length(v);
    if (len < k_normalize_min_length) {
        *out = {1.0f, 0.0f, 0.0f};
        return;
    }
    *out = v * (1.0f / len);
}

float vector3_distance(const vector3& a, const vector3& b)
{
    return vector3_length(a - b);
}

float vector3_distance_xz(const vector3& a, const vector3& b)
{
    return std::sqrt(vector3_distance_xz_squared(a, b));
}

float vector3_distance_xz_squared(const vector3& a, const vector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

float vector3_length_approx(const vector3& v)
{
    float c[3] = {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
    std::sort(c, c + 3);
    return c[2] + c[1] * 0.125f + c[0] * 0.0625f;
}

bool vector3_near_equal(const vector3& a, const vector3& b, float eps)
{
    return float_near_equal(a.x, b.x, eps) && float_near_equal(a.y, b.y, eps) && float_near_equal(a.z, b.z, eps);
}

bool vector3_parallel(const vector3& a, const vector3& b, float eps)
{
    const vector3 c = vector3_cross(a, b);
    return std::fabs(c.x) < eps && std::fabs(c.y) < eps && std::fabs(c.z) < eps;
}

float vector3_dot_direction(const vector3& v, const vector3& a, const vector3& b)
{
    const vector3 d = b - a;
    return vector3_dot(v, d) / vector3_length(d);
}

float vector3_project_onto(vector3* out, const vector3& v, const vector3& dir)
{
    const float along = vector3_dot(v, dir);
    *out = dir * along;
    return along;
}

void vector3_remove_component(vector3* out, const vector3& v, const vector3& n)
{
    *out = v - n * vector3_dot(v, n);
}

void vector3_project_to_plane(vector3* out, const vector3& p, const vector3& n, const vector3& q)
{
    *out = p - n * vector3_dot(n, p - q);
}

float vector3_signed_angle(const vector3& a, const vector3& b, const vector3& axis)
{
    const vector3 an = a * (1.0f / vector3_length(a));
    const vector3 bn = b * (1.0f / vector3_length(b));
    const vector3 xn = axis * (1.0f / vector3_length(axis));
    const float c = vector3_dot(an, bn);
    if (c >= 1.0f) {
        return 0.0f;
    }
    if (c <= -1.0f) {
        return k_pi;
    }
    const float angle = std::acos(std::clamp(c, -1.0f, 1.0f));
    return vector3_dot(vector3_cross(an, bn), xn) < 0.0f ? -angle : angle;
}

void vector3_rotate_about_x(vector3* out, const vector3& v, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    *out = {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}

void vector3_rotate_about_y(vector3* out, const vector3& v, float angle)
{
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    *out = {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

void vector3_rotate_about_axis(vector3* out, const vector3& p, float angle, const vector3& centre, const vector3& axis)
{
    vector3 an = axis * (1.0f / vector3_length(axis));
    vector3 e1;
    vector3 e2;
    if (std::fabs(an.x) < 1e-4f && std::fabs(an.z) < 1e-4f) {
        const float s = an.y < 0.0f ? -1.0f : 1.0f;
        an = {0.0f, s, 0.0f};
        e1 = {1.0f, 0.0f, 0.0f};
        e2 = {0.0f, 0.0f, -s};
    } else {
        e1 = vector3{an.z, 0.0f, -an.x} * (1.0f / std::sqrt(an.x * an.x + an.z * an.z));
        e2 = vector3_cross(an, e1);
    }
    const vector3 d = p - centre;
    const float i = vector3_dot(d, e1);
    const float j = vector3_dot(d, e2);
    const float h = vector3_dot(d, an);
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    *out = centre + e1 * (i * c - j * s) + e2 * (i * s + j * c) + an * h;
}

void vector3_rotate_to_world(vector3* out, const vector3& v, const matrix33& m)
{
    *out = m.rvec * v.x + m.uvec * v.y + m.fvec * v.z;
}

void vector3_rotate_to_local(vector3* out, const vector3& v, const matrix33& m)
{
    *out = {vector3_dot(v, m.rvec), vector3_dot(v, m.uvec), vector3_dot(v, m.fvec)};
}

void vector3_transform_to_world(vector3* p, const vector3& pos, const matrix33& m)
{
    vector3_rotate_to_world(p, *p, m);
    *p += pos;
}

void vector3_transform_to_local(vector3* p, const vector3& pos, const matrix33& m)
{
    vector3_rotate_to_local(p, *p - pos, m);
}

float triangle_normal(vector3* out, const vector3& p1, const vector3& p2, const vector3& p3)
{
    const vector3 c = vector3_cross(p2 - p1, p3 - p2);
    const float len = vector3_length(c);
    *out = c * (1.0f / len);
    return len;
}

float vector2_distance_squared(const vector2& a, const vector2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool vector2_is_zero(const vector2& v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

bool vector2_is_finite(const vector2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float vector2_normalize_fast(vector2* v)
{
    const float len = std::sqrt(v->x * v->x + v->y * v->y);
    const float inv = 1.0f / len;
    v->x *= inv;
    v->y *= inv;
    return len;
}

float vector2_normalize(vector2* v)
{
    const float len = std::sqrt(v->x * v->x + v->y * v->y);
    if (len == 0.0f) {
        *v = {1.0f, 0.0f};
        return 1.0f;
    }
    const float inv = 1.0f / len;
    v->x *= inv;
    v->y *= inv;
    return len;
}

// ---- four lanes ----

void vector_sin_cos4(__m128 x, __m128* sines, __m128* cosines)
{
    using namespace simd;
    // q = round(x * 2/pi), halves away from zero.
    const __m128 scaled = _mm_mul_ps(x, splat(0.63661975f));
    const __m128 half = _mm_or_ps(splat(0.5f), _mm_and_ps(scaled, splat(-0.0f)));
    const __m128i qi = _mm_cvttps_epi32(_mm_add_ps(scaled, half));
    const __m128 q = _mm_cvtepi32_ps(qi);
    // r = x - q*pi/2 with pi/2 split in three (the first two parts short
    // enough that q times them is exact), so that the reduction keeps its
    // bits far from zero: a two-part split of 1.5707963 and 7.54979e-8 is
    // off by 5e-8 per quadrant, several ulp of the result at 100 rad.
    __m128 r = _mm_sub_ps(x, _mm_mul_ps(q, splat(1.5703125f)));
    r = _mm_sub_ps(r, _mm_mul_ps(q, splat(4.837512969970703125e-4f)));
    r = _mm_sub_ps(r, _mm_mul_ps(q, splat(7.54978995489188216e-8f)));
    const __m128 g = _mm_mul_ps(r, r);
    __m128 sp = _mm_add_ps(_mm_mul_ps(splat(-1.950727e-4f), g), splat(8.332076e-3f));
    sp = _mm_sub_ps(_mm_mul_ps(sp, g), splat(0.16666652f));
    const __m128 s = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(r, g), sp));
    __m128 cp = _mm_add_ps(_mm_mul_ps(splat(-1.3602249e-3f), g), splat(4.1656695e-2f));
    cp = _mm_sub_ps(_mm_mul_ps(cp, g), splat(0.49999902f));
    const __m128 c = _mm_add_ps(splat(1.0f), _mm_mul_ps(g, cp));

    const __m128i one = _mm_set1_epi32(1);
    const __m128i two = _mm_set1_epi32(2);
    const __m128i qc = _mm_add_epi32(qi, one);
    const __m128 sin_swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(qi, one), one));
    const __m128 sin_neg = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(qi, two), 30));
    const __m128 cos_swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(qc, one), one));
    const __m128 cos_neg = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(qc, two), 30));
    *sines = _mm_xor_ps(select(s, c, sin_swap), sin_neg);
    *cosines = _mm_xor_ps(select(s, c, cos_swap), cos_neg);
}

void vector3_signed_angle_simd(__m128* out, __m128 a, __m128 b, __m128 axis)
{
    using namespace simd;
    a = xyz(a);
    b = xyz(b);
    axis = xyz(axis);
    const __m128 an = _mm_mul_ps(a, rsqrt_refined(dot3(a, a)));
    const __m128 bn = _mm_mul_ps(b, rsqrt_refined(dot3(b, b)));
    const __m128 c = dot3(an, bn);
    __m128 angle = acos_poly(c);
    const __m128 negative = _mm_cmplt_ps(dot3(cross3(an, bn), axis), _mm_setzero_ps());
    angle = select(angle, _mm_sub_ps(_mm_setzero_ps(), angle), negative);
    angle = select(angle, _mm_setzero_ps(), _mm_cmpge_ps(c, splat(1.0f)));
    angle = select(angle, splat(3.1415927f), _mm_cmple_ps(c, splat(-1.0f)));
    *out = angle;
}

void vector3_project_to_plane_simd(__m128* out, __m128 p, __m128 n, __m128 q)
{
    using namespace simd;
    *out = _mm_sub_ps(p, _mm_mul_ps(n, _mm_sub_ps(dot3(p, n), dot3(q, n))));
}

void vector3_rotate_about_axis_simd(__m128* out, __m128 p, float angle, __m128 centre, __m128 axis)
{
    using namespace simd;
    __m128 s;
    __m128 c;
    vector_sin_cos4(splat(angle * 0.5f), &s, &c);
    const __m128 u = _mm_mul_ps(xyz(axis), s);
    const __m128 w = c;
    const __m128 v = xyz(_mm_sub_ps(p, centre));
    const __m128 two = splat(2.0f);
    __m128 r = _mm_mul_ps(v, _mm_sub_ps(_mm_mul_ps(two, _mm_mul_ps(w, w)), splat(1.0f)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(two, u), dot3(u, v)));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(two, w), cross3(u, v)));
    *out = _mm_add_ps(centre, r);
}

__m128 vector_normalize_xz(__m128* v)
{
    using namespace simd;
    const __m128 flat = _mm_and_ps(*v, _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1)));
    const __m128 len = _mm_sqrt_ps(dot3(flat, flat));
    if (lane0(len) < k_normalize_min_length) {
        *v = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
        return len;
    }
    const __m128 inv = _mm_div_ps(splat(1.0f), len);
    *v = _mm_mul_ps(flat, inv);
    return inv;
}

__m128 vector_normalize_safe(__m128* v)
{
    using namespace simd;
    const __m128 v3 = xyz(*v);
    const float len = std::sqrt(lane0(dot3(v3, v3)));
    // A NaN length fails the comparison below, so test finiteness directly.
    if (!(len >= k_normalize_min_length) || !std::isfinite(len)) {
        *v = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
        return splat(k_normalize_min_length);
    }
    const __m128 inv = splat(1.0f / len);
    *v = _mm_mul_ps(v3, inv);
    return inv;
}

__m128 vector3_normalize_get_length(__m128* v)
{
    using namespace simd;
    const __m128 v3 = xyz(*v);
    const float len = std::sqrt(lane0(dot3(v3, v3)));
    if (len < k_normalize_min_length) {
        *v = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
        return _mm_setzero_ps();
    }
    *v = _mm_mul_ps(v3, splat(1.0f / len));
    return splat(len);
}

bool vector_is_zero(__m128 v)
{
    using namespace simd;
    const __m128 inside = _mm_cmplt_ps(abs(v), splat(k_normalize_min_length));
    return (_mm_movemask_ps(inside) & 7) == 7;
}
