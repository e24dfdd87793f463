// The UI's per-pass update and the lock that guards the UI system's state
// between the main thread and the thread that draws the UI (the boot's
// loading screen, then the render thread).
#pragma once

#include "platform/os/os.h"

/// Held while the UI system's state is stepped or drawn; re-entrant.
extern os_critical_section ui_lock;

/// The main loop's UI step, once per pass. For now there is no UI system
/// state to step: nothing.
void ui_system_update();
/// The per-pass UI update of the states that show the UI; does nothing until
/// the UI is ready. For now there are no documents: nothing.
void ui_update_frame();
/// Draws the UI's frame. For now there are no documents: nothing.
void ui_render_frame();

/// The UI's input mode flag (set once the boot's interface is up).
void ui_input_mode_set(bool on);
bool ui_input_mode_get();
