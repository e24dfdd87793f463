// The activities as the in-game state asks them. For now no activity runs.
// Main thread.
#pragma once

#include <cstdint>

// Whether the running activity handles the player's death itself (for now not).
bool activity_handles_death();
// The current gameplay type, -1 for none (for now -1).
int32_t activity_current_type();
