#include "game/objects/projectiles.h"

#include "lib/jolib/util/debug/debug_output.h"

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void projectile_destroy_all_local()
{
    debug_info(false, "stand_in", "projectile_destroy_all_local");
}

void projectiles_reset()
{
    debug_info(false, "stand_in", "projectiles_reset");
}

void projectile_on_water_entry(projectile*) {}
