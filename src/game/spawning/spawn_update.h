// Spawning's per-pass and frame steps. For now nothing spawns: they do
// nothing. Main thread.
#pragma once

// Ambient spawning (for now nothing).
void spawn_system_update();
// Distant pedestrians and vehicles (for now nothing).
void distant_spawn_update();
// Followers left behind (for now nothing).
void followers_update_abandon();
// Spawning, before physics (for now nothing).
void spawn_post_update();
// Frame side, after the hand-over (for now nothing).
void spawning_frame();
