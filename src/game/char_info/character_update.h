// Character assets' per-pass and frame steps. For now no character streams
// and no cloth simulates: they do nothing. Main thread.
#pragma once

// Character asset streaming, told whether the game is paused (for now nothing).
void character_assets_update(bool paused);
// Queues the pass's cloth jobs (for now none).
void cloth_jobs_kick();
// Waits for the pass's cloth jobs (for now none).
void cloth_jobs_finish();
// Frame side, after the hand-over (for now nothing).
void character_frame();
