// Character assets at level start and end. For now only the calls the game core
// makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Rebuilds its 1,000-record free list. For now nothing.
void character_records_level_start();
// Compacts the character compacting pool and rebuilds its 242-entry free list.
// For now nothing.
void character_pool_level_reset();
// Rebuilds the 152-entry character instance free list. For now nothing.
void character_instance_level_reset();
