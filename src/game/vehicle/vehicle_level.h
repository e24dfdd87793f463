// Vehicles, their physics and looks at level start and end. For now only the
// calls the game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

// Runs the three vehicle level-start steps. For now nothing.
void vehicles_level_start();
// Clears its value. For now nothing.
void vehicle_level_start();
// Registers the synced flag "veh light laser effect enable". For now nothing.
void searchlight_laser_sync_register();
// Unregisters the synced flag "veh light laser effect enable". For now nothing.
void searchlight_laser_sync_unregister();
// Releases the per-level vehicle records. For now nothing.
void vehicle_level_end();
