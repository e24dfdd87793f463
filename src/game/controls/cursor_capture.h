// The mouse capture of the controls: taken while the player aims with the
// mouse, given back whenever the window may lose the pointer (a display-mode
// change, a deactivation, a minimise).
#pragma once

/// Releases the mouse capture and clears the capture flag.
void controls_release_cursor();
/// Whether the controls hold the capture.
bool controls_cursor_captured();
/// Takes the capture (the mouse code, when aiming starts).
void controls_capture_cursor();
