// Render targets by id as game code reaches them: thin wrappers of the
// renderer's render-target manager. An id the manager does not know makes
// every wrapper do nothing and answer 0 (false, null). Main thread between
// frames, or the render thread.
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

/// The target's pixels (4 bytes each, top row first), at most *count bytes;
/// *count becomes the bytes copied. 0 for an unknown id.
int32_t render_target_read(int32_t id, uint8_t* data, uint32_t* count);
int32_t render_target_width(int32_t id);
int32_t render_target_height(int32_t id);
/// The target's device resource while it exists; null for an unknown id.
void* render_target_lock(int32_t id);
/// Binds the target as the colour target (with the window's depth) and
/// remembers it as current; 0 for an unknown id.
int32_t render_target_bind(int32_t id);
/// The same with the depth of another target (-1: the window's).
int32_t render_target_bind_with_depth(int32_t id, int32_t depth_id);
/// Copies a region of the current target into another, when the current one
/// is `expected`; 0 otherwise.
int32_t render_target_resolve(int32_t expected, int32_t to, int32_t x, int32_t y, int32_t width, int32_t height);
bool render_target_is_current(int32_t id);
/// A float attribute of the current target: 0 width, 1 height, 2 the
/// aspect ratio; 0 for others or without one.
float render_target_current_value(int32_t attribute);
