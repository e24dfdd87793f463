#include "game/vehicle/vehicle_systems.h"

#include "lib/jolib/util/debug/debug_output.h"

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void vehicle_systems_stop()
{
    debug_info(false, "stand_in", "vehicle_systems_stop");
}

void vehicle_water_entry(vehicle*, int32_t) {}

void vehicle_water_exit(vehicle*) {}
