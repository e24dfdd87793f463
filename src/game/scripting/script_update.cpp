#include "game/scripting/script_update.h"

void script_zones_update() {}

void script_objects_update() {}
void script_player_death_start(player* /*target*/) {}
