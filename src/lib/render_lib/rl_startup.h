// Renderer start-up and shutdown.
//
// rl_startup brings the renderer up in a fixed order, each phase bracketed
// by the settings' profile callbacks: "RL: factory" (the factory block),
// the shader pools and files, the singletons, the renderer's initialise
// (device creation, which reports its own phases "RL: create d3d device"
// and "RL: initialize thread"), "RL: shader library", "RL: other systems"
// and "RL: gpu visibility", then the shared tables. When the device cannot
// be created it stops after the initialise and rl_is_started stays false.
//
// rl_shutdown (for tests and the program's exit) releases the singletons in
// reverse order of creation, the factory block and the shader pools, and
// leaves the renderer ready for another rl_startup; it is safe when the
// start-up never ran or stopped early. Main thread; the GPU platform is
// handed in first with rl_gpu_platform_set.
#pragma once

#include "lib/render_lib/rl_memory.h"

/// Runs the start-up; nothing when the renderer is started already.
void rl_startup(const rl_init_settings& settings);
bool rl_is_started();
void rl_shutdown();
