// The ambient spawn lists. For now nothing spawns: nothing to reset.
#pragma once

// Resets the ambient spawn lists (when a world opens).
void spawn_lists_reset();
