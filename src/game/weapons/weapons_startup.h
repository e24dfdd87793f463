// The weapon tables the gameplay start-up loads. For now no table is read:
// the calls exist and do nothing. Main thread.
#pragma once

// Sets up the weapon HUD timer.
void weapon_hud_timer_init();

// Reads ammo.xtbl.
void ammo_table_load();

// Reads weapon_categories.xtbl, weapon_upgrades.xtbl and weapons.xtbl.
void load_weapon_tables();

// Releases the weapon tables at exit. For now nothing.
void weapons_shutdown();
