// The renderer's process-wide static objects: the factory registrations of
// its built-in pooled classes (with their built-in capacities, which the
// game may change before rl_startup), the debug palette, the occluder debug
// colours, the identity matrix of the frame glue and the cached index of
// the "rl_simple_texture" technique. All exist from program start to exit.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t RL_DEBUG_PALETTE_COLORS = 19;
constexpr int32_t RL_OCCLUDER_COLORS = 5;

/// A palette colour as stored: blue, green, red, alpha.
struct rl_palette_color {
    uint8_t b;
    uint8_t g;
    uint8_t r;
    uint8_t a;
};

extern const rl_palette_color rl_debug_palette[RL_DEBUG_PALETTE_COLORS];
/// Palette entries 0, 2, 4, 3 and 15 as red, green, blue, alpha floats: white,
/// green, yellow, blue, violet. An occluder's debug drawing picks one by kind.
extern const vector4 rl_occluder_colors[RL_OCCLUDER_COLORS];
/// The 4x4 identity of the frame glue.
extern const matrix44 rl_identity_matrix44;
/// The technique index of "rl_simple_texture": -1 until the first overlay
/// looks it up.
extern int32_t rl_simple_texture_technique;
