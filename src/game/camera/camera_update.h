// The cameras' per-pass steps as the gameplay driver and the in-game state call
// them. For now there is no camera controller: the steps do nothing and the
// camera stands still. Main thread.
#pragma once

#include <cstdint>

// Camera timers before the driver's camera steps (for now nothing).
void camera_update_frame_time();
// The per-pass camera driver (for now nothing).
void camera_process();
// Back to the default camera when the game is left (for now nothing).
void camera_system_reset();
// Starts the shake of the camera-shake table's row (for now nothing).
void camera_shake_start(int32_t shake);
// The active camera's speed in units per second (for now 0: it stands still).
float camera_speed();
