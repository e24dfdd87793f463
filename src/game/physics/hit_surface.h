// Hit surface attributes: which surface a ray, cast or contact touched, its
// flags, and the path of shape keys down to the touched child.
#pragma once

#include <cstdint>

// What a hit touched. Keys are root first, -1 after the last (at most 7);
// a deeper path is left empty.
struct havok_hit_detail {
    int32_t surface_id = -1;     // -1: none found
    int32_t surface_flags = -1;  // -1: none found, 0 for a vehicle
    int32_t keys[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    float fraction = 0.0f;  // written by the collector that owns the detail
};
