// The bone-matrix build: model matrices from a local pose (anim_pose.h).
// For now it composes each skeleton bone's model matrix down the rig's
// hierarchy and marks the bones valid; skinning matrices, procedural bones,
// overrides, parent instances, root scale and bounds come later.
//
// Threads: a pose job builds its own instance's matrices on a worker.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// model = local x the parent bone's model (row vectors); a root's model is
// its local matrix. Bones outside the LOD subset keep their matrices.
// Nothing happens without pose buffers or a skeleton.
void anim_build_bone_matrices(int32_t handle, const matrix44* local_pose, const int32_t* lod_levels,
                              int32_t lod_threshold);
