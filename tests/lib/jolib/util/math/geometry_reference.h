// Plain double-precision geometry used by the randomised tests as the answer
// the float code is compared with. Written from first principles (slabs,
// interval intersection, convex maximisation) rather than by copying the
// engine's algorithms, so a shared mistake is unlikely.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "lib/jolib/util/math/math_types.h"

namespace georef {

struct dvec3 {
    double x, y, z;
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
};

inline dvec3 operator+(dvec3 a, dvec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline dvec3 operator-(dvec3 a, dvec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline dvec3 operator*(dvec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline dvec3 operator*(double s, dvec3 a)
{
    return a * s;
}
inline double dot(dvec3 a, dvec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline dvec3 cross(dvec3 a, dvec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double len(dvec3 a)
{
    return std::sqrt(dot(a, a));
}
inline dvec3 unit(dvec3 a)
{
    return a * (1.0 / len(a));
}

/// A rotation as three rows (rvec, uvec, fvec); v_world = v.x*r0 + v.y*r1 + v.z*r2.
struct dframe {
    dvec3 row[3];
};
inline dvec3 to_world(const dframe& m, dvec3 v)
{
    return m.row[0] * v.x + m.row[1] * v.y + m.row[2] * v.z;
}
inline dvec3 to_local(const dframe& m, dvec3 v)
{
    return {dot(v, m.row[0]), dot(v, m.row[1]), dot(v, m.row[2])};
}

/// Seeded source of test inputs; the same seed gives the same sequence.
class rng {
public:
    explicit rng(uint32_t seed) : gen_(seed) {}
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    dvec3 point(double extent)
    {
        return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)};
    }
    dvec3 direction()
    {
        for (;;) {
            const dvec3 v = point(1.0);
            const double l = len(v);
            if (l > 0.1 && l <= 1.0) {
                return v * (1.0 / l);
            }
        }
    }
    /// A random proper rotation (rows orthonormal, r = u x f).
    dframe rotation()
    {
        const dvec3 f = direction();
        dvec3 r = cross(direction(), f);
        while (len(r) < 0.1) {
            r = cross(direction(), f);
        }
        r = unit(r);
        return {{r, cross(f, r), f}};
    }

private:
    std::mt19937 gen_;
};

// ---- distances ----

inline double point_segment_distance_squared(dvec3 p, dvec3 a, dvec3 b)
{
    const dvec3 d = b - a;
    const double dd = dot(d, d);
    double t = dd > 0.0 ? dot(p - a, d) / dd : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const dvec3 c = a + d * t;
    return dot(p - c, p - c);
}

/// Smallest distance between two segments: the interior stationary point when
/// it lies inside both, otherwise the best of the four end-to-segment cases.
inline double segment_segment_distance_squared(dvec3 a0, dvec3 a1, dvec3 b0, dvec3 b1)
{
    double best = std::min({point_segment_distance_squared(a0, b0, b1), point_segment_distance_squared(a1, b0, b1),
                            point_segment_distance_squared(b0, a0, a1), point_segment_distance_squared(b1, a0, a1)});
    const dvec3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
    const double a = dot(d1, d1), e = dot(d2, d2), b = dot(d1, d2), c = dot(d1, r), f = dot(d2, r);
    const double den = a * e - b * b;
    if (den > 1e-12 * a * e) {
        const double s = (b * f - c * e) / den, t = (a * f - b * c) / den;
        if (s >= 0 && s <= 1 && t >= 0 && t <= 1) {
            const dvec3 g = (a0 + d1 * s) - (b0 + d2 * t);
            best = std::min(best, dot(g, g));
        }
    }
    return best;
}

inline double point_box_distance_squared(dvec3 p, dvec3 lo, dvec3 hi)
{
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double v = std::clamp(p[i], lo[i], hi[i]) - p[i];
        s += v * v;
    }
    return s;
}

/// Largest distance squared from p to a point of the box.
inline double point_box_far_squared(dvec3 p, dvec3 lo, dvec3 hi)
{
    double s = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double v = std::max(std::fabs(lo[i] - p[i]), std::fabs(hi[i] - p[i]));
        s += v * v;
    }
    return s;
}

// ---- separation of oriented boxes ----

/// Signed separation of two oriented boxes along the best of the 15 candidate
/// axes (positive: apart by that much; negative: overlapping). Each axis is
/// normalised so the value is a true distance along it.
inline double obb_separation(dvec3 ca, const dframe& ma, dvec3 ha, dvec3 cb, const dframe& mb, dvec3 hb)
{
    dvec3 axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        axes[n++] = ma.row[i];
    }
    for (int i = 0; i < 3; ++i) {
        axes[n++] = mb.row[i];
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const dvec3 c = cross(ma.row[i], mb.row[j]);
            if (len(c) > 1e-6) {
                axes[n++] = unit(c);
            }
        }
    }
    double best = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
        const dvec3 l = axes[k];
        double ra = 0.0, rb = 0.0;
        for (int i = 0; i < 3; ++i) {
            ra += ha[i] * std::fabs(dot(ma.row[i], l));
            rb += hb[i] * std::fabs(dot(mb.row[i], l));
        }
        best = std::max(best, std::fabs(dot(cb - ca, l)) - ra - rb);
    }
    return best;
}

// ---- cones (convex, cos_half > 0) ----

/// How far inside the cone a point is: (v . axis) - c |v|, positive inside.
/// Concave in p, so its maximum over a convex set is found by golden search.
inline double cone_margin(dvec3 p, dvec3 apex, dvec3 axis, double c)
{
    const dvec3 v = p - apex;
    return dot(v, axis) - c * len(v);
}

template <class F>
double golden_max(F f, double lo, double hi, int iterations)
{
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < iterations; ++i) {
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = f(x2);
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = f(x1);
        }
    }
    return std::max({f1, f2, f(lo), f(hi)});
}

inline double segment_cone_margin(dvec3 a, dvec3 b, dvec3 apex, dvec3 axis, double c)
{
    return golden_max([&](double x) { return cone_margin(a + (b - a) * x, apex, axis, c); }, 0.0, 1.0, 60);
}

inline double box_cone_margin(dvec3 lo, dvec3 hi, dvec3 apex, dvec3 axis, double c)
{
    // 22 golden steps narrow each range to 3e-5 of its width: the maximum is
    // found to well within the tests' boundary margin.
    const int it = 22;
    return golden_max(
        [&](double x) {
            return golden_max(
                [&](double y) {
                    return golden_max([&](double z) { return cone_margin({x, y, z}, apex, axis, c); }, lo.z, hi.z, it);
                },
                lo.y, hi.y, it);
        },
        lo.x, hi.x, it);
}

// ---- rays and segments against convex solids: parameter intervals ----

struct interval {
    double lo, hi;
    bool empty() const { return lo > hi; }
};
inline interval intersect(interval a, interval b)
{
    return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}
constexpr double k_inf = std::numeric_limits<double>::infinity();

/// Parameters t at which o + d t lies in the slab lo <= x <= hi of one axis.
inline interval slab(double o, double d, double lo, double hi)
{
    if (d == 0.0) {
        return (o >= lo && o <= hi) ? interval{-k_inf, k_inf} : interval{k_inf, -k_inf};
    }
    const double t0 = (lo - o) / d, t1 = (hi - o) / d;
    return {std::min(t0, t1), std::max(t0, t1)};
}

inline interval box_interval(dvec3 o, dvec3 d, dvec3 lo, dvec3 hi)
{
    interval r{-k_inf, k_inf};
    for (int i = 0; i < 3; ++i) {
        r = intersect(r, slab(o[i], d[i], lo[i], hi[i]));
    }
    return r;
}

inline interval sphere_interval(dvec3 o, dvec3 d, dvec3 c, double radius)
{
    const dvec3 m = o - c;
    const double A = dot(d, d), B = 2.0 * dot(m, d), C = dot(m, m) - radius * radius;
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) {
        return {k_inf, -k_inf};
    }
    const double s = std::sqrt(disc);
    return {(-B - s) / (2.0 * A), (-B + s) / (2.0 * A)};
}

/// Capped cylinder from base to base + axis*length (axis unit).
inline interval cylinder_interval(dvec3 o, dvec3 d, dvec3 base, dvec3 axis, double length, double radius)
{
    const dvec3 m = o - base;
    interval r = slab(dot(m, axis), dot(d, axis), 0.0, length);
    const dvec3 w = d - axis * dot(d, axis), q = m - axis * dot(m, axis);
    const double A = dot(w, w), B = 2.0 * dot(w, q), C = dot(q, q) - radius * radius;
    if (A < 1e-14) {
        return C <= 0.0 ? r : interval{k_inf, -k_inf};
    }
    const double disc = B * B - 4.0 * A * C;
    if (disc < 0.0) {
        return {k_inf, -k_inf};
    }
    const double s = std::sqrt(disc);
    return intersect(r, {(-B - s) / (2.0 * A), (-B + s) / (2.0 * A)});
}

// ---- moving rectangles in the x-z plane ----

struct drect {
    double cx, cz;  // centre
    double rx, rz;  // unit right direction (x, z)
    double fx, fz;  // unit forward direction (x, z)
    double hr, hf;  // half extents along right and forward
    double vx, vz;  // displacement per unit time
};

/// Signed separation of two rectangles at time t (positive: apart).
inline double rect_separation(const drect& a, const drect& b, double t)
{
    const double dx = (b.cx + b.vx * t) - (a.cx + a.vx * t), dz = (b.cz + b.vz * t) - (a.cz + a.vz * t);
    const double ax[4][2] = {{a.rx, a.rz}, {a.fx, a.fz}, {b.rx, b.rz}, {b.fx, b.fz}};
    double best = -k_inf;
    for (const auto& l : ax) {
        const double ra = a.hr * std::fabs(a.rx * l[0] + a.rz * l[1]) + a.hf * std::fabs(a.fx * l[0] + a.fz * l[1]);
        const double rb = b.hr * std::fabs(b.rx * l[0] + b.rz * l[1]) + b.hf * std::fabs(b.fx * l[0] + b.fz * l[1]);
        best = std::max(best, std::fabs(dx * l[0] + dz * l[1]) - ra - rb);
    }
    return best;
}

}  // namespace georef

// ---- conversions to and from the engine's records ----

namespace georef {

inline dvec3 to_d(const vector3& v)
{
    return {v.x, v.y, v.z};
}
inline dvec3 to_d(__m128 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return {f[0], f[1], f[2]};
}
inline vector3 to_f(dvec3 v)
{
    return {float(v.x), float(v.y), float(v.z)};
}
inline __m128 to_lanes(dvec3 v, float w = 0.0f)
{
    return _mm_set_ps(w, float(v.z), float(v.y), float(v.x));
}
inline float lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}
inline matrix33 to_f(const dframe& m)
{
    return {to_f(m.row[0]), to_f(m.row[1]), to_f(m.row[2])};
}
/// The float frame read back, so the reference sees exactly the rows the
/// engine was given.
inline dframe to_d(const matrix33& m)
{
    return {{to_d(m.rvec), to_d(m.uvec), to_d(m.fvec)}};
}
inline aligned_bbox to_aligned(dvec3 lo, dvec3 hi)
{
    return {{float(lo.x), float(lo.y), float(lo.z), 0.0f}, {float(hi.x), float(hi.y), float(hi.z), 0.0f}};
}
inline matrix44 to_m44(const matrix33& m, const vector3& pos)
{
    matrix44 r;
    r.row[0] = _mm_set_ps(0.0f, m.rvec.z, m.rvec.y, m.rvec.x);
    r.row[1] = _mm_set_ps(0.0f, m.uvec.z, m.uvec.y, m.uvec.x);
    r.row[2] = _mm_set_ps(0.0f, m.fvec.z, m.fvec.y, m.fvec.x);
    r.row[3] = _mm_set_ps(1.0f, pos.z, pos.y, pos.x);
    return r;
}
/// A box of random corners within extent, at least min_size on each axis.
inline void random_box(rng& g, double extent, double min_size, dvec3* lo, dvec3* hi)
{
    for (int i = 0; i < 3; ++i) {
        const double a = g.uniform(-extent, extent);
        const double b = a + g.uniform(min_size, extent);
        (*lo)[i] = a;
        (*hi)[i] = b;
    }
}

}  // namespace georef
