#include "lib/jolib/util/math/distance.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/simd_internal.h"

namespace {

// The sign bits of lanes 0-2 of a comparison (bit i for lane i).
int mask3(__m128 cmp)
{
    return _mm_movemask_ps(cmp) & 7;
}

}  // namespace

float point_segment_closest(const vector3& p, const vector3& a, const vector3& b, vector3* closest)
{
    const vector3 d = b - a;
    const float dd = vector3_dot(d, d);
    vector3 c = a;
    if (dd >= k_segment_min_length_squared) {
        const float t = std::clamp(vector3_dot(p - a, d) / dd, 0.0f, 1.0f);
        c = a + d * t;
    }
    if (closest) {
        *closest = c;
    }
    return vector3_length_squared(c - p);
}

float point_segment_param(float* t, const vector3& p, const vector3& a, const vector3& b)
{
    const vector3 d = b - a;
    const float dd = vector3_dot(d, d);
    if (dd < k_segment_min_length_squared) {
        // A point has no direction: report the middle so that callers
        // interpolating along it land on it either way.
        *t = 0.5f;
        return vector3_length_squared(a - p);
    }
    *t = std::clamp(vector3_dot(p - a, d) / dd, 0.0f, 1.0f);
    return vector3_length_squared(a + d * *t - p);
}

namespace {

float xz_distance_squared(const vector3& a, const vector3& b)
{
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    return dx * dx + dz * dz;
}

}  // namespace

float point_segment_closest_xz(const vector3& p, const vector3& a, const vector3& b, vector3* closest)
{
    const vector3 d = b - a;
    const float dd = d.x * d.x + d.z * d.z;
    vector3 c = a;
    if (dd >= k_segment_min_length_squared) {
        const float t = std::clamp(((p.x - a.x) * d.x + (p.z - a.z) * d.z) / dd, 0.0f, 1.0f);
        c = a + d * t;
    }
    if (closest) {
        *closest = c;
    }
    return xz_distance_squared(c, p);
}

float point_segment_param_xz(float* t, const vector3& p, const vector3& a, const vector3& b)
{
    const vector3 d = b - a;
    const float dd = d.x * d.x + d.z * d.z;
    if (dd < k_segment_min_length_squared) {
        *t = 0.5f;
        return xz_distance_squared(a, p);
    }
    *t = std::clamp(((p.x - a.x) * d.x + (p.z - a.z) * d.z) / dd, 0.0f, 1.0f);
    return xz_distance_squared(a + d * *t, p);
}

float point_segment_param_2d(float* t, const vector2& p, const vector2& a, const vector2& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dd = dx * dx + dy * dy;
    // A zero-length segment would make the quotient 0/0; it is the point a.
    const float s = dd == 0.0f ? 0.0f : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / dd, 0.0f, 1.0f);
    *t = s;
    const float ex = a.x + dx * s - p.x;
    const float ey = a.y + dy * s - p.y;
    return ex * ex + ey * ey;
}

float point_segment_closest_2d(vector2* closest, const vector2& p, const vector2& a, const vector2& b)
{
    float t = 0.0f;
    const float dist2 = point_segment_param_2d(&t, p, a, b);
    *closest = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    return dist2;
}

void segment_closest_point_2d(vector2* closest, const vector2& p, const vector2& a, const vector2& b)
{
    if (a.x == b.x && a.y == b.y) {
        *closest = a;
        return;
    }
    point_segment_closest_2d(closest, p, a, b);
}

float line_side_2d(float x1, float y1, float x2, float y2, float px, float py)
{
    return (y1 - y2) * (px - x2) - (x1 - x2) * (py - y2);
}

float point_line_closest(const vector3& p, const vector3& a, const vector3& b, vector3* closest)
{
    const vector3 d = b - a;
    const vector3 c = a + d * (vector3_dot(p - a, d) / vector3_dot(d, d));
    if (closest) {
        *closest = c;
    }
    return vector3_length_squared(c - p);
}

void point_segment_distance_squared_simd(__m128* out, __m128 p, __m128 a, __m128 b, __m128* closest)
{
    const __m128 d = _mm_sub_ps(b, a);
    const __m128 tiny = _mm_cmple_ps(simd::abs(d), _mm_set1_ps(1e-5f));
    __m128 c = a;
    if (mask3(tiny) != 7) {
        const __m128 t = _mm_div_ps(simd::dot3(_mm_sub_ps(p, a), d), simd::dot3(d, d));
        const __m128 tc = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        c = _mm_add_ps(a, _mm_mul_ps(d, tc));
    }
    const __m128 e = _mm_sub_ps(c, p);
    *out = simd::dot3(e, e);
    if (closest) {
        *closest = c;
    }
}

void segment_closest_point_simd(__m128* t, __m128* closest, __m128 p, __m128 a, __m128 b)
{
    const __m128 d = _mm_sub_ps(b, a);
    const __m128 len = _mm_sqrt_ps(simd::dot3(d, d));
    if (simd::lane0(len) == 0.0f) {
        *t = _mm_setzero_ps();
        *closest = a;
        return;
    }
    const __m128 u = _mm_div_ps(d, len);
    const __m128 s = _mm_min_ps(_mm_max_ps(simd::dot3(_mm_sub_ps(p, a), u), _mm_setzero_ps()), len);
    *t = s;
    *closest = _mm_add_ps(a, _mm_mul_ps(u, s));
}

float segment_closest_point(vector3* closest, const vector3& p, const vector3& a, const vector3& b)
{
    const vector3 d = b - a;
    const float len = vector3_length(d);
    if (len == 0.0f) {
        *closest = a;
        return 0.0f;
    }
    const vector3 u = d * (1.0f / len);
    const float s = std::clamp(vector3_dot(p - a, u), 0.0f, len);
    *closest = a + u * s;
    return s;
}

void ray_closest_point_simd(__m128* t, __m128 p, __m128 origin, __m128 dir, __m128* closest)
{
    const __m128 s = _mm_max_ps(simd::dot3(_mm_sub_ps(p, origin), dir), _mm_setzero_ps());
    *t = s;
    *closest = _mm_add_ps(origin, _mm_mul_ps(dir, s));
}

void segment_segment_closest(float* s, float* t, vector3* c1, vector3* c2, const vector3& a0, const vector3& a1,
                             const vector3& b0, const vector3& b1)
{
    constexpr float k_degenerate = 1e-4f;
    const vector3 d1 = a1 - a0;
    const vector3 d2 = b1 - b0;
    const vector3 r = a0 - b0;
    const float e = vector3_dot(d1, d1);
    const float g = vector3_dot(d2, d2);
    const float f = vector3_dot(d2, r);
    float ss = 0.0f;
    float tt = 0.0f;
    if (e < k_degenerate && g < k_degenerate) {
        // Both are points.
    } else if (e < k_degenerate) {
        tt = std::clamp(f / g, 0.0f, 1.0f);
    } else {
        const float c = vector3_dot(d1, r);
        if (g < k_degenerate) {
            ss = std::clamp(-c / e, 0.0f, 1.0f);
        } else {
            const float b = vector3_dot(d1, d2);
            const float denom = e * g - b * b;
            // Parallel segments (denom 0) have many closest pairs: start from
            // a0 and let the clamping below pick the matching t.
            ss = denom != 0.0f ? std::clamp((b * f - c * g) / denom, 0.0f, 1.0f) : 0.0f;
            tt = (b * ss + f) / g;
            if (tt < 0.0f) {
                tt = 0.0f;
                ss = std::clamp(-c / e, 0.0f, 1.0f);
            } else if (tt > 1.0f) {
                tt = 1.0f;
                ss = std::clamp((b - c) / e, 0.0f, 1.0f);
            }
        }
    }
    *s = ss;
    *t = tt;
    *c1 = a0 + d1 * ss;
    *c2 = b0 + d2 * tt;
}

float orient_2d(const vector2& p, const vector2& q, const vector2& r)
{
    return (p.y - q.y) * (r.x - q.x) - (p.x - q.x) * (r.y - q.y);
}
