// Projection matrices (left-handed, depth 0 at the near plane and 1 at the
// far plane, row vectors on the left), view matrices, and the projection of
// points and boxes to the screen. Any thread; the screen functions read the
// calling thread's state manager.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_state_manager.h"

class rl_renderer;

/// Rows (2n/w, 0, 0, 0), (0, 2n/h, 0, 0), (0, 0, Q, 1), (0, 0, -Q n, 0) with
/// Q = f/(f - n), or Q = 1 when f <= 0 (no far plane).
void rl_projection_perspective(matrix44* out, float width, float height, float near_distance, float far_distance);
void rl_projection_orthographic(matrix44* out, float width, float height, float near_distance, float far_distance);
void rl_projection_orthographic_off_center(matrix44* out, float left, float right, float bottom, float top,
                                           float near_distance, float far_distance);
/// As orthographic, with the third row (-x, -y, 1/(f - n), 0).
void rl_projection_orthographic_sheared(matrix44* out, float width, float height, float shear_x, float shear_y,
                                        float near_distance, float far_distance);
/// Replaces the projection's near plane by the clip plane (oblique
/// clipping): points on the plane get depth 0. A plane that cannot be
/// scaled (its product with the corner point is 0) leaves the matrix alone.
void rl_projection_clip_plane(matrix44* projection, const plane& clip);

/// The camera-relative view of a transform: rows (r.x, u.x, f.x, 0),
/// (r.y, u.y, f.y, 0), (r.z, u.z, f.z, 0), (-m.r, -m.u, -m.f, 1) with
/// m = position - origin, so large world coordinates keep their precision.
void rl_view_from_transform(const matrix43& transform, matrix44* out, const vector3& origin);
/// An orthonormal basis with fvec the normalised forward and rvec the
/// normalised up x fvec (a substitute axis when that cross product is
/// zero); position row (0, 0, 0, 1).
void rl_look_at_basis(matrix44* out, const vector3& up_hint, const vector3& forward);
/// The view matrix of rl_look_at_basis(up, target - eye) placed at the eye.
void rl_look_at_view(matrix44* out, const vector3& eye, const vector3& target, const vector3& up);

/// Projects a world point with the thread's state manager (render origin,
/// view x projection, viewport): pixels and depth. False, with `out`
/// untouched, for points on or behind the near plane or without a state
/// manager.
bool rl_project_to_screen(const vector3& world, vector3* out);
/// The screen rectangle (left, top, right, bottom; pixels from the
/// viewport's corner) of a box projected with `matrix`. Corners behind the
/// near plane are replaced by the crossings of their edges; false unless
/// every corner was in front (all behind: an empty rectangle).
bool rl_screen_rect_of_box(rl_rect* out, const rl_rect& viewport, const vector3& min, const vector3& max,
                           const matrix44& matrix);
/// The same with the nearest and farthest depth of the projected points.
bool rl_screen_rect_of_box_depth(rl_rect* out, float* near_depth, float* far_depth, const rl_rect& viewport,
                                 const vector3& min, const vector3& max, const matrix44& matrix);
/// A rectangle covering the point p0 and the corners p0 + p1 +- p2 and
/// p0 - p1 +- p2 (a light volume); false unless all were in front.
bool rl_screen_rect_of_quad(rl_rect* out, const rl_rect& viewport, const vector3& p0, const vector3& p1,
                            const vector3& p2, const matrix44& matrix);
/// The screen rectangle of a box placed by a transform, with the thread's
/// viewport, render origin and camera matrices.
bool rl_instance_screen_rect(rl_renderer* renderer, rl_rect* out, const bbox& box, const matrix43& transform);
