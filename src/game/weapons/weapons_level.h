// Weapons at level start and end: weapon records, lock-on and zoom. For now
// only the calls the game core makes exist, and they do nothing. Main thread
// unless said otherwise.
#pragma once

// Creates the local player lock-on UI data item with its value types. For now
// nothing.
void lockon_level_init();
// Resolves the weapon record of each of its entries. For now nothing.
void ammo_table_resolve_upgrade_weapons();
// Clears the top bit of each weapon record word and resets the weapon lists.
// For now nothing.
void weapon_records_level_start();
// Leaves the weapon zoom view: clears its depth-of-field and refraction
// settings and, when zoomed, posts the zoom-end sound at the local player. For
// now nothing.
void weapon_zoom_level_end();
// Destroys the local player lock-on UI data item. For now nothing.
void lockon_level_shutdown();
