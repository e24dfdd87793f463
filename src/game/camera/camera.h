// The camera state every subsystem reads. For now only the main camera's
// position and orientation (rows right, up, forward), which the per-frame
// camera driver will set; tests set them.
#pragma once

#include "lib/jolib/util/math/math_types.h"

struct camera_record {
    vector3 position;
    matrix33 orientation;
};

// The one camera: at the origin, looking along +z, until something moves it.
extern camera_record camera_state;
