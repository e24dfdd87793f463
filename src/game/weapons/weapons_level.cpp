#include "game/weapons/weapons_level.h"

void lockon_level_init() {}

void ammo_table_resolve_upgrade_weapons() {}

void weapon_records_level_start() {}

void weapon_zoom_level_end() {}

void lockon_level_shutdown() {}
