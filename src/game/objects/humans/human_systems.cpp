#include "game/objects/humans/human_systems.h"

#include "lib/jolib/util/debug/debug_output.h"

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void human_systems_start()
{
    debug_info(false, "stand_in", "human_systems_start");
}

void human_systems_stop()
{
    debug_info(false, "stand_in", "human_systems_stop");
}

void human_setup()
{
    debug_info(false, "stand_in", "human_setup");
}

void human_water_entry(human*, int32_t) {}
