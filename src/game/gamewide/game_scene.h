// The game's scene parameters as the rest of the game sets them for the next
// frame; the render thread reads the scene's copies after the next hand-over.
// Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

/// The colour scale of the frame (w stays 1.0).
void scene_set_color_scale(float r, float g, float b);
vector4 scene_get_color_scale();
/// The render mode byte handed to the scene renderer (1 while the game is
/// paused, 0 otherwise).
void scene_set_render_mode(uint8_t mode);
uint8_t scene_get_render_mode();
