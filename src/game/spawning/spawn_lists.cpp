#include "game/spawning/spawn_lists.h"

#include "lib/jolib/util/debug/debug_output.h"

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void spawn_lists_reset()
{
    debug_info(false, "stand_in", "spawn_lists_reset");
}

void spawn_refresh_resources() {}
