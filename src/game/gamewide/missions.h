// Missions as the multiplayer core asks about them. For now no mission
// runs: nothing is ever starting unless a test says so.
#pragma once

// True while a mission is pending its start (the host refuses joins then).
bool mission_is_starting();
// Test switch: makes mission_is_starting answer `starting`.
void mission_force_starting(bool starting);
