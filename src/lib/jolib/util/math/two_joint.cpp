#include "lib/jolib/util/math/two_joint.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/simd_internal.h"
#include "lib/jolib/util/math/vector.h"

namespace {

float length3(__m128 v)
{
    return std::sqrt(simd::lane0(simd::dot3(v, v)));
}

// v with its component along the unit d removed.
__m128 across(__m128 v, __m128 d)
{
    return _mm_sub_ps(v, _mm_mul_ps(d, simd::dot3(v, d)));
}

// A unit direction perpendicular to the unit d for a limb that gives none:
// the middle joint's offset from the root-to-target line keeps it on the side
// it is on; with the joint on that line, world up, then world x, across d.
__m128 fallback_bend(__m128 upper_vec, float upper, __m128 d)
{
    const float min_len = 1e-6f * std::max(upper, 1.0f);
    const __m128 candidates[3] = {upper_vec, _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f), _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f)};
    for (const __m128 c : candidates) {
        const __m128 p = across(c, d);
        const float len = length3(p);
        if (len > min_len) {
            return _mm_div_ps(p, _mm_set1_ps(len));
        }
    }
    // Not reached: world up and world x cannot both lie along d.
    return _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace

void two_joint_solve(__m128 root, __m128 middle, __m128 end, __m128 target, float swivel, __m128* middle_out,
                     __m128* end_out)
{
    const __m128 upper_vec = simd::xyz(_mm_sub_ps(middle, root));
    const __m128 lower_vec = simd::xyz(_mm_sub_ps(end, middle));
    const __m128 to_target = simd::xyz(_mm_sub_ps(target, root));
    const float upper = length3(upper_vec);
    const float lower = length3(lower_vec);
    const float dist = length3(to_target);

    constexpr float k_min_distance = 1e-6f;
    if (dist <= k_min_distance) {
        // The target sits on the root: any direction is as good as another,
        // so the upper segment keeps its direction (or its opposite, which
        // brings the end nearer its length from the root when lower > upper).
        const __m128 d = fallback_bend(upper_vec, upper, _mm_setzero_ps());
        const float along = upper >= lower ? upper : -upper;
        *middle_out = _mm_add_ps(root, _mm_mul_ps(d, _mm_set1_ps(along)));
        *end_out = target;
        return;
    }
    const __m128 d = _mm_div_ps(to_target, _mm_set1_ps(dist));

    if (upper + lower <= dist) {
        const __m128 m = _mm_add_ps(root, _mm_mul_ps(d, _mm_set1_ps(upper)));
        *middle_out = m;
        *end_out = _mm_add_ps(m, _mm_mul_ps(d, _mm_set1_ps(lower)));
        return;
    }

    // Law of cosines: how far along d the middle joint's projection lies. A
    // target nearer than |upper - lower| has no exact solution; the value is
    // kept within +-upper so that the upper segment keeps its length and the
    // joint lies on the root-to-target line.
    float along = (dist * dist + upper * upper - lower * lower) / (2.0f * dist);
    along = std::clamp(along, -upper, upper);

    // The direction from the line toward the middle joint, in the limb's
    // current plane.
    const __m128 bend_raw = simd::cross3(d, simd::cross3(upper_vec, lower_vec));
    const float bend_len2 = simd::lane0(simd::dot3(bend_raw, bend_raw));
    // Relative to the limb's size; the floor keeps the reciprocal square
    // root away from denormals, where the hardware estimate is infinite.
    const float min_bend = 1e-6f * upper * lower;
    __m128 bend;
    if (bend_len2 > std::max(min_bend * min_bend, 1e-30f)) {
        bend = _mm_mul_ps(bend_raw, simd::rsqrt_refined(_mm_set1_ps(bend_len2)));
    } else {
        bend = fallback_bend(upper_vec, upper, d);
    }

    // Turn the bend about d by the swivel angle:
    // 2((w^2 - 1/2) v + (u.v) u + w (u x v)) with u the quaternion's vector part.
    quaternion q;
    quaternion_from_axis_angle(&q, vector3_store4(d), swivel);
    const __m128 u = _mm_set_ps(0.0f, q.z, q.y, q.x);
    const __m128 w = _mm_set1_ps(q.w);
    __m128 turned = _mm_mul_ps(bend, _mm_sub_ps(_mm_mul_ps(w, w), _mm_set1_ps(0.5f)));
    turned = _mm_add_ps(turned, _mm_mul_ps(u, simd::dot3(u, bend)));
    turned = _mm_add_ps(turned, _mm_mul_ps(w, simd::cross3(u, bend)));
    turned = _mm_mul_ps(turned, _mm_set1_ps(2.0f));

    const float height = std::sqrt(std::max(upper * upper - along * along, 0.0f));
    *middle_out =
        _mm_add_ps(_mm_add_ps(root, _mm_mul_ps(d, _mm_set1_ps(along))), _mm_mul_ps(turned, _mm_set1_ps(height)));
    *end_out = target;
}
