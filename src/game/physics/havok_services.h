// Small physics services: tree code blocks, the ground under a point and a
// vector normalisation. Main thread, except the block reader, which only
// reads its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "platform/physics/physics_data.h"

// The tree code of a block of `size` bytes, referenced in place (the block
// must outlive it); false for a bad tag, a version below 300, no code or a
// block shorter than its code.
bool havok_mopp_code_from_block(const void* block, size_t size, hkp_mopp_code* out);

// The ground below the point: a closest ray from 0.05 above to 500 below on
// filter 89. A hit moves the point there and gives its zone id (0xFFFF for a
// body without one); no hit leaves the point and gives 0xFFFF.
void havok_find_ground(uint16_t* zone_id, vector3* point);

// The vector's length, the vector scaled to 1; below 1.1920929e-7 the
// vector becomes zero and 0 is returned.
float vector_normalize_length(vector4* v);
