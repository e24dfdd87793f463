// The render thread's frame: begin (renderer frame, anti-aliasing, shadow
// size, the camera), draw (render-thread steps, the dynamic-water pass, the
// composition, the deformation step), compose (the world or a cleared
// intermediate target, the output target, the replayed 2D layer, the tint,
// the final pass), end of drawing and end of frame (present, dynamic
// buffers reset). Also the main thread's scene-operation bracket around the
// hand-over, the render passes and clears, the scissor rectangle, the UI
// scene pass and the render-thread set-up.
//
// The frame steps run on the render thread, holding the immediate context;
// the scene-operation bracket and ui_scene_pass_enable on the main thread.
#pragma once

#include <cstdint>

class rl_mesh_instance;
class rl_renderable_instance;

// ---- render thread ----
/// Makes the calling thread a render thread (its render context).
void render_thread_init();
void render_thread_shutdown();

void render_frame_begin(bool world);
void render_frame_draw(bool world);
void render_frame_compose(bool world);
/// The renderer's end of drawing: the back buffer bound again.
void render_end_drawing();
/// Present (timed), then the game's dynamic buffers go back to 0.
void render_frame_end();
/// A capture asks the next draw to skip the composition (once).
void render_frame_skip_compose_once();

void render_unbind_streams();
/// Colour, depth and stencil to opaque black, depth 1.0.
void render_clear_black();
/// Clear colour (0, 0, 0, 0) with flags 4 (the stencil).
void render_clear_transparent();
/// The renderer's operation that does nothing.
void render_noop_hook();
/// A render pass with the render state saved at its start and restored at
/// its end.
void render_pass_begin();
void render_pass_end();

/// With clamp, x into 0..target width and y into 0..target height; then
/// right >= left and bottom >= top. Nothing without a render state.
void render_set_scissor_rect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool clamp);
/// Zeros without a render state.
void render_get_scissor_rect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// ---- main thread ----
/// Right before the hand-over: scene operations are deferred from here.
void scene_ops_defer();
/// After the wait for the render thread: the deferred operations run.
void scene_ops_flush();
/// The scene-operation queue is full while deferring: wait for the render
/// thread to go idle, then flush. Main thread only (asserted).
void scene_ops_overflow_handler(uint32_t code, void* pointer);
/// Records the calling thread as the one that may run the overflow handler.
void scene_ops_set_main_thread();

/// On: the scene renderer's UI scene switch and one UI scene entity (an
/// earlier one is released first). Off: the entity is released.
void ui_scene_pass_enable(bool on);
bool ui_scene_pass_enabled();
/// Whether a UI scene entity exists now.
bool ui_scene_pass_has_instance();
/// A mesh instance from the renderer's pool; null when it is empty.
rl_mesh_instance* game_mesh_instance_alloc();
/// Releases a renderable (null is ignored).
void renderable_release(rl_renderable_instance* instance);
