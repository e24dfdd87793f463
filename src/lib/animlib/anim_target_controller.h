// The procedural target controller: per-rig adjustments of a local pose
// (aim, look-at, reach) run by the pose jobs before the bone matrices are
// built. For now it changes nothing, and jobs carry no controller.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct anim_target_controller;

// Runs the controller on the instance's local pose (a pose job's own).
void anim_target_controller_evaluate(anim_target_controller* controller, int32_t handle, matrix44* local_pose);
