// The frame's view as game code asks it: is a box in the view, how far is a
// point from the camera.
//
// For now there is no render camera: the camera's position is what the
// camera code (or a test) last set, the view's plane sets are not built,
// and every box counts as visible; the box tests count their calls so that
// callers that must not repeat them can be checked. Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// A plane set of the view or of an occluder (the renderer's visibility).
struct view_plane_set;

// Whether the box touches the main view's plane set (main) or the remote
// player's.
bool view_box_in_planes(const vector3& box_min, const vector3& box_max, bool main);
// Whether the box touches the plane set and none of the first `count`
// occluder plane sets hides it.
bool view_box_visible_with_occluders(const vector3& box_min, const vector3& box_max, const view_plane_set* planes,
                                     const view_plane_set* const* occluders, int32_t count);
// The main view's plane set; null until the render camera exists.
const view_plane_set* view_get_plane_set();
// Calls of the two box tests so far.
uint32_t view_box_test_count();

void camera_get_position(vector3* out);
// Distance from the camera, and the same in the x-z plane.
float camera_distance(const vector3& point);
float camera_distance_flat(const vector3& point);
// Where the camera is: set by the camera code each frame.
void camera_set_position(const vector3& position);
