#include "lib/jolib/util/math/overlap.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/simd_internal.h"
#include "lib/jolib/util/math/vector.h"

namespace {

// The sign bits of lanes 0-2 of a comparison (bit i for lane i).
int overlap_mask3(__m128 cmp)
{
    return _mm_movemask_ps(cmp) & 7;
}

__m128 overlap_load4(const vector4& v)
{
    return _mm_load_ps(&v.x);
}

}  // namespace

// ---- containment ----

bool bbox_contains_point(const vector3& p, const vector3& min, const vector3& max)
{
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

bool aligned_bbox_contains_point(__m128 p, const aligned_bbox& box)
{
    const __m128 in = _mm_and_ps(_mm_cmpge_ps(p, overlap_load4(box.min)), _mm_cmple_ps(p, overlap_load4(box.max)));
    return overlap_mask3(in) == 7;
}

bool oriented_bbox_contains_point(const vector3& p, const vector3& pos, const matrix33& m, const vector3& min,
                                  const vector3& max)
{
    vector3 local = p;
    vector3_transform_to_local(&local, pos, m);
    return bbox_contains_point(local, min, max);
}

namespace {

// A point taken into the frame of a rigid matrix44: (p - row3) . row_i.
__m128 matrix44_point_to_local(__m128 p, const matrix44& m)
{
    const __m128 d = _mm_sub_ps(p, m.row[3]);
    const __m128 x = simd::dot3(d, m.row[0]);
    const __m128 y = simd::dot3(d, m.row[1]);
    const __m128 z = simd::dot3(d, m.row[2]);
    const __m128 xy = _mm_unpacklo_ps(x, y);  // x y x y
    return _mm_movelh_ps(xy, z);              // x y z z
}

}  // namespace

bool matrix44_box_contains_point(__m128 p, const matrix44& m44, const aligned_bbox& box)
{
    return aligned_bbox_contains_point(matrix44_point_to_local(p, m44), box);
}

bool point_within_radius(const vector3& c, float r, const vector3& p)
{
    return vector3_length_squared(p - c) <= r * r;
}

bool cylinder_contains_point(const vector3& base, const vector3& axis, float height, float radius, const vector3& p)
{
    const vector3 v = p - base;
    const float h = vector3_dot(v, axis);
    if (h < 0.0f || h > height) {
        return false;
    }
    return vector3_length_squared(v - axis * h) <= radius * radius;
}

bool oriented_cylinder_contains_point(const vector3& p, const vector3& pos, const matrix33& m, float height,
                                      float radius)
{
    vector3 local = p;
    vector3_transform_to_local(&local, pos, m);
    return std::fabs(local.y) <= height * 0.5f && local.x * local.x + local.z * local.z <= radius * radius;
}

bool point_in_cone(const vector3& p, const vector3& apex, const vector3& axis, float cos_half)
{
    const vector3 v = p - apex;
    const float w = vector3_dot(v, axis);
    const float lim = vector3_length_squared(v) * cos_half * cos_half;
    if (cos_half >= 0.0f) {
        return w >= 0.0f && w * w >= lim;
    }
    // A half angle of pi covers all space; testing it through the opposite
    // cone would let rounding reject points on the backward axis.
    if (cos_half <= -1.0f) {
        return true;
    }
    // Wider than a half space: everything except the interior of the
    // opposite cone. Its boundary and the apex belong to this cone.
    return !(w < 0.0f && w * w > lim);
}

bool bbox_inside_sphere(const vector3& c, float r, const vector3& p, const vector3& q)
{
    const float r2 = r * r;
    for (int i = 0; i < 8; ++i) {
        const vector3 corner{(i & 1) ? q.x : p.x, (i & 2) ? q.y : p.y, (i & 4) ? q.z : p.z};
        if (!(vector3_length_squared(corner - c) < r2)) {
            return false;
        }
    }
    return true;
}

// ---- overlap ----

bool bbox_overlap(const vector3& amin, const vector3& amax, const vector3& bmin, const vector3& bmax)
{
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y && amin.z <= bmax.z &&
           bmin.z <= amax.z;
}

namespace {

// Offset from c to the nearest point of the box (0 on the axes where c is
// within the box's slab).
__m128 box_nearest_offset(__m128 c, const aligned_bbox& box)
{
    const __m128 nearest = _mm_min_ps(_mm_max_ps(c, overlap_load4(box.min)), overlap_load4(box.max));
    return _mm_sub_ps(nearest, c);
}

}  // namespace

bool bbox_sphere_overlap(__m128 c, float r, const aligned_bbox& box)
{
    const __m128 d = box_nearest_offset(c, box);
    return simd::lane0(simd::dot3(d, d)) <= r * r;
}

bool bbox_circle_overlap_xz(__m128 c, float r, const aligned_bbox& box)
{
    const __m128 xz = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
    const __m128 d = _mm_and_ps(box_nearest_offset(c, box), xz);
    return simd::lane0(simd::dot3(d, d)) <= r * r;
}

bool bbox_sphere_shell_overlap(__m128 c, float r_inner, float r_outer, const aligned_bbox& box)
{
    const __m128 near = box_nearest_offset(c, box);
    if (simd::lane0(simd::dot3(near, near)) > r_outer * r_outer) {
        return false;
    }
    const __m128 far =
        _mm_max_ps(simd::abs(_mm_sub_ps(overlap_load4(box.min), c)), simd::abs(_mm_sub_ps(overlap_load4(box.max), c)));
    return !(simd::lane0(simd::dot3(far, far)) < r_inner * r_inner);
}

namespace {

// The 15-axis separating-axis test with box b's rows R (in a's frame, R[i][j]
// = a.row_i . b.row_j) and centre offset t (in a's frame). The 1e-6 added to
// |R| keeps the cross-product axes of nearly parallel edges, which are close
// to zero vectors, from reporting a separation that rounding invented.
bool separating_axis_test(const float a[3], const float b[3], const float r[3][3], const float t[3])
{
    float abs_r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            abs_r[i][j] = std::fabs(r[i][j]) + 1e-6f;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const float rb = b[0] * abs_r[i][0] + b[1] * abs_r[i][1] + b[2] * abs_r[i][2];
        if (std::fabs(t[i]) > a[i] + rb) {
            return false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = a[0] * abs_r[0][j] + a[1] * abs_r[1][j] + a[2] * abs_r[2][j];
        const float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(tj) > ra + b[j]) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float ra = a[i1] * abs_r[i2][j] + a[i2] * abs_r[i1][j];
            const float rb = b[j1] * abs_r[i][j2] + b[j2] * abs_r[i][j1];
            const float tl = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(tl) > ra + rb) {
                return false;
            }
        }
    }
    return true;
}

vector3 row3(__m128 v)
{
    return vector3_store4(v);
}

}  // namespace

bool obb_obb_intersect(const vector3& half_a, const vector3& centre_a, const matrix33& m_a, const vector3& half_b,
                       const vector3& centre_b, const matrix33& m_b)
{
    const vector3* ra[3] = {&m_a.rvec, &m_a.uvec, &m_a.fvec};
    const vector3* rb[3] = {&m_b.rvec, &m_b.uvec, &m_b.fvec};
    float r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            r[i][j] = vector3_dot(*ra[i], *rb[j]);
        }
    }
    const vector3 d = centre_b - centre_a;
    const float t[3] = {vector3_dot(d, m_a.rvec), vector3_dot(d, m_a.uvec), vector3_dot(d, m_a.fvec)};
    const float a[3] = {half_a.x, half_a.y, half_a.z};
    const float b[3] = {half_b.x, half_b.y, half_b.z};
    return separating_axis_test(a, b, r, t);
}

bool obb_obb_intersect_m44(const vector3& half_a, const matrix44& m44_a, const vector3& half_b, const matrix44& m44_b)
{
    const matrix33 ma{row3(m44_a.row[0]), row3(m44_a.row[1]), row3(m44_a.row[2])};
    const matrix33 mb{row3(m44_b.row[0]), row3(m44_b.row[1]), row3(m44_b.row[2])};
    return obb_obb_intersect(half_a, row3(m44_a.row[3]), ma, half_b, row3(m44_b.row[3]), mb);
}

bool obb_aabb_overlap(const aligned_bbox& box_a, const matrix44& rel, const aligned_bbox& box_b)
{
    const vector3 amin = vector3_store4(overlap_load4(box_a.min));
    const vector3 amax = vector3_store4(overlap_load4(box_a.max));
    const vector3 bmin = vector3_store4(overlap_load4(box_b.min));
    const vector3 bmax = vector3_store4(overlap_load4(box_b.max));
    const float a[3] = {(amax.x - amin.x) * 0.5f, (amax.y - amin.y) * 0.5f, (amax.z - amin.z) * 0.5f};
    const float b[3] = {(bmax.x - bmin.x) * 0.5f, (bmax.y - bmin.y) * 0.5f, (bmax.z - bmin.z) * 0.5f};
    // Box a's axes are its frame's axes, so R is rel's rotation itself. The
    // boxes need not be centred on their origins: b's centre is carried into
    // a's frame and a's own centre taken off.
    const vector3 rows[3] = {row3(rel.row[0]), row3(rel.row[1]), row3(rel.row[2])};
    float r[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const vector3& rj = rows[j];
            r[i][j] = i == 0 ? rj.x : (i == 1 ? rj.y : rj.z);
        }
    }
    const vector3 cb_local = (bmin + bmax) * 0.5f;
    const vector3 cb = rows[0] * cb_local.x + rows[1] * cb_local.y + rows[2] * cb_local.z + row3(rel.row[3]);
    const vector3 d = cb - (amin + amax) * 0.5f;
    const float t[3] = {d.x, d.y, d.z};
    return separating_axis_test(a, b, r, t);
}

bool aligned_bbox_test_transformed(const aligned_bbox& box_a, const matrix44& m44_a, const matrix44& m44_b,
                                   const aligned_bbox& box_b)
{
    // The rigid inverse of a's placement: axes transposed, position taken back.
    alignas(16) float r[3][4];
    for (int i = 0; i < 3; ++i) {
        _mm_store_ps(r[i], m44_a.row[i]);
    }
    const __m128 pos = m44_a.row[3];
    matrix44 inv_a;
    for (int i = 0; i < 3; ++i) {
        inv_a.row[i] = _mm_set_ps(0.0f, r[2][i], r[1][i], r[0][i]);
    }
    const float tx = -simd::lane0(simd::dot3(pos, m44_a.row[0]));
    const float ty = -simd::lane0(simd::dot3(pos, m44_a.row[1]));
    const float tz = -simd::lane0(simd::dot3(pos, m44_a.row[2]));
    inv_a.row[3] = _mm_set_ps(1.0f, tz, ty, tx);
    matrix44 rel;
    matrix44_multiply(m44_b, &rel, inv_a);
    return obb_aabb_overlap(box_a, rel, box_b);
}

bool segment_cone_intersect(const vector3& a, const vector3& b, const vector3& apex, const vector3& axis,
                            float cos_half)
{
    if (point_in_cone(a, apex, axis, cos_half) || point_in_cone(b, apex, axis, cos_half)) {
        return true;
    }
    const vector3 ab = b - a;
    const float h = vector3_length(ab);
    vector3 u{1.0f, 0.0f, 0.0f};
    if (std::fabs(ab.x) > 1e-5f || std::fabs(ab.y) > 1e-5f || std::fabs(ab.z) > 1e-5f) {
        u = ab * (1.0f / h);
    }
    const vector3 v = a - apex;
    const float c2 = cos_half * cos_half;
    const float ua = vector3_dot(u, axis);
    const float va = vector3_dot(v, axis);
    // Points x along u on the double cone: ((v + x u).axis)^2 = |v + x u|^2 c^2.
    const float qa = ua * ua - c2;
    const float qb = 2.0f * (ua * va - vector3_dot(u, v) * c2);
    const float qc = va * va - vector3_length_squared(v) * c2;
    float roots[2];
    int count = 0;
    if (std::fabs(qa) <= k_float_epsilon) {
        if (std::fabs(qb) <= k_float_epsilon) {
            return std::fabs(qc) <= k_float_epsilon;
        }
        roots[count++] = -qc / qb;
    } else {
        const float disc = qb * qb - 4.0f * qa * qc;
        if (disc < 0.0f) {
            return false;
        }
        const float s = std::sqrt(disc);
        roots[count++] = (-qb - s) / (2.0f * qa);
        roots[count++] = (-qb + s) / (2.0f * qa);
    }
    for (int i = 0; i < count; ++i) {
        const float x = roots[i];
        // Only crossings of the cone's own nappe count, not of its mirror.
        if (x > 0.0f && x < h && vector3_dot(v + u * x, axis) * cos_half >= 0.0f) {
            return true;
        }
    }
    return false;
}

// ---- outcodes and silhouettes ----

uint32_t bbox_outcode(const vector3& min, const vector3& max, const vector3& p)
{
    uint32_t code = 0;
    if (p.x > max.x) {
        code |= k_outcode_above_max_x;
    } else if (p.x < min.x) {
        code |= k_outcode_below_min_x;
    }
    if (p.y > max.y) {
        code |= k_outcode_above_max_y;
    } else if (p.y < min.y) {
        code |= k_outcode_below_min_y;
    }
    if (p.z > max.z) {
        code |= k_outcode_above_max_z;
    } else if (p.z < min.z) {
        code |= k_outcode_below_min_z;
    }
    return code;
}

namespace {

// For each view code (9 x-digit + 3 y-digit + z-digit; digit 0 inside the
// slab, 1 below min, 2 above max) the corners outlining the box, in order;
// 8 ends a list of four.
constexpr uint8_t k_silhouette[27][6] = {
    {8, 8, 8, 8, 8, 8}, {3, 0, 1, 2, 8, 8}, {4, 7, 6, 5, 8, 8}, {2, 1, 5, 6, 8, 8}, {6, 2, 3, 0, 1, 5},
    {1, 5, 4, 7, 6, 2}, {7, 4, 0, 3, 8, 8}, {2, 3, 7, 4, 0, 1}, {3, 7, 6, 5, 4, 0}, {7, 3, 2, 6, 8, 8},
    {7, 3, 0, 1, 2, 6}, {4, 7, 3, 2, 6, 5}, {3, 2, 1, 5, 6, 7}, {3, 0, 1, 5, 6, 7}, {3, 2, 1, 5, 4, 7},
    {6, 7, 4, 0, 3, 2}, {6, 7, 4, 0, 1, 2}, {4, 0, 3, 2, 6, 5}, {0, 4, 5, 1, 8, 8}, {3, 0, 4, 5, 1, 2},
    {0, 4, 7, 6, 5, 1}, {4, 5, 6, 2, 1, 0}, {4, 5, 6, 2, 3, 0}, {0, 4, 7, 6, 2, 1}, {1, 0, 3, 7, 4, 5},
    {3, 7, 4, 5, 1, 2}, {0, 3, 7, 6, 5, 1},
};

int view_digit(float v, float lo, float hi)
{
    return v < lo ? 1 : (v > hi ? 2 : 0);
}

}  // namespace

int bbox_silhouette(const aligned_bbox& box, vector3 vertices[6], const vector3& viewpoint)
{
    const vector3 lo = vector3_store4(overlap_load4(box.min));
    const vector3 hi = vector3_store4(overlap_load4(box.max));
    const int code = 9 * view_digit(viewpoint.x, lo.x, hi.x) + 3 * view_digit(viewpoint.y, lo.y, hi.y) +
                     view_digit(viewpoint.z, lo.z, hi.z);
    int n = 0;
    for (const uint8_t corner : k_silhouette[code]) {
        if (corner == 8) {
            break;
        }
        // Corner numbering: 0-3 on the min.z face, 4-7 on max.z, each face
        // running (max, max), (max, min), (min, min), (min, max) in x and y.
        const int k = corner & 3;
        vertices[n++] = {k < 2 ? hi.x : lo.x, (k == 0 || k == 3) ? hi.y : lo.y, corner < 4 ? lo.z : hi.z};
    }
    return n;
}

bool bbox_cone_overlap(const aligned_bbox& box, const vector3& apex, const vector3& axis, float cos_half)
{
    const __m128 apex4 = vector3_load4(apex);
    if (aligned_bbox_contains_point(apex4, box)) {
        return true;
    }
    aligned_bbox rel;
    _mm_store_ps(&rel.min.x, _mm_sub_ps(overlap_load4(box.min), apex4));
    _mm_store_ps(&rel.max.x, _mm_sub_ps(overlap_load4(box.max), apex4));
    vector3 verts[6];
    const int n = bbox_silhouette(rel, verts, vector3_zero);
    if (n == 0) {
        return true;
    }
    // The axis passes through the box when it lies on the inner side of every
    // outline edge; otherwise the cone reaches the box only across an edge
    // that the axis lies outside of.
    bool axis_inside = true;
    vector3 prev = verts[n - 1];
    for (int i = 0; i < n; ++i) {
        const vector3 cur = verts[i];
        if (vector3_dot(vector3_cross(cur, prev), axis) < 0.0f) {
            if (segment_cone_intersect(prev, cur, vector3_zero, axis, cos_half)) {
                return true;
            }
            axis_inside = false;
        }
        prev = cur;
    }
    return axis_inside;
}
