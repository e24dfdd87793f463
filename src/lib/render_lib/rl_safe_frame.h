// The two safe frames: the centred parts of the output that the UI keeps its
// content inside, set as fractions of the output width and height and read
// back in pixels. The output size is that of the calling thread's window
// context, read at every call (0 x 0 without one). The fractions and
// margins are process-wide; the game core sets them on the main thread after
// each display-mode change.
#pragma once

#include <cstdint>

/// The primary frame, and the secondary one the game keeps beside it; both
/// are computed the same way.
enum class rl_safe_frame_id : uint8_t { primary, secondary };

/// Stores the fractions and the margins trunc(width x (1 - fx) / 2) and
/// trunc(height x (1 - fy) / 2). Returns the output height for the primary
/// frame and the primary frame's inner height for the secondary one.
int32_t rl_safe_frame_set(rl_safe_frame_id frame, float fx, float fy);
int32_t rl_safe_frame_left(rl_safe_frame_id frame);
int32_t rl_safe_frame_top(rl_safe_frame_id frame);
/// width - right margin - 1 and height - bottom margin - 1.
int32_t rl_safe_frame_right_edge(rl_safe_frame_id frame);
int32_t rl_safe_frame_bottom_edge(rl_safe_frame_id frame);
/// The output size less both margins.
int32_t rl_safe_frame_inner_width(rl_safe_frame_id frame);
int32_t rl_safe_frame_inner_height(rl_safe_frame_id frame);
/// right edge - left + 1 and bottom edge - top + 1.
int32_t rl_safe_frame_span_x(rl_safe_frame_id frame);
int32_t rl_safe_frame_span_y(rl_safe_frame_id frame);
/// width x fx and height x fy, rounded to the nearest integer.
int32_t rl_safe_frame_width(rl_safe_frame_id frame);
int32_t rl_safe_frame_height(rl_safe_frame_id frame);
