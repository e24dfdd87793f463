// Missions as the gameplay driver and the in-game state ask them. For now
// no mission runs. Main thread.
#pragma once

#include <cstdint>

// Per pass: missions (for now nothing).
void mission_system_update();
// Whether a mission runs (for now never).
bool mission_is_running();
// The running mission's type, -1 for none (for now -1).
int32_t mission_current_type();
// Whether the running mission ends when the player dies (for now none runs).
bool mission_ends_on_death();
// Ends the running mission for the player's death (for now nothing).
void mission_end_on_death();
// Whether the running mission handles the player's death itself (for now not).
bool mission_handles_death();
// Ends the mission with the failure text (for now nothing).
void mission_failure_show(const char* text_id);
