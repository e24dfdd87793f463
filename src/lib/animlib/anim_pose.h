// Pose evaluation: the active animations of a rig instance blended into a
// local pose, one matrix per skeleton bone (rows 0-2 the rotation, row 3
// the translation from the parent bone), by layer, weight, the clips' bone
// weights and the additive flag.
//
// Threads: a pose job evaluates its own instance on a scheduler worker;
// clips, rigs and skeletons are only read. All scratch is on the caller's
// stack (about 12 KiB).
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t ANIM_POSE_MAX_BONES = 128;

// Bone state flags (anim_bone_state::flags).
constexpr uint8_t ANIM_BONE_ROTATION_EVALUATED = 1u << 3;  // a weighted track drove it
constexpr uint8_t ANIM_BONE_EVALUATED = 1u << 4;
constexpr uint8_t ANIM_BONE_OVERRIDDEN = 1u << 5;  // an override applies to its local matrix

// Evaluates into `local_pose`, which holds `capacity` bones: the first
// min(max(rig bones, skeleton bones), 128, capacity) matrices are written,
// never more. Bones whose LOD level is below the threshold are left out
// (`lod_levels` null: every bone takes part; indexed by skeleton bone).
// Nothing happens without pose buffers (anim_alloc_pose) or a skeleton.
void anim_evaluate_pose(int32_t handle, matrix44* local_pose, int32_t capacity, const int32_t* lod_levels,
                        int32_t lod_threshold);
// With pose buffers, whether the last evaluation drove the skeleton bone's
// rotation; without, whether an active clip has a track for the rig bone.
bool anim_bone_is_animated(int32_t handle, int32_t bone);
