#include "game/objects/interior_volume.h"

#include "lib/jolib/util/math/plane.h"

bool interior_volume_contains_point(const interior_volume* volume, const vector3& point)
{
    if (volume == nullptr) {
        return false;
    }
    const bbox& b = volume->box;
    const float t = INTERIOR_VOLUME_TOLERANCE;
    const bool in_box = point.x >= b.min.x - t && point.x <= b.max.x + t && point.y >= b.min.y - t &&
                        point.y <= b.max.y + t && point.z >= b.min.z - t && point.z <= b.max.z + t;
    return in_box && (volume->tree == nullptr || plane_tree_contains_point(*volume->tree, point, t));
}

bool interior_volume_is_active(const interior_volume* volume)
{
    return volume != nullptr && (volume->interior_flags & INTERIOR_VOLUME_ACTIVE) != 0;
}
