#include "game/objects/humans/combat_level.h"

void combat_level_start() {}

void combat_records_level_start() {}

void combat_value_clear() {}

void melee_level_start() {}

void gang_weapon_level_start() {}
