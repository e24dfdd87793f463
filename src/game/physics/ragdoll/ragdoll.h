// Ragdolls. For now there are none: the pass's upkeep and the level's
// resets only name themselves in the physics trace.
#pragma once

#include <cstdint>

// Before every physics step.
void ragdoll_step_update();
// After every physics step, with the time the pass covered (seconds).
void ragdoll_track_root_velocity(float step_time);
void ragdoll_reset_for_level();
void ragdoll_reset_on_level_exit();

struct collision_event;
// After the step, for a human's side of a collision: the ragdoll's impact
// damage and sounds. For now it only names itself in the physics trace.
void ragdoll_hurt(collision_event* event, uint64_t value);
