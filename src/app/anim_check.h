// The animation section of the self-check.
#pragma once

#include "app/self_check.h"

/// Starts the rig registry, skeletons and rig instances, registers the
/// sample humanoid (humanoid.rig_pc beside the program), finds its bones
/// "L-hand" and "camTarget" and its tag "r-handprop", and poses an instance
/// with a skeleton over all its bones: the pose comes from the large bone
/// pool and goes back after two frame ticks. Links the sample clips
/// walk.anim_pc and turn90.anim_pc and checks the walk's length and root
/// velocity and the turn's heading change. Plays walk and run in step on a
/// humanoid instance through 30 frames of pose jobs on the scheduler's
/// animation group (started and stopped here) and checks the left thigh's
/// local rotation against the walk clip and that the left foot moved.
/// Expects the file layer started by the content section; a missing or
/// malformed rig gives FAILED lines.
void check_anim(check_counter& c);
