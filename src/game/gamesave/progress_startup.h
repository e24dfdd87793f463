// Progression's start-up: the save system, cheats, crib weapons and
// unlockables. For now no table is read: the calls exist and do nothing.
// Main thread.
#pragma once

// Reads cheats.xtbl.
void cheats_load();

// Sets up the save system.
void saves_init();

// Reads crib_weapons.xtbl.
void crib_weapons_load();

// Reads unlockables.xtbl.
void unlockables_load();
