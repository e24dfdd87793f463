// The drawn resource of a renderable instance. For now it carries its
// bounding box (centre and half extents), which set_mesh reads; the mesh
// data comes with the mesh issue.
#pragma once

#include "lib/jolib/util/math/math_types.h"

class rl_mesh {
public:
    vector3 bounds_center = {0.0f, 0.0f, 0.0f};
    vector3 bounds_half_extents = {0.0f, 0.0f, 0.0f};
};
