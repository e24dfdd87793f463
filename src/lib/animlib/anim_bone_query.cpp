#include "lib/animlib/anim_bone_query.h"

#include "lib/animlib/anim_matrix_rows.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

const anim_rig* rig_of(const anim_rig_instance* inst)
{
    return inst != nullptr ? inst->rig : nullptr;
}

// The skeleton bone that drives a rig bone, -1 when none does.
int32_t skeleton_bone_of(const anim_skeleton* skeleton, int32_t rig_bone)
{
    if (skeleton == nullptr || rig_bone < 0 || rig_bone >= ANIM_SKELETON_MAX_BONES) {
        return -1;
    }
    const int32_t s = skeleton->rig_to_skeleton[rig_bone];
    return s >= 0 && s < skeleton->bone_count ? s : -1;
}

// The rig bone of a skeleton bone, -1 outside the skeleton or the rig.
int32_t rig_bone_of(const anim_rig_instance* inst, int32_t bone)
{
    if (inst == nullptr || inst->skeleton == nullptr || inst->rig == nullptr || bone < 0 ||
        bone >= inst->skeleton->bone_count) {
        return -1;
    }
    const int32_t d = inst->skeleton->skeleton_to_rig[bone];
    return d >= 0 && d < inst->rig->bone_count ? d : -1;
}

// The built model matrix of a rig bone, or null: without built matrices, or
// when the skeleton does not drive the bone.
const matrix43* model_of(const anim_rig_instance* inst, int32_t rig_bone)
{
    if (inst->model == nullptr || inst->bones_valid == 0) {
        return nullptr;
    }
    const int32_t s = skeleton_bone_of(inst->skeleton, rig_bone);
    return s >= 0 ? &inst->model[s] : nullptr;
}

void rows_of(const matrix43& m, matrix44* out)
{
    static_assert(sizeof(matrix43) == 12 * sizeof(float));
    anim_rows_from_packed(&m, out);
}

void set_identity(matrix44* out)
{
    matrix44_from_orient_pos(out, matrix33_identity, vector3_zero);
}

const matrix43 k_identity43 = {matrix33_identity, vector3_zero};

vector3 row3(const matrix44& m)
{
    alignas(16) float f[4];
    _mm_store_ps(f, m.row[3]);
    return {f[0], f[1], f[2]};
}

}  // namespace

int32_t anim_instance_bone_by_name(const anim_rig_instance* inst, const char* name)
{
    return anim_rig_bone_by_name(rig_of(inst), name);
}

int32_t anim_instance_tag_by_name(const anim_rig_instance* inst, const char* name)
{
    return anim_rig_tag_by_name(rig_of(inst), name);
}

int32_t anim_instance_tag_in_groups(const anim_rig_instance* inst, const char* name, int32_t group_count,
                                    const int32_t* groups)
{
    return anim_rig_tag_in_groups(rig_of(inst), name, group_count, groups);
}

void anim_instance_node_matrix(const anim_rig_instance* inst, int32_t node, matrix44* out)
{
    const anim_rig* const rig = rig_of(inst);
    if (rig == nullptr || node < 0) {
        set_identity(out);
        return;
    }
    if (node < rig->bone_count) {
        const matrix43* const model = model_of(inst, node);
        if (model == nullptr) {
            set_identity(out);
        } else {
            rows_of(*model, out);
        }
        return;
    }
    matrix44 tag;
    int32_t parent = -1;
    if (!anim_rig_tag_matrix(rig, node - rig->bone_count, &tag, &parent)) {
        set_identity(out);
        return;
    }
    const matrix43* const parent_model = model_of(inst, parent);
    if (parent_model == nullptr) {
        const vector3 bind = anim_rig_bone_bind(rig, parent);
        *out = tag;
        out->row[3] = _mm_sub_ps(tag.row[3], _mm_set_ps(0.0f, bind.z, bind.y, bind.x));
        return;
    }
    matrix44 bone;
    rows_of(*parent_model, &bone);
    matrix44_multiply(tag, out, bone);
}

void anim_instance_node_transform(const anim_rig_instance* inst, int32_t node, vector3* out_position,
                                  matrix33* out_orientation)
{
    matrix44 m;
    anim_instance_node_matrix(inst, node, &m);
    *out_position = row3(m);
    if (out_orientation != nullptr) {
        aligned_matrix33 rows{m.row[0], m.row[1], m.row[2]};
        matrix_orthonormalize_simd(&rows);
        matrix_to_packed33(out_orientation, rows);
    }
}

bool anim_instance_node_world(const anim_rig_instance* inst, int32_t node, const matrix33& object_orientation,
                              const vector3& object_position, vector3* out_position, matrix33* out_orientation)
{
    const anim_rig* const rig = rig_of(inst);
    if (rig == nullptr || node < 0 || node >= rig->bone_count + rig->tag_count) {
        return false;
    }
    vector3 p;
    matrix33 orientation;
    anim_instance_node_transform(inst, node, &p, &orientation);
    *out_position =
        object_orientation.rvec * p.x + object_orientation.uvec * p.y + object_orientation.fvec * p.z + object_position;
    if (out_orientation != nullptr) {
        matrix33_multiply(orientation, out_orientation, object_orientation);
    }
    return true;
}

int32_t anim_find_bone(int32_t handle, const char* name)
{
    return anim_instance_bone_by_name(anim_rig_instance_from_handle(handle), name);
}

int32_t anim_find_tag(int32_t handle, const char* name)
{
    return anim_instance_tag_by_name(anim_rig_instance_from_handle(handle), name);
}

int32_t anim_find_tag_in_groups(int32_t handle, const char* name, int32_t group_count, const int32_t* groups)
{
    return anim_instance_tag_in_groups(anim_rig_instance_from_handle(handle), name, group_count, groups);
}

int32_t anim_rig_bone_lookup(const anim_rig* rig, const anim_skeleton* skeleton, const char* name)
{
    return skeleton_bone_of(skeleton, anim_rig_bone_by_name(rig, name));
}

int32_t anim_instance_bone_lookup(int32_t handle, const char* name)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr ? anim_rig_bone_lookup(inst->rig, inst->skeleton, name) : -1;
}

int32_t anim_bone_parent(int32_t handle, int32_t bone)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    const int32_t d = rig_bone_of(inst, bone);
    return d >= 0 ? skeleton_bone_of(inst->skeleton, anim_rig_bone_parent(inst->rig, d)) : -1;
}

vector3 anim_bone_bind_offset(int32_t handle, int32_t bone)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return anim_rig_bone_bind(rig_of(inst), rig_bone_of(inst, bone));
}

vector3 anim_bone_bind_position(int32_t handle, int32_t bone)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    vector3 sum = vector3_zero;
    // Parents come before their children, so the walk ends.
    for (int32_t d = rig_bone_of(inst, bone); d >= 0; d = anim_rig_bone_parent(inst->rig, d)) {
        sum += anim_rig_bone_bind(inst->rig, d);
    }
    return sum;
}

matrix43 anim_bone_bind_matrix(int32_t handle, int32_t bone)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    const int32_t d = rig_bone_of(inst, bone);
    if (d < 0) {
        return k_identity43;
    }
    return {matrix33_identity, anim_rig_bone_inverse_bind(inst->rig, d)};
}

bool anim_node_model_matrix(int32_t handle, int32_t node, matrix44* out)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    anim_instance_node_matrix(inst, node, out);
    return inst != nullptr;
}

bool anim_bone_model_transform(int32_t handle, int32_t node, vector3* out_position, matrix33* out_orientation)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr) {
        return false;
    }
    anim_instance_node_transform(inst, node, out_position, out_orientation);
    return true;
}

bool anim_bone_world_transform(int32_t handle, int32_t node, const vector3& object_position,
                               const matrix33& object_orientation, vector3* out_position, matrix33* out_orientation)
{
    return anim_instance_node_world(anim_rig_instance_from_handle(handle), node, object_orientation, object_position,
                                    out_position, out_orientation);
}
