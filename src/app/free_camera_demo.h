// A window with the free-flight camera over a reference grid: the program's
// first interactive view, before the renderer exists. Keyboard (W A S D, Tab
// and Space up and down, Shift faster, Ctrl slower, keypad to turn, Q and E
// to roll), mouse (hold the right button to look around) and pad.
#pragma once

#include <cstdint>

/// Runs until the window is closed (status 0) or, when max_frames > 0, for at
/// most that many frames (status 0). Status 1 when the window cannot be
/// opened. The core library must have been started (jolib_init) with the
/// keyboard and mouse bits set. frames_run, when given, receives the count.
/// A second running copy ends the process with status 1 (single instance).
int free_camera_demo_run(int32_t max_frames, int32_t* frames_run = nullptr);
