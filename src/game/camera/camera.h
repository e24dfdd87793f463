// The camera state every subsystem reads. For now only the main camera's
// position and orientation (rows right, up, forward), which the per-frame
// camera driver will set; tests set them.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct camera_record {
    vector3 position;
    matrix33 orientation;
};

// The one camera: at the origin, looking along +z, until something moves it.
extern camera_record camera_state;

// The controller id that drives the camera (0 the free camera that follows
// the player). For now no controller can be pushed: always 0.
int32_t camera_get_active_controller();
