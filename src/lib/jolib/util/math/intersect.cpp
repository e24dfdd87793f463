#include "lib/jolib/util/math/intersect.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/distance.h"
#include "lib/jolib/util/math/overlap.h"
#include "lib/jolib/util/math/scalar.h"
#include "lib/jolib/util/math/simd_internal.h"
#include "lib/jolib/util/math/vector.h"

namespace {

// The sign bits of lanes 0-2 of a comparison (bit i for lane i).
int intersect_mask3(__m128 cmp)
{
    return _mm_movemask_ps(cmp) & 7;
}

__m128 load4(const vector4& v)
{
    return _mm_load_ps(&v.x);
}

}  // namespace

// ---- planes ----

bool line_plane_intersect(vector3* out, const ray& r, const plane& p)
{
    const float nd = vector3_dot(p.normal, r.dir);
    if (nd == 0.0f) {
        return false;
    }
    const float t = -(vector3_dot(p.normal, r.origin) + p.d) / nd;
    *out = r.origin + r.dir * t;
    return true;
}

bool ray_plane_intersect(vector3* out, const ray& r, const plane& p)
{
    const float nd = vector3_dot(p.normal, r.dir);
    if (nd == 0.0f) {
        return false;
    }
    const float t = -(vector3_dot(p.normal, r.origin) + p.d) / nd;
    *out = r.origin + r.dir * t;
    return t >= 0.0f;
}

bool segment_plane_intersect(ray_hit* hit, const vector3& start, const vector3& vec, const plane& p)
{
    const float nv = vector3_dot(p.normal, vec);
    if (nv == 0.0f) {
        return false;
    }
    const float t = (vector3_dot(p.normal, start) + p.d) / -nv;
    hit->t = t;
    if (t < 0.0f || t > 1.0f) {
        return false;
    }
    hit->point = start + vec * t;
    return true;
}

bool segment_plane_intersect_simd(ray_hit4* hit, __m128 start, __m128 vec, const plane& p)
{
    const __m128 pl = _mm_loadu_ps(&p.normal.x);
    const __m128 d = _mm_shuffle_ps(pl, pl, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 nv = simd::dot3(pl, vec);
    if (simd::lane0(nv) == 0.0f) {
        return false;
    }
    const __m128 t = _mm_div_ps(_mm_add_ps(simd::dot3(pl, start), d), _mm_sub_ps(_mm_setzero_ps(), nv));
    hit->t = t;
    const float tf = simd::lane0(t);
    if (tf < 0.0f || tf > 1.0f) {
        return false;
    }
    hit->point = _mm_add_ps(start, _mm_mul_ps(vec, t));
    return true;
}

// ---- boxes ----

namespace {

float comp(const vector3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
void set_comp(vector3* v, int i, float f)
{
    (i == 0 ? v->x : (i == 1 ? v->y : v->z)) = f;
}

// The outcode bits of each axis: (beyond max, below min).
constexpr uint32_t k_axis_bits[3] = {k_outcode_above_max_x | k_outcode_below_min_x,
                                     k_outcode_above_max_y | k_outcode_below_min_y,
                                     k_outcode_above_max_z | k_outcode_below_min_z};

// Moves `from` toward `to` onto each face that `from` lies beyond (x, y, z in
// turn) and takes the first face point that lies within the box. The caller
// has made sure the outcodes share no bit, so `to` is on the near side of
// every such face and the division is by a non-zero difference.
bool clip_to_faces(vector3* out, const vector3& min, const vector3& max, const vector3& from, const vector3& to)
{
    const uint32_t code = bbox_outcode(min, max, from);
    for (int axis = 0; axis < 3; ++axis) {
        if (!(code & k_axis_bits[axis])) {
            continue;
        }
        const float f = comp(from, axis);
        const float face = f > comp(max, axis) ? comp(max, axis) : comp(min, axis);
        vector3 p = from + (to - from) * ((face - f) / (comp(to, axis) - f));
        set_comp(&p, axis, face);
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        if (comp(p, u) >= comp(min, u) && comp(p, u) <= comp(max, u) && comp(p, v) >= comp(min, v) &&
            comp(p, v) <= comp(max, v)) {
            *out = p;
            return true;
        }
    }
    return false;
}

}  // namespace

bool bbox_ray_entry(vector3* out, const vector3& min, const vector3& max, const vector3& origin, const vector3& dir)
{
    float candidate[3];
    bool inside[3];
    for (int i = 0; i < 3; ++i) {
        const float o = comp(origin, i);
        inside[i] = !(o < comp(min, i) || o > comp(max, i));
        candidate[i] = o < comp(min, i) ? comp(min, i) : comp(max, i);
    }
    if (inside[0] && inside[1] && inside[2]) {
        *out = origin;
        return true;
    }
    int best = 0;
    float best_t = -1.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = comp(dir, i);
        const float t = (inside[i] || d == 0.0f) ? -1.0f : (candidate[i] - comp(origin, i)) / d;
        // Strictly larger: on a tie the lower axis keeps the win.
        if (i == 0 || t > best_t) {
            best = i;
            best_t = t;
        }
    }
    if (best_t < 0.0f) {
        return false;
    }
    vector3 p = origin + dir * best_t;
    set_comp(&p, best, candidate[best]);
    for (int i = 0; i < 3; ++i) {
        if (i != best && (comp(p, i) < comp(min, i) || comp(p, i) > comp(max, i))) {
            return false;
        }
    }
    *out = p;
    return true;
}

bool oriented_box_ray_entry(vector3* out, const ray& r, const vector3& pos, const matrix33& m, const vector3& size)
{
    vector3 origin = r.origin;
    vector3_transform_to_local(&origin, pos, m);
    vector3 dir;
    vector3_rotate_to_local(&dir, r.dir, m);
    const vector3 half = size * 0.5f;
    vector3 local;
    if (!bbox_ray_entry(&local, -half, half, origin, dir)) {
        return false;
    }
    vector3_transform_to_world(&local, pos, m);
    *out = local;
    return true;
}

bool bbox_segment_entry(vector3* out, const vector3& min, const vector3& max, const vector3& a, const vector3& b)
{
    const uint32_t code_a = bbox_outcode(min, max, a);
    if (code_a == 0) {
        *out = a;
        return true;
    }
    // With only the far end inside, that end is the answer rather than the
    // entry point. Kept so: callers ask "where does the segment reach the
    // box" and any point of it inside will do; bbox_clip_segment gives the
    // exact entry to a caller that needs it.
    const uint32_t code_b = bbox_outcode(min, max, b);
    if (code_b == 0) {
        *out = b;
        return true;
    }
    if (code_a & code_b) {
        return false;
    }
    return clip_to_faces(out, min, max, a, b);
}

bool oriented_box_segment_entry(vector3* out, const vector3& pos, const matrix33& m, const vector3& size,
                                const vector3& a, const vector3& b)
{
    vector3 la = a;
    vector3 lb = b;
    vector3_transform_to_local(&la, pos, m);
    vector3_transform_to_local(&lb, pos, m);
    const vector3 half = size * 0.5f;
    vector3 local;
    if (!bbox_segment_entry(&local, -half, half, la, lb)) {
        return false;
    }
    vector3_transform_to_world(&local, pos, m);
    *out = local;
    return true;
}

bool aligned_bbox_segment_hit(__m128* out, const aligned_bbox& box, __m128 a, __m128 b)
{
    const __m128 lo = load4(box.min);
    const __m128 hi = load4(box.max);
    const __m128 above_min = _mm_cmpge_ps(a, lo);
    const __m128 inside = _mm_and_ps(above_min, _mm_cmple_ps(a, hi));
    const __m128 face = _mm_or_ps(_mm_and_ps(above_min, hi), _mm_andnot_ps(above_min, lo));
    const __m128 ab = _mm_sub_ps(b, a);
    // Per axis the fraction at which the segment reaches its near face; an
    // axis already inside its slab does not delay the entry.
    const __m128 frac = _mm_andnot_ps(inside, _mm_div_ps(_mm_sub_ps(face, a), ab));
    __m128 f = _mm_max_ps(_mm_max_ps(_mm_shuffle_ps(frac, frac, _MM_SHUFFLE(0, 0, 0, 0)),
                                     _mm_shuffle_ps(frac, frac, _MM_SHUFFLE(1, 1, 1, 1))),
                          _mm_shuffle_ps(frac, frac, _MM_SHUFFLE(2, 2, 2, 2)));
    f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128 p = _mm_add_ps(a, _mm_mul_ps(ab, f));
    const __m128 tol = _mm_set1_ps(0.001f);
    const __m128 ok = _mm_and_ps(_mm_cmpge_ps(p, _mm_sub_ps(lo, tol)), _mm_cmple_ps(p, _mm_add_ps(hi, tol)));
    if (intersect_mask3(ok) != 7) {
        return false;
    }
    *out = p;
    return true;
}

bool bbox_clip_segment(vector3* out_a, vector3* out_b, int* inside_count, const vector3& min, const vector3& max,
                       const vector3& a, const vector3& b)
{
    const uint32_t code_a = bbox_outcode(min, max, a);
    const uint32_t code_b = bbox_outcode(min, max, b);
    *inside_count = (code_a == 0) + (code_b == 0);
    if (code_a == 0 && code_b == 0) {
        *out_a = a;
        *out_b = b;
        return true;
    }
    if (code_a & code_b) {
        return false;
    }
    bool found_b = true;
    if (code_b == 0) {
        *out_b = b;
    } else {
        found_b = clip_to_faces(out_b, min, max, b, a);
    }
    if (code_a == 0) {
        *out_a = a;
        return true;
    }
    if (clip_to_faces(out_a, min, max, a, b)) {
        return true;
    }
    return found_b;
}

// ---- spheres ----

bool ray_sphere_intersect(ray_hit* hit, const ray& r, const vector3& centre, float radius)
{
    const vector3 m = centre - r.origin;
    const float mm = vector3_length_squared(m);
    const float r2 = radius * radius;
    if (mm <= r2) {
        hit->point = r.origin;
        hit->t = 0.0f;
        return true;
    }
    const float b = vector3_dot(m, r.dir);
    const float disc = r2 - (mm - b * b);
    if (b < 0.0f || disc < 0.0f) {
        return false;
    }
    const float t = b - std::sqrt(disc);
    hit->point = r.origin + r.dir * t;
    hit->t = t;
    return true;
}

bool ray_sphere_entry_simd(ray_hit4* hit, const ray4& r, __m128 centre, float radius)
{
    const __m128 m = _mm_sub_ps(centre, r.origin);
    const __m128 mm = simd::dot3(m, m);
    const __m128 r2 = _mm_set1_ps(radius * radius);
    if (simd::lane0(mm) <= simd::lane0(r2)) {
        hit->point = r.origin;
        hit->t = _mm_setzero_ps();
        return true;
    }
    const __m128 b = simd::dot3(m, r.dir);
    const __m128 disc = _mm_sub_ps(r2, _mm_sub_ps(mm, _mm_mul_ps(b, b)));
    if (simd::lane0(b) < 0.0f || simd::lane0(disc) < 0.0f) {
        return false;
    }
    const __m128 t = _mm_sub_ps(b, _mm_sqrt_ps(disc));
    hit->point = _mm_add_ps(r.origin, _mm_mul_ps(r.dir, t));
    hit->t = t;
    return true;
}

bool segment_sphere_intersect(vector3* out, const vector3& a, const vector3& b, const vector3& centre, float radius)
{
    const vector3 ab = b - a;
    const float len = vector3_length(ab);
    if (len <= 0.0f) {
        if (vector3_length_squared(centre - a) < radius * radius) {
            *out = a;
            return true;
        }
        return false;
    }
    const vector3 u = ab * (1.0f / len);
    const float f = vector3_dot(u, centre - a);
    if (f < -radius || f > len + radius) {
        return false;
    }
    const float h2 = vector3_length_squared(centre - (a + u * f));
    if (h2 >= radius * radius) {
        return false;
    }
    const float half_chord = std::sqrt(radius * radius - h2);
    const float entry = f - half_chord;
    if (entry > len) {
        // The line meets the sphere only past the segment's end.
        return false;
    }
    if (entry >= 0.0f) {
        *out = a + u * entry;
        return true;
    }
    // Entry behind the start: a hit only when the start is inside, i.e. the
    // sphere is not wholly behind it.
    if (f + half_chord < 0.0f) {
        return false;
    }
    *out = a;
    return true;
}

int segment_sphere_points(vector3 points[2], const vector3& a, const vector3& b, const vector3& centre, float radius)
{
    vector3 closest;
    const float dist2 = point_segment_closest(centre, a, b, &closest);
    const float r2 = radius * radius;
    if (dist2 > r2) {
        return 0;
    }
    if (dist2 == r2) {
        points[0] = closest;
        return 1;
    }
    const vector3 d = b - a;
    const vector3 m = a - centre;
    float roots[2];
    const int n =
        solve_quadratic(roots, vector3_length_squared(d), 2.0f * vector3_dot(d, m), vector3_length_squared(m) - r2);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (roots[i] >= 0.0f && roots[i] <= 1.0f) {
            points[count++] = a + d * roots[i];
        }
    }
    return count;
}

// ---- cylinders and capsules ----

bool ray_cylinder_intersect(ray_hit* hit, const ray& r, const vector3& base, const vector3& axis, float length,
                            float radius, vector3* normal)
{
    const float r2 = radius * radius;
    const float g = vector3_dot(axis, r.dir);
    const vector3 m = r.origin - base;
    const float h0 = vector3_dot(axis, m);
    const vector3 q = m - axis * h0;

    float best = std::numeric_limits<float>::infinity();
    vector3 best_normal{};
    float slab_lo = -std::numeric_limits<float>::infinity();
    float slab_hi = std::numeric_limits<float>::infinity();
    if (g != 0.0f) {
        const float t0 = -h0 / g;
        const float t1 = t0 + length / g;
        slab_lo = std::min(t0, t1);
        slab_hi = std::max(t0, t1);
        if (t0 >= 0.0f && vector3_length_squared(r.origin + r.dir * t0 - base) <= r2) {
            best = t0;
            best_normal = -axis;
        }
        const vector3 top = base + axis * length;
        if (t1 >= 0.0f && t1 < best && vector3_length_squared(r.origin + r.dir * t1 - top) <= r2) {
            best = t1;
            best_normal = axis;
        }
    } else if (h0 < 0.0f || h0 > length) {
        return false;
    }
    if (slab_lo <= 0.0f && 0.0f <= slab_hi && vector3_length_squared(q) <= r2) {
        hit->point = r.origin;
        hit->t = 0.0f;
        return true;
    }

    // The side: |q + w t|^2 = r^2 with w the part of dir across the axis.
    const vector3 w = r.dir - axis * g;
    const float qa = vector3_length_squared(w);
    if (qa > 0.0f) {
        const float qb = 2.0f * vector3_dot(w, q);
        const float qc = vector3_length_squared(q) - r2;
        const float disc = qb * qb - 4.0f * qa * qc;
        if (disc >= 0.0f) {
            const float s = std::sqrt(disc);
            const float roots[2] = {(-qb - s) / (2.0f * qa), (-qb + s) / (2.0f * qa)};
            for (const float t : roots) {
                if (t >= 0.0f && t < best && t >= slab_lo && t <= slab_hi) {
                    const vector3 p = r.origin + r.dir * t;
                    const vector3 foot = base + axis * std::max(0.0f, vector3_dot(p - base, axis));
                    vector3_normalize_safe(&best_normal, p - foot);
                    best = t;
                    break;
                }
            }
        }
    }
    if (!(best < std::numeric_limits<float>::infinity())) {
        return false;
    }
    hit->t = best;
    hit->point = r.origin + r.dir * best;
    if (normal) {
        *normal = best_normal;
    }
    return true;
}

bool ray_cylinder_entry_simd(ray_hit4* hit, const ray4& r, __m128 base, __m128 axis, float length, float radius)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 g = simd::dot3(axis, r.dir);
    const __m128 m = _mm_sub_ps(r.origin, base);
    const __m128 h0 = simd::dot3(axis, m);
    const __m128 q = _mm_sub_ps(m, _mm_mul_ps(axis, h0));
    const __m128 w = _mm_sub_ps(r.dir, _mm_mul_ps(axis, g));

    // Interval of the infinite cylinder.
    const __m128 qa = simd::dot3(w, w);
    const __m128 qb = _mm_mul_ps(k_simd_two, simd::dot3(w, q));
    const __m128 qc = _mm_sub_ps(simd::dot3(q, q), _mm_set1_ps(radius * radius));
    const __m128 disc = _mm_sub_ps(_mm_mul_ps(qb, qb), _mm_mul_ps(_mm_mul_ps(k_simd_four, qa), qc));
    const __m128 inv_2a = _mm_div_ps(k_simd_half, qa);
    const __m128 mid = _mm_mul_ps(_mm_sub_ps(zero, qb), inv_2a);
    const __m128 half_width = _mm_mul_ps(_mm_sqrt_ps(_mm_max_ps(disc, zero)), inv_2a);
    const __m128 parallel = _mm_cmpeq_ps(qa, zero);
    const __m128 within_radius = _mm_cmple_ps(qc, zero);
    const __m128 real = _mm_cmpge_ps(disc, zero);
    __m128 c_lo = simd::select(k_simd_infinity, _mm_sub_ps(mid, half_width), real);
    __m128 c_hi = simd::select(k_simd_minus_infinity, _mm_add_ps(mid, half_width), real);
    c_lo = simd::select(c_lo, simd::select(k_simd_infinity, k_simd_minus_infinity, within_radius), parallel);
    c_hi = simd::select(c_hi, simd::select(k_simd_minus_infinity, k_simd_infinity, within_radius), parallel);

    // Interval between the two cap planes.
    const __m128 len = _mm_set1_ps(length);
    const __m128 t0 = _mm_div_ps(_mm_sub_ps(zero, h0), g);
    const __m128 t1 = _mm_add_ps(t0, _mm_div_ps(len, g));
    const __m128 along = _mm_cmpeq_ps(g, zero);
    const __m128 between = _mm_and_ps(_mm_cmpge_ps(h0, zero), _mm_cmple_ps(h0, len));
    const __m128 s_lo =
        simd::select(_mm_min_ps(t0, t1), simd::select(k_simd_infinity, k_simd_minus_infinity, between), along);
    const __m128 s_hi =
        simd::select(_mm_max_ps(t0, t1), simd::select(k_simd_minus_infinity, k_simd_infinity, between), along);

    const __m128 entry = _mm_max_ps(_mm_max_ps(zero, c_lo), s_lo);
    const __m128 exit = _mm_min_ps(c_hi, s_hi);
    if (!(simd::lane0(entry) <= simd::lane0(exit))) {
        return false;
    }
    hit->point = _mm_add_ps(r.origin, _mm_mul_ps(r.dir, entry));
    hit->t = entry;
    return true;
}

int segment_capsule_points(vector3 points[2], const vector3& a0, const vector3& a1, const vector3& b0,
                           const vector3& b1, float r)
{
    constexpr float k_degenerate = 1e-4f;
    const vector3 da = a1 - a0;
    const vector3 db = b1 - b0;
    if (vector3_length_squared(da) < k_degenerate) {
        return 0;
    }
    if (vector3_length_squared(db) < k_degenerate) {
        return segment_sphere_points(points, a0, a1, b0, r);
    }
    const float r2 = r * r;
    float s = 0.0f;
    float t = 0.0f;
    vector3 c1;
    vector3 c2;
    segment_segment_closest(&s, &t, &c1, &c2, a0, a1, b0, b1);
    if (vector3_length_squared(c1 - c2) > r2) {
        return 0;
    }
    const bool a0_inside = point_segment_closest(a0, b0, b1) <= r2;
    const bool a1_inside = point_segment_closest(a1, b0, b1) <= r2;
    if (a0_inside && a1_inside) {
        return 0;
    }
    // Each end outside the capsule accounts for one crossing at most.
    const int wanted = (a0_inside ? 0 : 1) + (a1_inside ? 0 : 1);
    int count = 0;

    // The end caps: only the outer half of each end sphere is capsule surface.
    vector3 cap[2];
    const int n0 = segment_sphere_points(cap, a0, a1, b0, r);
    for (int i = 0; i < n0 && count < wanted; ++i) {
        if (vector3_dot(cap[i] - b0, db) <= 0.0f) {
            points[count++] = cap[i];
        }
    }
    const int n1 = segment_sphere_points(cap, a0, a1, b1, r);
    for (int i = 0; i < n1 && count < wanted; ++i) {
        if (vector3_dot(cap[i] - b1, db) >= 0.0f) {
            points[count++] = cap[i];
        }
    }

    // The side, approached from each outside end. A hit must lie on the
    // segment, clear of the end spheres' rims, and apart from a stored point.
    const float len_a = vector3_length(da);
    const vector3 ua = da * (1.0f / len_a);
    const float len_b = vector3_length(db);
    const vector3 ub = db * (1.0f / len_b);
    const float rim2 = (r - 0.01f) * (r - 0.01f);
    auto try_side = [&](const vector3& from, const vector3& dir) {
        ray_hit hit;
        if (!ray_cylinder_intersect(&hit, ray{from, dir}, b0, ub, len_b, r) || hit.t > len_a) {
            return;
        }
        if (vector3_length_squared(hit.point - b0) < rim2 || vector3_length_squared(hit.point - b1) < rim2) {
            return;
        }
        if (count == 1 && vector3_length_squared(hit.point - points[0]) <= 1e-4f) {
            return;
        }
        points[count++] = hit.point;
    };
    if (count < wanted && !a0_inside) {
        try_side(a0, ua);
    }
    if (count < wanted && !a1_inside) {
        try_side(a1, -ua);
    }
    return count;
}

// ---- 2D segments ----

bool segment_segment_intersect_2d(const vector2& a0, const vector2& a1, const vector2& b0, const vector2& b1,
                                  vector2* out)
{
    const float dax = a1.x - a0.x;
    const float day = a1.y - a0.y;
    const float dbx = b1.x - b0.x;
    const float dby = b1.y - b0.y;
    const float den = dax * dby - day * dbx;
    if (std::fabs(den) < 1e-4f) {
        return false;
    }
    const float rx = b0.x - a0.x;
    const float ry = b0.y - a0.y;
    const float num_a = rx * dby - ry * dbx;
    const float num_b = rx * day - ry * dax;
    // Both fractions num/den in [0, 1], tested without dividing.
    if (den > 0.0f) {
        if (num_a < 0.0f || num_a > den || num_b < 0.0f || num_b > den) {
            return false;
        }
    } else if (num_a > 0.0f || num_a < den || num_b > 0.0f || num_b < den) {
        return false;
    }
    if (out) {
        const float s = num_a / den;
        *out = {a0.x + dax * s, a0.y + day * s};
    }
    return true;
}

bool segment_line_intersect_2d(const vector2& a0, const vector2& a1, const vector2& b0, const vector2& b1, vector2* out)
{
    const bool a_vertical = std::fabs(a0.x - a1.x) < 3e-4f;
    const bool b_vertical = b0.x == b1.x;
    if (a_vertical && b_vertical) {
        return false;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (a_vertical) {
        const float kb = (b0.y - b1.y) / (b0.x - b1.x);
        x = a0.x;
        y = b0.y + kb * (x - b0.x);
        if (y < std::min(a0.y, a1.y) || y > std::max(a0.y, a1.y)) {
            return false;
        }
    } else {
        const float ka = (a0.y - a1.y) / (a0.x - a1.x);
        if (b_vertical) {
            x = b0.x;
        } else {
            const float kb = (b0.y - b1.y) / (b0.x - b1.x);
            if (ka == kb) {
                return false;
            }
            x = (b0.y - a0.y + ka * a0.x - kb * b0.x) / (ka - kb);
        }
        y = a0.y + ka * (x - a0.x);
        if (x < std::min(a0.x, a1.x) || x > std::max(a0.x, a1.x)) {
            return false;
        }
    }
    if (out) {
        *out = {x, y};
    }
    return true;
}

// ---- moving rectangles ----

namespace {

struct rect_xz {
    float cx, cz;    // centre at time 0
    float vx, vz;    // displacement per unit time
    float ax[2][2];  // rvec and fvec as (x, z)
    float half[2];   // half extents along them
};

rect_xz make_rect(const vector3& pos, const vector2& half, const matrix33& m, const vector3& vel)
{
    return {pos.x, pos.z, vel.x, vel.z, {{m.rvec.x, m.rvec.z}, {m.fvec.x, m.fvec.z}}, {half.x, half.y}};
}

// The corner of r that leads along direction (dx, dz) at time t.
vector3 leading_corner(const rect_xz& r, float y, float dx, float dz, float t)
{
    float x = r.cx + r.vx * t;
    float z = r.cz + r.vz * t;
    for (int i = 0; i < 2; ++i) {
        const float s = (r.ax[i][0] * dx + r.ax[i][1] * dz) >= 0.0f ? 1.0f : -1.0f;
        x += s * r.half[i] * r.ax[i][0];
        z += s * r.half[i] * r.ax[i][1];
    }
    return {x, y, z};
}

}  // namespace

bool swept_rect_rect_xz(const vector3& pos_a, const vector2& half_a, const matrix33& m_a, const vector3& vel_a,
                        const vector3& pos_b, const vector2& half_b, const matrix33& m_b, const vector3& vel_b,
                        float limit, float* t, vector3* point, vector3* normal)
{
    const rect_xz ra = make_rect(pos_a, half_a, m_a, vel_a);
    const rect_xz rb = make_rect(pos_b, half_b, m_b, vel_b);
    const rect_xz* owner[4] = {&ra, &ra, &rb, &rb};
    const float dx = rb.cx - ra.cx;
    const float dz = rb.cz - ra.cz;
    const float vx = rb.vx - ra.vx;
    const float vz = rb.vz - ra.vz;

    float latest = 0.0f;
    float earliest = limit;
    int latest_axis = -1;
    float latest_sign = 1.0f;
    for (int k = 0; k < 4; ++k) {
        const rect_xz& own = *owner[k];
        const rect_xz& other = k < 2 ? rb : ra;
        const float lx = own.ax[k & 1][0];
        const float lz = own.ax[k & 1][1];
        float reach = own.half[k & 1];
        for (int i = 0; i < 2; ++i) {
            reach += std::fabs(other.ax[i][0] * lx + other.ax[i][1] * lz) * other.half[i];
        }
        const float w = dx * lx + dz * lz;
        const float v = vx * lx + vz * lz;
        const float w_end = w + v * limit;
        if ((w > reach && w_end > reach) || (w < -reach && w_end < -reach)) {
            return false;
        }
        if (std::fabs(v) < 1e-7f) {
            continue;
        }
        const float t_pos = (reach - w) / v;
        const float t_neg = (-reach - w) / v;
        const float entry = std::min(t_pos, t_neg);
        const float exit = std::max(t_pos, t_neg);
        if (entry > latest) {
            latest = entry;
            latest_axis = k;
            latest_sign = entry == t_pos ? 1.0f : -1.0f;
        }
        earliest = std::min(earliest, exit);
    }
    if (latest > earliest) {
        return false;
    }
    *t = latest;
    if (latest_axis < 0) {
        return true;
    }
    const rect_xz& own = *owner[latest_axis];
    const float lx = own.ax[latest_axis & 1][0] * latest_sign;
    const float lz = own.ax[latest_axis & 1][1] * latest_sign;
    if (latest_axis < 2) {
        // A face of a is struck by b's corner that leads toward a.
        *point = leading_corner(rb, pos_b.y + vel_b.y * latest, -lx, -lz, latest);
        *normal = {lx, 0.0f, lz};
    } else {
        *point = leading_corner(ra, pos_a.y + vel_a.y * latest, lx, lz, latest);
        *normal = {-lx, 0.0f, -lz};
    }
    return true;
}
