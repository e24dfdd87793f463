// Plane sets: the view's frustum planes and the occluders' shadow volumes as
// the visibility queries test boxes against them. Normals point out of the
// volume: a point is outside a plane when n.p + d > 0.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t VIEW_PLANE_SET_PLANES = 12;

struct view_plane_set {
    plane planes[VIEW_PLANE_SET_PLANES];
    int32_t count;
};

/// True when the box touches the volume: for every plane the box's corner
/// farthest inside lies behind it. A set without planes holds every box.
bool plane_set_box_test(const view_plane_set& set, const vector3& box_min, const vector3& box_max);
/// True when the occluder's volume hides the whole box: for every plane the
/// box's corner farthest outside still lies behind it. An occluder without
/// planes hides nothing.
bool occluder_box_test(const view_plane_set& occluder, const vector3& box_min, const vector3& box_max);
