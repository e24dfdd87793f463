// The gameplay driver: one pass of every gameplay subsystem in one fixed
// order, from the in-game state's update. While the game is paused only the
// cutscene step, the always-running middle group, the paused view steps and
// the last group run. Main thread.
#pragma once

#include <cstdint>

void gameplay_driver();

// Forgets when the weapon marks were last cleared, so the next unpaused
// pass clears them (level start, tests).
void gameplay_driver_reset();

// The functions of one unpaused pass without a cutscene, in the driver's
// order, into `out` (at most `capacity`); returns how many there are. The
// benchmark calls them from a flat array to price the driver's own tables,
// conditions and trace checks.
uint32_t gameplay_driver_unpaused_functions(void (**out)(), uint32_t capacity);
