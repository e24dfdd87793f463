// Progression's per-pass steps and the save system's pass, as the gameplay
// driver and the in-game state call them. For now no save is written and
// nothing progresses. Main thread.
#pragma once

#include <cstdint>

// Advances a save being written (for now none is).
void save_in_progress();
// The save system's pass outside cutscenes (for now nothing).
void save_system_update();
// Progression (for now nothing).
void progression_update();
// Crib garages (for now nothing).
void garage_update();
// Unlockables and rewards (for now nothing).
void rewards_update();
// Cheats and garage notices (for now nothing).
void cheats_update();
// Shows a progression message for ms milliseconds (for now nothing).
void progress_message_show(int32_t message, int32_t ms);
// Reads the save again for a partner joining a running session (for now nothing).
void save_reread_for_join();
