// The gameplay driver: one pass of every gameplay subsystem in one fixed
// order, from the in-game state's update. While the game is paused only the
// cutscene step, the always-running middle group, the paused view steps and
// the last group run. Main thread.
#pragma once

void gameplay_driver();

// Forgets when the weapon marks were last cleared, so the next unpaused
// pass clears them (level start, tests).
void gameplay_driver_reset();
