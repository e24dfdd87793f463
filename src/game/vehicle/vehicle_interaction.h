// Vehicle interaction: seats and the way humans get into, use and leave
// vehicles. For now only the calls the game core makes exist, and they do
// nothing: there are no seat or interaction records yet. Main thread only.
#pragma once

// Start-up: resets the 64 seat records and the 300 interaction records (for
// now there are none).
void vi_reset_all();
// Level start: the same reset for the new level (for now nothing).
void vi_world_reset();
// Per pass, before physics (for now nothing).
void vi_update();
// Per pass, after physics (for now nothing).
void vi_post_physics_update();
