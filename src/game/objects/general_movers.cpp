#include "game/objects/general_movers.h"

#include "lib/jolib/util/debug/debug_output.h"

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void general_movers_clear()
{
    debug_info(false, "stand_in", "general_movers_clear");
}

void general_movers_setup()
{
    debug_info(false, "stand_in", "general_movers_setup");
}
