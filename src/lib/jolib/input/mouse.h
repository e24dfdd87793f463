// The mouse as per-frame state: seven buttons (0 left, 1 middle, 2 right, 3
// and 4 the extra buttons, 5 and 6 the wheel moved up or down this frame)
// with double-click detection, the cursor position clamped to the client
// area, raw movement and wheel steps of 120 units. Works only while the mouse
// bit (JOLIB_FLAG_MOUSE) of the core-library settings is set.
// Main thread; the lock inside guards what the window listener and the frame
// update share.
#pragma once

#include <cstdint>

constexpr int32_t MOUSE_BUTTON_COUNT = 7;

/// Clears the buttons and registers the window listener (once).
void mouse_init();
/// Raw movement is counted from now on (and cleared).
void mouse_register_raw_input();
/// Per frame: clears the blocked flags, then reads position, movement and
/// wheel of the frame.
void mouse_update();
/// Per frame: clears pressed, released, double click and blocked.
void mouse_clear_edges();
/// Clears pressed, released, double click, down and blocked.
void mouse_flush();
/// Client position and wheel total (any output may be null).
void mouse_get_position(int32_t* x, int32_t* y, int32_t* wheel);
/// The frame's cursor delta and wheel delta.
void mouse_get_delta(int32_t* x, int32_t* y, int32_t* wheel);
/// Raw movement when registered, else the cursor delta; and the wheel delta.
void mouse_get_movement(int32_t* x, int32_t* y, int32_t* wheel);
/// Whole wheel steps of the frame (120 units each, remainder carried).
void mouse_get_wheel_steps(int32_t* steps);
bool mouse_button_down(int32_t button);
bool mouse_button_pressed(int32_t button);
bool mouse_button_released(int32_t button);
/// The second press within 400 ms of the previous one, this frame.
bool mouse_button_double_clicked(int32_t button);
/// The cursor was outside the client area at the last update.
bool mouse_outside();
/// While on (and the window is active) the cursor is put back at the centre
/// of the client area after every update.
void mouse_set_recentre(bool on);
/// Captures unless captured; returns whether it was captured already.
bool mouse_capture();
void mouse_release_capture(bool force);
