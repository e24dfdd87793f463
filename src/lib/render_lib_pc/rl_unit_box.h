// The shared unit-box mesh: eight corners at plus and minus 0.5 and twelve
// triangles (36 indices), used to draw boxes of any size, with its two
// immutable device buffers (made when a device exists).
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "platform/gpu/gpu.h"

constexpr int32_t RL_UNIT_BOX_CORNERS = 8;
constexpr int32_t RL_UNIT_BOX_INDICES = 36;

void rl_unit_box_create();
/// Releases the device buffers (renderer shutdown).
void rl_unit_box_release();
const vector3* rl_unit_box_corners();
const uint16_t* rl_unit_box_indices();
/// The vertex (corners) and index buffers; null without a device.
gpu::Buffer* rl_unit_box_vertex_buffer();
gpu::Buffer* rl_unit_box_index_buffer();
