// The human systems as the object system drives them. For now humans keep no
// system state: the calls have nothing to set up, clear or react to.
#pragma once

#include <cstdint>

class human;

// Set-up for the next level, and the clear when the level's objects go.
void human_systems_start();
void human_systems_stop();
// Once, when the world is set up.
void human_setup();
// A human entered water (acts for kind -1).
void human_water_entry(human* h, int32_t kind);
