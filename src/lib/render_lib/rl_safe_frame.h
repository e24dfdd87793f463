// The two safe frames: the centred parts of the output that the UI keeps its
// content inside, set as fractions of the output width and height and read
// back in pixels. The output size is that of the calling thread's window
// context, read at every call (0 x 0 without one). The fractions and
// margins are process-wide; the game core sets them on the main thread after
// each display-mode change.
#pragma once

#include <cstdint>

/// Primary frame: stores the fractions and the margins
/// trunc(width x (1 - fx) / 2) and trunc(height x (1 - fy) / 2); returns the
/// output height.
int32_t rl_safe_frame_set(float fx, float fy);
int32_t rl_safe_frame_left();
int32_t rl_safe_frame_top();
/// width - right margin - 1 and height - bottom margin - 1.
int32_t rl_safe_frame_right_edge();
int32_t rl_safe_frame_bottom_edge();
/// The output size less both margins.
int32_t rl_safe_frame_inner_width();
int32_t rl_safe_frame_inner_height();
/// right edge - left + 1 and bottom edge - top + 1.
int32_t rl_safe_frame_span_x();
int32_t rl_safe_frame_span_y();
/// width x fx and height x fy, rounded to the nearest integer.
int32_t rl_safe_frame_width();
int32_t rl_safe_frame_height();

/// Secondary frame: the same computation; returns the primary frame's inner
/// height.
int32_t rl_safe_frame2_set(float fx, float fy);
int32_t rl_safe_frame2_left();
int32_t rl_safe_frame2_top();
int32_t rl_safe_frame2_right_edge();
int32_t rl_safe_frame2_bottom_edge();
int32_t rl_safe_frame2_width();
int32_t rl_safe_frame2_height();
