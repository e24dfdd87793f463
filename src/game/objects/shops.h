// Shops. For now only the calls the game core makes exist, and they do
// nothing. Main thread only.
#pragma once

// Start-up: reads shop_names.xtbl (for now nothing).
void shops_tables_load();
// Level start, before the world loads: resets the shops and creates the
// "shopkeepers" group (for now nothing).
void shops_level_init();
// Level start, once the world is loaded: resets the shops and registers
// their synced flags (for now nothing).
void shops_level_start();
// Level end: unregisters the synced flags (for now nothing).
void shops_level_end();
// Per pass: shops and level object states (for now nothing).
void shops_update();
