#include "game/time_of_day/plane_sets.h"

namespace {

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
