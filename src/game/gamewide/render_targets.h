// Render targets by id as game code reaches them: thin wrappers of the
// renderer's render-target manager. Main thread, between frames, or the
// render thread.
#pragma once

#include <cstdint>

/// Clears a target's colour to the colour bytes (red, green, blue, alpha);
/// false when the target does not exist.
bool render_target_clear(int32_t id, const uint8_t rgba[4]);
/// Copies a target into its paired texture; false without both.
bool render_target_copy_to_pair(int32_t id);
/// After a display-mode change: the three window-sized targets 73-75
/// cleared to zero and copied into their pairs.
void render_targets_clear_window_sized();
