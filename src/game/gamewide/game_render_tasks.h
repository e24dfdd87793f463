// The game's render tasks: features that prepare render data before the
// hand-over and update after it, walked in registration order. Main thread.
#pragma once

/// The render preparation pass of a frame with the world on; its last step
/// is game_render_tasks_prepare.
void frame_render_prepare();
/// Every enabled task's render preparation.
void game_render_tasks_prepare();
/// Every enabled task's update after the hand-over.
void game_render_tasks_run();
