// The main loop's pass and frame, and the render thread that draws each
// frame while the main thread builds the next one (one frame of
// pipelining; the two meet through frame_handover.h).
//
// Everything here runs on the main thread except render_thread_main. The
// render thread exists from start_render_thread to render_thread_stop;
// outside that span the main thread holds the renderer's immediate context.
#pragma once

#include <cstdint>

/// Builds and hands over one frame (main thread); returns 0.
int32_t run_frame();
/// Starts the render thread and returns once it runs; the caller holds the
/// renderer's immediate context and gives it to the render thread. Nothing
/// when it runs already.
void start_render_thread();
/// Stops and joins the render thread; nothing when it never started. The
/// caller holds the immediate context (it is lent to the render thread for
/// its last frame) and holds it again afterwards, drawing directly.
void render_thread_stop();
/// The render thread's body (thread-table entry); ends with 0.
uint32_t render_thread_main(void* arg);
/// Whether the render thread runs its loop.
bool render_thread_started();
/// Frames the render thread presented (or skipped) since it started.
int32_t render_thread_frames_done();

/// One pass of the main loop: window, input, the always-running services,
/// the queued state changes with the per-pass callbacks, and a frame when
/// a state is on the stack. False once the quit state (10) is on top.
bool main_loop_pass();
/// Passes until the quit state is on top.
void main_loop_run();

/// Keyboard, mouse and the control layer for this pass.
void game_input_update();
/// Completes a requested leave of the game for the title screen (the fade
/// out, the pop down to the boot state and the push of the title).
void game_leave_to_title_update();

// ---- for tests ----

/// What the loop asks of the window and the clock; a null member keeps the
/// real one. Main thread.
struct main_loop_hooks {
    void (*sleep_ms)(uint32_t ms) = nullptr;
    bool (*minimized)() = nullptr;
    bool (*active)() = nullptr;
};
void main_loop_set_hooks(const main_loop_hooks& hooks);

/// Called on the render thread with the number of the frame (0 first):
/// after the end of drawing (before the present, where a test reads the
/// back buffer) and after the frame's end. Set before start_render_thread.
struct render_thread_hooks {
    void (*after_drawing)(void* context, int32_t frame) = nullptr;
    void (*after_frame_end)(void* context, int32_t frame) = nullptr;
    void* context = nullptr;
};
void render_thread_set_hooks(const render_thread_hooks& hooks);
/// A capture asks the render thread to skip the next present; the skipped
/// flag says it did (read and cleared by render_thread_present_skipped).
void render_thread_skip_present();
bool render_thread_present_skipped();
/// The first-frame clear runs again on the next run_frame (a new device).
void run_frame_reset();
