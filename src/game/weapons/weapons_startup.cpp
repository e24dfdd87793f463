#include "game/weapons/weapons_startup.h"

void weapon_hud_timer_init() {}

void ammo_table_load() {}

void load_weapon_tables() {}

void weapons_shutdown() {}
