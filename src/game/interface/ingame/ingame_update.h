// The in-game interface's per-pass and frame steps, its modes and the
// completion screens as the in-game state asks them. For now there is no
// in-game interface: the steps do nothing, no completion screen is open
// unless a test says so. Main thread.
#pragma once

#include <cstdint>

// The in-game interface: phone and menus (for now nothing).
void interface_update();
// The in-game menus (for now nothing).
void menus_update();
// The phone (for now nothing).
void phone_update();
// The in-game menus' frame side, after the hand-over (for now nothing).
void menus_frame();
// Each in-game interface mode's frame hook, bottom mode first, early in the
// frame before the states' frame callbacks (for now no mode: nothing).
void interface_frame_hooks();
// Selects the in-game interface mode (for now nothing).
void interface_mode_set(int32_t mode);
// Closes every open interface mode (for now nothing).
void interface_modes_close();
// One step of the in-game interface outside the driver (for now nothing).
void interface_step();
// The dialog boxes' mode (for now nothing).
void dialog_boxes_set_mode(int32_t mode);
// Shows the pause dialog when the game asks for it (for now nothing).
void pause_dialog_show_if_needed();
// Hides the pause dialog (for now nothing).
void pause_dialog_hide();
// Whether a completion screen (53-57) is open (for now only when a test says
// so).
bool completion_screen_is_open();
// Whether the rewards screen (57) is open or queued (for now only when a test
// says so).
bool completion_rewards_pending();
// What the two queries answer while no completion screen exists (tests).
void completion_screens_set_state(bool open, bool rewards_pending);
