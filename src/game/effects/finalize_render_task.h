// The frame's finalize task: once per frame, before the hand-over, it hands
// the frame's post-effect requests to the scene and the renderer (colour
// scale, HDR saturation, post-processing values; lengths scaled from 720
// lines to the back buffer's height) and resets them for the next frame.
// Registered for the duration of a game. Main thread only.
#pragma once

class game_render_task;

/// Resets the requests, then registers the task (once).
void frame_finalize_level_start();
/// Unregisters the task; nothing when it is not registered.
void frame_finalize_level_end();
game_render_task* finalize_for_frame_game_render_task_get();
