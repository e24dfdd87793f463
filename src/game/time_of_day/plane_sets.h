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

/// A plane set grouped four planes at a time, each group as the four x, y,
/// z and d components, so that one test covers four planes. Lanes past the
/// set's count hold a plane no box or sphere lies outside.
struct view_plane_groups {
    alignas(16) float lanes[VIEW_PLANE_SET_PLANES / 4][4][4];
    int32_t groups;
};

/// Groups the set's planes (a count beyond the set's capacity is clamped).
void plane_set_group(const view_plane_set& set, view_plane_groups* out);
/// plane_set_box_test on the grouped set: the same answers, bit for bit.
bool plane_groups_box_test(const view_plane_groups& set, const vector3& box_min, const vector3& box_max);
/// False when n.c + d > radius for some plane: the sphere lies wholly
/// outside it.
bool plane_groups_sphere_test(const view_plane_groups& set, const vector3& centre, float radius);
