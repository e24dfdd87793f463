#include "game/multi/multi_game/coop_level.h"

void coop_lobby_level_start() {}

void machinima_level_start() {}
