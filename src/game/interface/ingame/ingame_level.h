// In-game menus and phone at level start and end: dialogs, districts, HUD
// icons, interface modes and the GPS. For now only the calls the game core
// makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Sets the dialog flag and closes the queued dialogs. For now nothing.
void dialog_level_start();
// Sets one dialog flag and clears another. For now nothing.
void dialog_flags_level_start();
// Sets a dialog flag. For now nothing.
void dialog_ready_set();
// Loads the map icon images and "map_districts.xtbl". For now nothing.
void map_districts_load();
// Looks up the "npc_questionmark" and "generic" icons and the contact icons.
// For now nothing.
void hud_icons_level_start();
// Closes the open dialog boxes from the top one down (each one close callback);
// a dialog whose kind is 1 also clears the HUD focus. For now nothing.
void dialog_close_all();
// Clears both GPS routes . For now nothing.
void gps_level_end();
// Leaves every in-game interface mode (their exit callbacks) and closes all
// screens. For now nothing.
void interface_mode_reset();
