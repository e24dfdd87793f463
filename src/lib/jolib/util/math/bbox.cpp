#include "lib/jolib/util/math/bbox.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/simd_internal.h"

namespace {

// Constant-initialised, so it is ready before any static initialiser runs.
constexpr aligned_bbox k_empty_aligned_bbox{{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f},
                                            {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f}};

float component(const vector3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
float& component(vector3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

const vector3& matrix_row(const matrix33& m, int i)
{
    return i == 0 ? m.rvec : (i == 1 ? m.uvec : m.fvec);
}

}  // namespace

const aligned_bbox* aligned_bbox_empty()
{
    return &k_empty_aligned_bbox;
}

void bbox_from_points(bbox* box, const vector3* points, int count)
{
    if (count <= 0) {
        return;
    }
    box->min = points[0];
    box->max = points[0];
    for (int i = 1; i < count; ++i) {
        bbox_add_point(&box->min, &box->max, points[i]);
    }
}

void bbox_grow_point(bbox* box, const vector3& p)
{
    bbox_add_point(&box->min, &box->max, p);
}

void bbox_add_point(vector3* min, vector3* max, const vector3& p)
{
    *min = {std::min(min->x, p.x), std::min(min->y, p.y), std::min(min->z, p.z)};
    *max = {std::max(max->x, p.x), std::max(max->y, p.y), std::max(max->z, p.z)};
}

void bbox_grow_box(bbox* box, const bbox& other)
{
    bbox_add_bbox(&box->min, &box->max, other.min, other.max);
}

void bbox_add_bbox(vector3* min, vector3* max, const vector3& omin, const vector3& omax)
{
    *min = {std::min(min->x, omin.x), std::min(min->y, omin.y), std::min(min->z, omin.z)};
    *max = {std::max(max->x, omax.x), std::max(max->y, omax.y), std::max(max->z, omax.z)};
}

void bbox_center(vector3* out, const bbox& box)
{
    *out = (box.min + box.max) * 0.5f;
}

void bbox_size(vector3* out, const bbox& box)
{
    *out = box.max - box.min;
}

void aligned_bbox_volume(__m128* out, const aligned_bbox& box)
{
    const float v = (box.max.x - box.min.x) * (box.max.y - box.min.y) * (box.max.z - box.min.z);
    *out = _mm_set1_ps(std::fabs(v));
}

void aligned_bbox_grow_point(aligned_bbox* box, __m128 p)
{
    const __m128 keep_w = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    const __m128 mn = _mm_load_ps(&box->min.x);
    const __m128 mx = _mm_load_ps(&box->max.x);
    _mm_store_ps(&box->min.x, simd::select(_mm_min_ps(mn, p), mn, keep_w));
    _mm_store_ps(&box->max.x, simd::select(_mm_max_ps(mx, p), mx, keep_w));
}

void bbox_corner(vector3* out, int index, const vector3& min, const vector3& max)
{
    if (index < 0 || index > 7) {
        return;
    }
    // Within a face: max-max, max-min, min-min, min-max in x and y.
    const int in_face = index & 3;
    const bool x_max = in_face == 0 || in_face == 1;
    const bool y_max = in_face == 0 || in_face == 3;
    *out = {x_max ? max.x : min.x, y_max ? max.y : min.y, index >= 4 ? max.z : min.z};
}

void bbox_corners(vector3 out[8], const vector3& min, const vector3& max)
{
    for (int i = 0; i < 8; ++i) {
        bbox_corner(&out[i], i, min, max);
    }
}

void aligned_bbox_corners(const aligned_bbox& box, __m128 out[8])
{
    const vector3 mn{box.min.x, box.min.y, box.min.z};
    const vector3 mx{box.max.x, box.max.y, box.max.z};
    for (int i = 0; i < 8; ++i) {
        vector3 c;
        bbox_corner(&c, i, mn, mx);
        out[i] = _mm_set_ps(0.0f, c.z, c.y, c.x);
    }
}

void bbox_extreme_corners(int* lowest, int* highest, const vector3& dir)
{
    // Index by the signs (x, y, z positive) into the corner numbering.
    static constexpr int k_highest[8] = {2, 6, 3, 7, 1, 5, 0, 4};
    static constexpr int k_lowest[8] = {4, 0, 5, 1, 7, 3, 6, 2};
    const int key = (dir.x > 0.0f ? 4 : 0) | (dir.y > 0.0f ? 2 : 0) | (dir.z > 0.0f ? 1 : 0);
    *highest = k_highest[key];
    *lowest = k_lowest[key];
}

void bbox_rotate(bbox* out, const matrix33& m, const vector3& min, const vector3& max)
{
    bbox r{vector3_zero, vector3_zero};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const float e = component(matrix_row(m, i), j);
            const float a = e * component(min, i);
            const float b = e * component(max, i);
            component(r.min, j) += std::min(a, b);
            component(r.max, j) += std::max(a, b);
        }
    }
    *out = r;
}

void bbox_transform_to_world(vector3* out_min, vector3* out_max, const matrix33& m, const vector3& pos,
                             const vector3& min, const vector3& max)
{
    bbox r;
    bbox_rotate(&r, m, min, max);
    *out_min = r.min + pos;
    *out_max = r.max + pos;
}

void bbox_transform_to_world_box(bbox* out, const matrix33& m, const vector3& pos, const bbox& local_box)
{
    const bbox local = local_box;
    bbox_transform_to_world(&out->min, &out->max, m, pos, local.min, local.max);
}

void bbox_rotate_about_center(bbox* out, const matrix33& m, const bbox& box)
{
    const vector3 c = (box.min + box.max) * 0.5f;
    const vector3 h = (box.max - box.min) * 0.5f;
    bbox r;
    bbox_rotate(&r, m, -h, h);
    *out = {c + r.min, c + r.max};
}

void bbox_world_to_local(bbox* out, const matrix33& m, const vector3& pos, const bbox& world_box)
{
    matrix33 t;
    matrix_transpose(&t, m);
    const bbox w = world_box;
    bbox_rotate(out, t, w.min - pos, w.max - pos);
}

float bbox_closest_point(vector3* out, const vector3& min, const vector3& max, const vector3& p)
{
    float dist = 0.0f;
    vector3 c = p;
    for (int i = 0; i < 3; ++i) {
        float& v = component(c, i);
        const float lo = component(min, i);
        const float hi = component(max, i);
        if (v < lo) {
            dist += (lo - v) * (lo - v);
            v = lo;
        } else if (v > hi) {
            dist += (v - hi) * (v - hi);
            v = hi;
        }
    }
    *out = c;
    return dist;
}

float bbox_distance_squared(const vector3& min, const vector3& max, const vector3& p)
{
    vector3 unused;
    return bbox_closest_point(&unused, min, max, p);
}

void rect2_from_points(rect2* out, const vector2& a, const vector2& b)
{
    *out = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void rect2_add_point(rect2* r, const vector2& p)
{
    *r = {std::min(r->min_x, p.x), std::min(r->min_y, p.y), std::max(r->max_x, p.x), std::max(r->max_y, p.y)};
}

void rect2_union(rect2* r, const rect2& other)
{
    *r = {std::min(r->min_x, other.min_x), std::min(r->min_y, other.min_y), std::max(r->max_x, other.max_x),
          std::max(r->max_y, other.max_y)};
}

bool rect2_intersect(rect2* out, const rect2& a, const rect2& b)
{
    if (b.min_x > a.max_x || a.min_y > b.max_y || b.min_y > a.max_y || a.min_x > b.max_x) {
        return false;
    }
    *out = {std::max(a.min_x, b.min_x), std::max(a.min_y, b.min_y), std::min(a.max_x, b.max_x),
            std::min(a.max_y, b.max_y)};
    return true;
}
