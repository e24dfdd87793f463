#include "lib/animlib/anim_bone_matrix.h"

#include "lib/animlib/anim_pose.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

vector3 lanes(__m128 row)
{
    alignas(16) float f[4];
    _mm_store_ps(f, row);
    return {f[0], f[1], f[2]};
}

}  // namespace

void anim_build_bone_matrices(int32_t handle, const matrix44* local_pose, const int32_t* lod_levels,
                              int32_t lod_threshold)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr || inst->model == nullptr || inst->skeleton == nullptr || inst->rig == nullptr ||
        local_pose == nullptr) {
        return;
    }
    const anim_skeleton& skeleton = *inst->skeleton;
    const int32_t rig_bones = inst->rig->bone_count < ANIM_POSE_MAX_BONES ? inst->rig->bone_count : ANIM_POSE_MAX_BONES;
    // The model matrices as 4 x 4 rows while they are composed; parents come
    // before their children in a rig.
    matrix44 model[ANIM_POSE_MAX_BONES];
    bool built[ANIM_POSE_MAX_BONES] = {};
    for (int32_t rig_bone = 0; rig_bone < rig_bones; ++rig_bone) {
        const int32_t j = skeleton.rig_to_skeleton[rig_bone];
        if (j < 0 || j >= skeleton.bone_count || (lod_levels != nullptr && lod_levels[j] < lod_threshold)) {
            continue;
        }
        const int32_t parent = anim_rig_bone_parent(inst->rig, rig_bone);
        const int32_t p = parent >= 0 ? skeleton.rig_to_skeleton[parent] : -1;
        if (p >= 0 && built[p]) {
            matrix44_multiply(local_pose[j], &model[j], model[p]);
        } else {
            model[j] = local_pose[j];
        }
        built[j] = true;
        matrix43& out = inst->model[j];
        out.orient = {lanes(model[j].row[0]), lanes(model[j].row[1]), lanes(model[j].row[2])};
        out.pos = lanes(model[j].row[3]);
    }
    inst->bones_valid = 1;
}
