#include "lib/render_lib_pc/rl_generic_terrain_renderer.h"

void rl_generic_terrain_renderer_init() {}
