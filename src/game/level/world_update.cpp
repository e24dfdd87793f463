#include "game/level/world_update.h"

void streaming_locks_update() {}

void world_update() {}

void world_set_focus() {}

void world_pass_update() {}

void world_faded_in_set(bool /*faded_in*/) {}

bool world_ambient_zones_loaded()
{
    return false;
}

void world_stream_frame() {}

void world_frame() {}

void world_render_frame() {}

void visibility_apply() {}
