// The physics steps of the gameplay driver. For now the physics pass runs
// from its own layer and these steps do nothing. Main thread.
#pragma once

// The pass's physics step (for now nothing).
void physics_step();
// Physics follow-up (for now nothing).
void physics_post_update();
// Physics follow-up after the camera (for now nothing).
void physics_debris_update();
// The physics debug data for the frame's drawing (for now none is drawn:
// nothing).
void physics_debug_frame();
// Whether the physics world steps by the frame time (it does: the pass steps
// by the frame time).
bool physics_steps_with_frame_time();
