// The HUD's start-up tables. For now no table is read: the calls exist and
// do nothing. Main thread.
#pragma once

// Reads interface_effects.xtbl.
void interface_effects_load();

// Reads user_interface.xtbl, follower_heads.xtbl, the HUD messages and
// hud_qte_interface_presets.xtbl.
void hud_tables_load();
