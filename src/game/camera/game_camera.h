// The active game camera as the view reads it each frame: its orientation
// rows, position and vertical field of view. For now the camera drivers do
// not exist; the sample program's free-flight camera and tests set it.
#pragma once

#include "lib/jolib/util/math/math_types.h"

struct game_camera_view {
    matrix33 orientation;  // rows right, up, forward
    vector3 position;
    float fov;  // vertical, degrees
};

/// The active camera's view (at the origin looking along +z, 45 degrees,
/// until something sets it).
const game_camera_view& game_camera_view_get();
void game_camera_view_set(const matrix33& orientation, const vector3& position, float fov);
