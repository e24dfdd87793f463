// The world's start-up. For now the calls exist and do nothing. Main thread.
#pragma once

// Clears the world streaming state.
void world_stream_state_reset();

// Sets up the world's render task and buffers (once).
void world_render_init();

// Releases the world at exit. For now nothing.
void world_shutdown();
