// Online services: what the in-game state tells them about the player. For
// now nothing is sent. Main thread.
#pragma once

#include <cstdint>

// Reports the local player's respect level (for now nothing).
void online_respect_report(int32_t level);
// Told that the game is being left (for now nothing).
void online_game_leaving();
