// The physics world at level start and end. For now only the calls the game
// core makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Rebuilds the physics record free lists (ragdolls, collision records). For now
// nothing.
void physics_level_start();
// Rebuilds its 5,000-record free list. For now nothing.
void physics_records_level_start();
// Removes the level physics entities and ragdolls and clears their lists. For
// now nothing.
void physics_level_end();
