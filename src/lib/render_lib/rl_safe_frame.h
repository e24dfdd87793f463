// Two safe frames of the output: each given as the fractions of the output's
// width and height it covers, centred, and read back as margins, edges and
// sizes in pixels of the calling thread's current output (its state
// manager's window context, 0 x 0 without one). Process-wide; main thread.
#pragma once

#include <cstdint>

/// Stores the fractions and the margins trunc(w(1 - fx)/2), trunc(h(1 - fy)/2);
/// the output height.
int32_t rl_safe_frame_set(float fx, float fy);
int32_t rl_safe_frame_left();
int32_t rl_safe_frame_top();
/// width - right - 1 and height - bottom - 1.
int32_t rl_safe_frame_right_edge();
int32_t rl_safe_frame_bottom_edge();
int32_t rl_safe_frame_inner_width();
int32_t rl_safe_frame_inner_height();
/// right edge - left + 1 and bottom edge - top + 1.
int32_t rl_safe_frame_span_x();
int32_t rl_safe_frame_span_y();
/// width x fx and height x fy, rounded.
int32_t rl_safe_frame_width();
int32_t rl_safe_frame_height();

/// The secondary frame: the same computation; answers the primary frame's
/// inner height.
int32_t rl_safe_frame2_set(float fx, float fy);
int32_t rl_safe_frame2_left();
int32_t rl_safe_frame2_top();
int32_t rl_safe_frame2_right_edge();
int32_t rl_safe_frame2_bottom_edge();
int32_t rl_safe_frame2_width();
int32_t rl_safe_frame2_height();
