// The level's respawn points as the respawn asks them. For now the level has
// none. Main thread.
#pragma once

#include "lib/jolib/util/math/math_types.h"

// The respawn point nearest to `from`: its position and orientation, false
// when the level has none.
bool respawn_point_nearest(const vector3& from, vector3* position, matrix33* orientation);
