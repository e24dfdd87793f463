// Rotation frames from Euler angles, as the customization screens and the
// replication of orientations build them. Main thread or any thread: pure.
#pragma once

#include "lib/jolib/util/math/math_types.h"

// The frame of pitch, bank and heading (radians). With pitch and bank 0:
// rvec = (cos h, 0, -sin h), uvec = (0, 1, 0), fvec = (sin h, 0, cos h).
void matrix_from_euler_angles(matrix33* out, float pitch, float bank, float heading);
