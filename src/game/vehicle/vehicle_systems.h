// The vehicle systems as the object system and the water code drive them.
// For now vehicles keep no system state and have no water reaction.
#pragma once

#include <cstdint>

class vehicle;

// Clears the vehicle state when the level's objects go.
void vehicle_systems_stop();
void vehicle_water_entry(vehicle* v, int32_t kind);
void vehicle_water_exit(vehicle* v);
