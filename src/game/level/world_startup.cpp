#include "game/level/world_startup.h"

void world_stream_state_reset() {}

void world_render_init() {}

void world_shutdown() {}
