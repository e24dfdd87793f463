#include "lib/jolib/util/math/spline.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/distance.h"

void bezier_spline_init(bezier_spline* spline, int32_t count, vector3* points, vector3* in_handles,
                        vector3* out_handles)
{
    spline->points = points;
    spline->in_handles = in_handles;
    spline->out_handles = out_handles;
    spline->count = count;
}

void cardinal_spline_init(cardinal_spline* spline)
{
    spline->points = nullptr;
    spline->count = 0;
    spline->tension = 1.0f;
}

void cardinal_spline_set_points(cardinal_spline* spline, int32_t count, vector3* points)
{
    spline->points = points;
    spline->count = count;
}

void cardinal_spline_set_tension(cardinal_spline* spline, float tension)
{
    spline->tension = tension;
}

namespace {

// Where x falls: -1 before the first segment, count - 1 past the last,
// otherwise the segment index with *t the fraction. The tests are made on the
// float before any conversion, so huge or NaN parameters cannot overflow the
// integer (NaN counts as before the start).
int locate(float x, int32_t count, float* t)
{
    const float last = static_cast<float>(count - 1);
    if (!(x > -1.0f)) {
        return -1;
    }
    if (x >= last) {
        return count - 1;
    }
    const int i = static_cast<int>(x);
    *t = x - static_cast<float>(i);
    return i;
}

}  // namespace

void spline_get_point(const bezier_spline& spline, vector3* out, float x)
{
    const int32_t n = spline.count;
    if (n < 2) {
        *out = vector3_zero;
        return;
    }
    float t = 0.0f;
    const int i = locate(x, n, &t);
    if (i < 0) {
        *out = spline.points[0];
        return;
    }
    if (i >= n - 1) {
        *out = spline.points[n - 1];
        return;
    }
    // In (-1, 0) the index truncates to segment 0 and the cubic is
    // extrapolated with a negative fraction; callers stay within [0, n - 1].
    const float u = 1.0f - t;
    *out = spline.points[i] * (u * u * u) + spline.out_handles[i] * (3.0f * t * u * u) +
           spline.in_handles[i + 1] * (3.0f * t * t * u) + spline.points[i + 1] * (t * t * t);
}

void spline_get_tangent(const bezier_spline& spline, vector3* out, float x)
{
    const int32_t n = spline.count;
    if (n < 2) {
        *out = vector3_zero;
        return;
    }
    if (!(x > 0.0f)) {
        *out = (spline.out_handles[0] - spline.points[0]) * 3.0f;
        return;
    }
    if (x >= static_cast<float>(n - 1)) {
        *out = (spline.points[n - 1] - spline.in_handles[n - 1]) * 3.0f;
        return;
    }
    float t = 0.0f;
    const int i = locate(x, n, &t);
    const float u = 1.0f - t;
    *out = spline.points[i] * (-3.0f * u * u) + spline.out_handles[i] * (9.0f * t * t - 12.0f * t + 3.0f) +
           spline.in_handles[i + 1] * (6.0f * t - 9.0f * t * t) + spline.points[i + 1] * (3.0f * t * t);
}

void spline_get_second_derivative(const bezier_spline& spline, vector3* out, float x)
{
    const int32_t n = spline.count;
    if (n <= 1) {
        *out = vector3_zero;
        return;
    }
    if (!(x >= 0.0f)) {
        *out = (spline.points[0] - spline.out_handles[0] * 2.0f + spline.in_handles[1]) * 6.0f;
        return;
    }
    if (x >= static_cast<float>(n - 1)) {
        *out = (spline.out_handles[n - 2] - spline.in_handles[n - 1] * 2.0f + spline.points[n - 1]) * 6.0f;
        return;
    }
    float t = 0.0f;
    const int i = locate(x, n, &t);
    *out = spline.points[i] * (6.0f - 6.0f * t) + spline.out_handles[i] * (18.0f * t - 12.0f) +
           spline.in_handles[i + 1] * (6.0f - 18.0f * t) + spline.points[i + 1] * (6.0f * t);
}

namespace {

// Squared distance from p to segment a-b and the fraction along it, either
// in 3D or on the (x, z) components only.
float segment_param(bool xz, float* t, const vector3& p, const vector3& a, const vector3& b)
{
    if (!xz) {
        return point_segment_param(t, p, a, b);
    }
    return point_segment_param_2d(t, {p.x, p.z}, {a.x, a.z}, {b.x, b.z});
}

// The closest parameter: the nearest chord of the control polygon gives a
// first guess, then five bisection-like steps refine it on the curve itself
// (a chord of half-width 0.25, halved each step, around the current guess).
float closest_param(const bezier_spline& spline, const vector3& p, bool xz)
{
    const int32_t n = spline.count;
    if (n < 2) {
        return 0.0f;
    }
    float best = 3.4028235e38f;
    float r = 0.0f;
    for (int i = 0; i + 1 < n; ++i) {
        float t = 0.0f;
        const float d = segment_param(xz, &t, p, spline.points[i], spline.points[i + 1]);
        if (d < best) {
            best = d;
            r = static_cast<float>(i) + t;
        }
    }
    const float last = static_cast<float>(n - 1);
    float step = 0.25f;
    for (int k = 0; k < 5; ++k) {
        const float hi = std::clamp(r + step, 0.0f, last);
        const float lo = std::clamp(r - step, 0.0f, last);
        vector3 a;
        vector3 b;
        spline_get_point(spline, &a, lo);
        spline_get_point(spline, &b, hi);
        float t = 0.0f;
        segment_param(xz, &t, p, a, b);
        r = lo + (hi - lo) * t;
        step *= 0.5f;
    }
    return r;
}

}  // namespace

float spline_closest_param(const bezier_spline& spline, const vector3& p)
{
    return closest_param(spline, p, false);
}

float spline_closest_param_xz(const bezier_spline& spline, const vector3& p)
{
    return closest_param(spline, p, true);
}

float spline_length(const bezier_spline& spline, int steps, float x0, float x1)
{
    if (steps <= 0) {
        return 0.0f;
    }
    const float h = (x1 - x0) / static_cast<float>(steps);
    vector3 prev;
    spline_get_point(spline, &prev, x0);
    float length = 0.0f;
    for (int k = 1; k <= steps; ++k) {
        // Capped at x1 in the direction of travel, so a reversed range
        // measures the same curve.
        float x = x0 + h * static_cast<float>(k);
        x = h >= 0.0f ? std::min(x, x1) : std::max(x, x1);
        vector3 cur;
        spline_get_point(spline, &cur, x);
        length += vector3_length(cur - prev);
        prev = cur;
    }
    return length;
}

void cardinal_spline_get_point(const cardinal_spline& spline, vector3* out, float x)
{
    const int32_t n = spline.count;
    if (n <= 3) {
        *out = vector3_zero;
        return;
    }
    if (!(x >= 1.0f)) {
        *out = spline.points[1];
        return;
    }
    if (x >= static_cast<float>(n - 2)) {
        *out = spline.points[n - 2];
        return;
    }
    const int i = static_cast<int>(x);
    const float t = x - static_cast<float>(i);
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float s = (1.0f - spline.tension) * 0.5f;
    const float w_prev = -s * t + 2.0f * s * t2 - s * t3;
    const float w0 = 1.0f + (s - 3.0f) * t2 + (2.0f - s) * t3;
    const float w1 = s * t + (3.0f - 2.0f * s) * t2 + (s - 2.0f) * t3;
    const float w2 = -s * t2 + s * t3;
    const vector3* q = spline.points;
    *out = q[i - 1] * w_prev + q[i] * w0 + q[i + 1] * w1 + q[i + 2] * w2;
}

namespace {

bool has_arrays(const bezier_spline& s)
{
    return s.points && s.in_handles && s.out_handles;
}

void store_segment(bezier_spline* s, const vector3& p0, const vector3& c1, const vector3& c2, const vector3& p1)
{
    if (!s || !has_arrays(*s)) {
        return;
    }
    s->points[0] = p0;
    s->out_handles[0] = c1;
    s->in_handles[1] = c2;
    s->points[1] = p1;
}

}  // namespace

void bezier_split(const bezier_spline& curve, float t, bezier_spline* left, bezier_spline* right)
{
    if (curve.count != 2 || !has_arrays(curve)) {
        return;
    }
    // Everything is read before anything is written, so an output may be the
    // curve itself.
    const float u = 1.0f - t;
    const vector3 p0 = curve.points[0];
    const vector3 c1 = curve.out_handles[0];
    const vector3 c2 = curve.in_handles[1];
    const vector3 p1 = curve.points[1];
    const vector3 a = p0 * u + c1 * t;
    const vector3 b = c1 * u + c2 * t;
    const vector3 c = c2 * u + p1 * t;
    const vector3 d = a * u + b * t;
    const vector3 e = b * u + c * t;
    const vector3 m = d * u + e * t;
    store_segment(left, p0, a, d, m);
    store_segment(right, m, e, c, p1);
}

float bezier_arc_handle_factor(float angle)
{
    // (8 cos(a/2) - 4 (cos a + 1)) / (3 sin a) simplifies to this, which
    // also holds at a = 0 and a = 2pi where the quotient would be 0/0.
    return (4.0f / 3.0f) * std::tan(angle * 0.25f);
}
