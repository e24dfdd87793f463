// The objects through which the main thread hands each frame to the render
// thread: three auto-reset events (frame ready, frame taken, frame done), the
// taken and done flags, and the frame flags that say whether a frame is being
// built and whether the world is prepared. render_wait_idle is what every
// main-thread writer of render data calls before replacing it.
#pragma once

#include <cstdint>

/// Waits until the render thread has finished the frame it took last. Returns
/// at once when no frame was taken since the last wait, unless resync is set
/// (then the frame numbers are set back to the frame timer's counter - 1).
/// While waiting, pumps the window messages once a second.
void render_wait_idle(bool resync);

// ---- main thread side of the hand-over ----
/// The frame's render data is complete.
void frame_signal_ready();
/// Waits until the render thread has taken the frame.
void frame_wait_taken();
/// Clears the taken flag; its old value.
bool frame_clear_taken();

// ---- render thread side ----
/// Waits for a ready frame; false when none came within timeout_ms.
bool frame_render_wait_ready(uint32_t timeout_ms);
/// The render thread took the frame: records the frame timer's counter, sets
/// the taken flag, clears the building flag and signals frame taken.
void frame_render_taken();
/// The render thread finished drawing and presenting: sets the done flag and
/// the done time and signals frame done.
void frame_render_done();

// ---- frame flags ----
void frame_render_thread_set_running(bool running);
bool frame_render_thread_running();
/// Set at the start of run_frame.
void frame_building_begin();
/// True while the render thread is not running, otherwise the building flag.
bool frame_building();
void frame_world_enable();
void frame_world_disable();
bool frame_world_enabled();
/// Set by the producers of a world frame; copied for the render thread and
/// cleared at the end of run_frame.
void frame_world_rendered_set(bool value);
bool frame_world_rendered();

// ---- statistics ----
/// Microseconds the main thread last waited for frame done.
int32_t render_wait_time_us();
/// Microsecond time stamp of the last frame done.
uint32_t frame_done_time_us();
bool frame_done_flag();
