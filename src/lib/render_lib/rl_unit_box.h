// The shared unit-box mesh: eight corners at plus and minus 0.5 and twelve
// triangles (36 indices), used to draw boxes of any size. The CPU data is
// built here; its GPU buffers come with the device side.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t RL_UNIT_BOX_CORNERS = 8;
constexpr int32_t RL_UNIT_BOX_INDICES = 36;

void rl_unit_box_create();
const vector3* rl_unit_box_corners();
const uint16_t* rl_unit_box_indices();
