// Small services of the renderer core that other parts lean on: the scene's
// tone block and its defaults, the ordering of environment cube maps, and
// two one-line helpers shared across the program.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

/// The tone block a scene fills when it is constructed; the scene and the
/// frame pipeline read the values.
struct rl_scene_tone {
    uint8_t enabled;
    float luminance_weights[3];
    uint8_t flag;
    float values[10];
};

/// 1; 0.2125, 0.7154, 0.0721; 0; then 1.0, 1.0, 4.0, 1.5, 0.12, 1.0, 1.0,
/// 0.3, 0.01 and 0.4.
void rl_scene_tone_defaults(rl_scene_tone* tone);

/// What the cube-map ordering reads of an entry: its priority and its
/// position relative to the viewer.
struct rl_cubemap_order_entry {
    uint16_t priority;
    vector3 relative_position;
};

/// The comes-before test of cube maps: the lower priority (unsigned 16-bit)
/// first; of equal priorities the one nearer the viewer.
bool rl_cubemap_order(const rl_cubemap_order_entry& a, const rl_cubemap_order_entry& b);

/// The fourth 32-bit word of a record (among its users the width of a
/// window context).
uint32_t return_u32_field_12(const void* record);

/// Releases a reference-counted interface through its Release and clears the
/// pointer; a null interface pointer is left alone.
template <class T>
void com_release(T** interface_pointer)
{
    if (*interface_pointer != nullptr) {
        (*interface_pointer)->Release();
        *interface_pointer = nullptr;
    }
}
