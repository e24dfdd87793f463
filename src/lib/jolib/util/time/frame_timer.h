// The frame timer: once per main-loop pass it measures the time since the
// previous pass, clamps it, holds the frame rate under a ceiling with at most
// one sleep, and publishes the frame time every gameplay system uses for the
// pass, with a smoothed fps figure, frame counters and millisecond totals.
// It advances the gameplay clocks (clocks.h). Time comes from time_source.h.
//
// Main thread only. The render thread may read `calls` unlocked: it only
// tests it for equality with a value it remembered.
#pragma once

#include <cstdint>

struct frame_timer_data {
    int32_t calls;              // every update call, counted first
    int32_t frames;             // completed updates
    float frames_float;         // +1 per update; back to 0 before reaching 2^24
    int32_t last_time_us;       // counter time of the last update, microseconds
    float raw_frame_time;       // measured seconds, before the clamp
    float frame_time;           // published seconds (clamped, locked, divided)
    float unscaled_frame_time;  // frame_time before the divisor
    float frame_time_vector[4];
    float min_frame_time;  // frame-rate ceiling
    float max_frame_time;  // longest step ever published
    float divisor;         // above 1 slows the game down
    float fps;             // over the last up to 16 frames
    float history[16];     // frame times before the divisor
    float history_sum;
    int32_t history_index;
    int32_t game_ms;  // whole ms of frame time while not paused
    int32_t real_ms;  // whole ms of raw frame time
    int32_t pause_count;
    bool set_up;
};

/// The state, for readers of the frame time, fps, counters and totals.
const frame_timer_data& frame_timer();

/// One pass. All off (false, 0, 0, 0) measures the real time. lock_to_step
/// rounds the frame time up to a whole multiple of step (seconds) by
/// spinning; fixed_rate (frames per second, > 0) replaces the measured time;
/// forced_step_ms (> 0) replaces the counter reading by last time + step.
void frame_timer_update(bool lock_to_step, float step, float fixed_rate, int32_t forced_step_ms);
/// Back to the reset values (1/30 s frames, clamp 1/120..0.25 s, divisor 1).
void frame_timer_reset();
/// Minimum = the smaller, maximum = the larger.
void frame_timer_set_clamp(float a, float b);
/// Either output may be null.
void frame_timer_get_clamp(float* minimum, float* maximum);
/// Game-time divisor; values that are not finite and above 0 are refused
/// (the frame time is divided by it).
void frame_timer_set_divisor(float value);
float frame_timer_get_divisor();
/// Nesting pause of the game-millisecond total.
void frame_timer_pause();
void frame_timer_unpause();
