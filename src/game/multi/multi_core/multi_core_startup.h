// The multiplayer core's late start-up. For now it does nothing. Main
// thread.
#pragma once

// Runs the multiplayer core's late start-up.
void multi_late_init();
