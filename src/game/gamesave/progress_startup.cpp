#include "game/gamesave/progress_startup.h"

void cheats_load() {}

void saves_init() {}

void crib_weapons_load() {}

void unlockables_load() {}
