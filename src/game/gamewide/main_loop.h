// The main loop's frame and the render thread that draws each frame while
// the main thread builds the next one.
#pragma once

#include <cstdint>

/// Builds and hands over one frame (main thread); returns 0.
int32_t run_frame();
/// Starts the render thread and returns once it runs.
void start_render_thread();
/// Stops and joins the render thread; nothing when it never started.
void render_thread_stop();
