// The camera tables the gameplay start-up loads. For now no table is read:
// the calls exist and do nothing. Main thread.
#pragma once

// Reads camera_shake.xtbl into the shake records.
void camera_shake_init();

// Sets up the camera system.
void camera_system_init();
