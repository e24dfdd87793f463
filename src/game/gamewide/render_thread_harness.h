// A stand-in for the main loop's render thread, until the program's main
// loop owns one: starts a render thread that draws each frame the main
// thread hands over, and gives the main thread its side of a frame. The
// tests and the sample program share it; the main loop replaces it.
//
// Render thread, per frame: wait for a ready frame, take the immediate
// context, mark the frame taken, render_frame_begin, render_frame_draw,
// render_end_drawing, render_frame_end, give the context back, mark the
// frame done. Main thread, per frame: wait until the render thread is idle,
// back to the immediate render state, flush the scene operations; clear
// through the immediate context; the frame's preparation; deferred render
// state, queued 2D, defer the scene operations, hand the frame over and
// wait until it is taken; then the view, the 2D content, the end of the 2D
// frame, the render tasks' update and the end of the view.
#pragma once

#include <cstdint>

struct render_harness_options {
    // Called on the render thread between the end of drawing and the
    // present (tests read the frame back here), and after the frame's end.
    void (*after_drawing)(void* context, int32_t frame) = nullptr;
    void (*after_frame_end)(void* context, int32_t frame) = nullptr;
    void* context = nullptr;
    // The hand-over tells frames apart by the frame timer's counter; a
    // caller whose loop does not step the frame timer asks the harness to
    // (16 ms a frame).
    bool step_frame_timer = false;
};

/// Starts the render thread (render_thread_init first); false when it is
/// already running.
bool render_harness_start(const render_harness_options& options);
/// The main thread's side of one frame; `draw_2d` records the frame's 2D
/// content (queued) after the hand-over.
void render_harness_frame(void (*draw_2d)(void* context), void* context);
/// Waits until the render thread is idle and puts the main thread on the
/// immediate render state with the scene operations run: where display-mode
/// changes and other writers of render data go between frames. The next
/// render_harness_frame starts from here.
void render_harness_between_frames();
/// Waits for the last frame, stops the render thread (render_thread_shutdown
/// on it) and puts the main thread back on the immediate render state.
void render_harness_stop();
bool render_harness_running();
/// Frames the render thread finished.
int32_t render_harness_frames_done();
