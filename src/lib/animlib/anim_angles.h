// The rotation frame of pitch, roll and heading angles (radians), the form
// the angle blend of the pose and the renderer build rotations in. Sines and
// cosines come from the four-lane polynomial vector_sin_cos4; headings are
// read back with atan2_poly (anim_clip.h).
#pragma once

#include "lib/jolib/util/math/math_types.h"

// Rows (right, up, forward): forward = (cos p sin h, -sin p, cos p cos h).
void anim_angles_to_matrix(matrix33* out, float pitch, float roll, float heading);
