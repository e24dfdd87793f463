#include "game/time_of_day/plane_sets.h"

#include <xmmintrin.h>

namespace {

constexpr float k_plane_sets_filler_d = -1.0e30f;

// n.p + d at the corner that makes n.p smallest (near) or largest (far).
float plane_sets_corner_distance(const plane& p, const vector3& lo, const vector3& hi, bool far)
{
    const float x = (p.normal.x >= 0.0f) == far ? hi.x : lo.x;
    const float y = (p.normal.y >= 0.0f) == far ? hi.y : lo.y;
    const float z = (p.normal.z >= 0.0f) == far ? hi.z : lo.z;
    return p.normal.x * x + p.normal.y * y + p.normal.z * z + p.d;
}

}  // namespace

bool plane_set_box_test(const view_plane_set& set, const vector3& box_min, const vector3& box_max)
{
    for (int32_t i = 0; i < set.count; ++i) {
        if (plane_sets_corner_distance(set.planes[i], box_min, box_max, false) > 0.0f) {
            return false;
        }
    }
    return true;
}

bool occluder_box_test(const view_plane_set& occluder, const vector3& box_min, const vector3& box_max)
{
    if (occluder.count <= 0) {
        return false;
    }
    for (int32_t i = 0; i < occluder.count; ++i) {
        if (plane_sets_corner_distance(occluder.planes[i], box_min, box_max, true) > 0.0f) {
            return false;
        }
    }
    return true;
}

void plane_set_group(const view_plane_set& set, view_plane_groups* out)
{
    const int32_t count = set.count < 0 ? 0 : (set.count < VIEW_PLANE_SET_PLANES ? set.count : VIEW_PLANE_SET_PLANES);
    for (int32_t i = 0; i < VIEW_PLANE_SET_PLANES; ++i) {
        const bool used = i < count;
        const plane& p = set.planes[i];
        out->lanes[i / 4][0][i % 4] = used ? p.normal.x : 0.0f;
        out->lanes[i / 4][1][i % 4] = used ? p.normal.y : 0.0f;
        out->lanes[i / 4][2][i % 4] = used ? p.normal.z : 0.0f;
        out->lanes[i / 4][3][i % 4] = used ? p.d : k_plane_sets_filler_d;
    }
    out->groups = (count + 3) / 4;
}

bool plane_groups_box_test(const view_plane_groups& set, const vector3& box_min, const vector3& box_max)
{
    // Per lane the corner nearest inside (min where the normal is >= 0),
    // summed in the same order as the plain test so the answers match.
    const __m128 lo_x = _mm_set1_ps(box_min.x);
    const __m128 lo_y = _mm_set1_ps(box_min.y);
    const __m128 lo_z = _mm_set1_ps(box_min.z);
    const __m128 hi_x = _mm_set1_ps(box_max.x);
    const __m128 hi_y = _mm_set1_ps(box_max.y);
    const __m128 hi_z = _mm_set1_ps(box_max.z);
    const __m128 zero = _mm_setzero_ps();
    __m128 outside = zero;
    for (int32_t g = 0; g < set.groups; ++g) {
        const __m128 nx = _mm_load_ps(set.lanes[g][0]);
        const __m128 ny = _mm_load_ps(set.lanes[g][1]);
        const __m128 nz = _mm_load_ps(set.lanes[g][2]);
        const __m128 d = _mm_load_ps(set.lanes[g][3]);
        const __m128 mx = _mm_cmpge_ps(nx, zero);
        const __m128 my = _mm_cmpge_ps(ny, zero);
        const __m128 mz = _mm_cmpge_ps(nz, zero);
        const __m128 x = _mm_or_ps(_mm_and_ps(mx, lo_x), _mm_andnot_ps(mx, hi_x));
        const __m128 y = _mm_or_ps(_mm_and_ps(my, lo_y), _mm_andnot_ps(my, hi_y));
        const __m128 z = _mm_or_ps(_mm_and_ps(mz, lo_z), _mm_andnot_ps(mz, hi_z));
        const __m128 distance =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, x), _mm_mul_ps(ny, y)), _mm_mul_ps(nz, z)), d);
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(distance, zero));
    }
    return _mm_movemask_ps(outside) == 0;
}

bool plane_groups_sphere_test(const view_plane_groups& set, const vector3& centre, float radius)
{
    const __m128 cx = _mm_set1_ps(centre.x);
    const __m128 cy = _mm_set1_ps(centre.y);
    const __m128 cz = _mm_set1_ps(centre.z);
    const __m128 r = _mm_set1_ps(radius);
    __m128 outside = _mm_setzero_ps();
    for (int32_t g = 0; g < set.groups; ++g) {
        const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(set.lanes[g][0]), cx),
                                                                 _mm_mul_ps(_mm_load_ps(set.lanes[g][1]), cy)),
                                                      _mm_mul_ps(_mm_load_ps(set.lanes[g][2]), cz)),
                                           _mm_load_ps(set.lanes[g][3]));
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(distance, r));
    }
    return _mm_movemask_ps(outside) == 0;
}
