// The vehicles' per-pass and frame steps. For now no vehicle exists: they do
// nothing. Main thread.
#pragma once

// Vehicles before physics (for now nothing).
void vehicles_pre_update();
// Vehicle states (for now nothing).
void vehicles_state_update();
// Vehicles after physics (for now nothing).
void vehicles_post_physics_update();
// Frame side, after the hand-over (for now nothing).
void vehicles_frame();
