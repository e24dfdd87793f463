// The frame's view as the game builds and asks it: the snapped render
// origin, the camera relative to it, the projection with its frustum and
// plane set, and the queries game code makes of them (is a box or a sphere
// in view, where does a point land on screen, which ray leaves a pixel).
//
// Until the first view_update the view has no planes and every box counts
// as visible. The box tests count their calls so that callers that must not
// repeat them can be checked. Main thread only.
#pragma once

#include <cstdint>

#include "game/time_of_day/plane_sets.h"
#include "lib/jolib/util/math/math_types.h"

class rl_camera;
struct rl_frustum;

// ---- the view state ----

/// Each coordinate minus fmod(x, 256) (the remainder keeps x's sign).
vector3 world_snap_256(const vector3& position);
/// Builds the view from the camera: the snapped origin, the horizontal
/// field of view, the projection rows, the main frustum and plane set, the
/// view, projection and view-projection matrices and the screen rows.
void view_update(const rl_camera* camera, int32_t screen_width, int32_t screen_height);
/// The snapped origin of the last view_update.
vector3 view_get_origin();
/// The horizontal and vertical fields of view in degrees.
float view_get_fov_horizontal();
float view_get_fov_vertical();
/// tan(h / 2) / tan(22.5 degrees) of the current view.
float camera_fov_scale();
/// The distance from the camera times camera_fov_scale.
float camera_fov_scaled_distance(const vector3& point);

// ---- queries ----

/// Whether the box touches the main view's plane set (main) or the remote
/// player's (there is none: the main one answers).
bool view_box_in_planes(const vector3& box_min, const vector3& box_max, bool main);
/// In the main view, or the remote one in co-op.
bool view_box_in_any_view(const vector3& box_min, const vector3& box_max);
/// Whether the box touches the plane set and none of the first `count`
/// occluder plane sets hides it.
bool view_box_visible_with_occluders(const vector3& box_min, const vector3& box_max, const view_plane_set* planes,
                                     const view_plane_set* const* occluders, int32_t count);
/// True unless the sphere lies wholly outside one of the main view's planes.
bool view_sphere_is_visible(const vector3& centre, float radius);
/// The main view's frustum, as the renderer's own tests take it; null
/// before the first view_update.
const rl_frustum* view_get_frustum();
/// The main view's plane set; null before the first view_update.
const view_plane_set* view_get_plane_set();
/// Calls of the two box tests so far.
uint32_t view_box_test_count();
/// Where a world point lands: out x, y in pixels and z the depth (0 at the
/// near plane, 1 at the far). True when it lies on screen and between the
/// planes. A point in the camera's plane (w = 0) answers false and leaves
/// the out point unchanged.
bool view_project(const vector3& point, vector3* out);
/// The same for markers that may leave the screen: true when the point is in
/// front of the camera and its depth is at most 10.
bool view_project_in_front(const vector3& point, vector3* out);
/// The ray through a pixel: the camera position and the normalised
/// direction.
void view_unproject(float screen_x, float screen_y, vector3* position, vector3* direction);

// ---- the camera position as game code reads it ----

void camera_get_position(vector3* out);
/// Distance from the camera, and the same in the x-z plane.
float camera_distance(const vector3& point);
float camera_distance_flat(const vector3& point);
/// Where the camera is: set by camera_apply each frame (and by tests).
void camera_set_position(const vector3& position);

/// The view projection's frame side in game, after the hand-over: what the
/// frame's projections of world points need (for now nothing).
void view_project_frame();
