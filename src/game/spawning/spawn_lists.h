// The ambient spawn lists. For now nothing spawns: nothing to reset.
#pragma once

// Resets the ambient spawn lists (when a world opens).
void spawn_lists_reset();
// Asks the spawners to take their resources again after the preloads were
// swapped. Nothing spawns yet: nothing to refresh.
void spawn_refresh_resources();
