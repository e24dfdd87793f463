// Registers arbitrary bytes as a rig block; a rig that is accepted is then
// asked every rig and node query, through an instance with a skeleton over
// all its bones and built model matrices, so that every read stays inside
// the block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/animlib/anim_bone_query.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"

namespace {

void use_rig(const anim_rig* rig)
{
    volatile int64_t sum = 0;
    volatile float floats = 0.0f;
    const int32_t nodes = rig->bone_count + rig->tag_count;
    std::vector<int16_t> map(static_cast<size_t>(rig->bone_count) + 1, 0);
    std::vector<int32_t> list(static_cast<size_t>(rig->bone_count) + 1);
    for (int32_t b = -1; b <= rig->bone_count; ++b) {
        const char* name = anim_rig_bone_name(rig, b);
        sum = sum + anim_rig_find_bone(rig, name) + anim_rig_find_bone_containing(rig, name) +
              anim_rig_bone_parent(rig, b);
        int32_t count = 0;
        anim_rig_collect_subtree(rig, b, map.data(), rig->bone_count, &count, list.data());
        sum = sum + count;
    }
    const int32_t groups[] = {0, 5};
    for (int32_t t = -1; t <= rig->tag_count; ++t) {
        const char* name = anim_rig_tag_name(rig, t);
        sum = sum + anim_rig_find_tag(rig, name) + anim_rig_tag_in_groups(rig, name, 2, groups) +
              anim_rig_tag_in_groups(rig, name, 1, groups + 1);
    }
    sum = sum + anim_rig_find_bone(rig, "root") + anim_rig_find_bone_containing(rig, "a");

    std::vector<uint32_t> bones(static_cast<size_t>(rig->bone_count));
    for (int32_t b = 0; b < rig->bone_count; ++b) {
        bones[static_cast<size_t>(b)] = static_cast<uint32_t>(b);
    }
    anim_skeleton_register(1, rig->bone_count, bones.data());
    const int32_t handle = anim_rig_instance_create(rig, 1);
    const int32_t parent = anim_rig_instance_create(rig, 1);
    anim_set_parent(handle, parent);
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t n = -1; n <= nodes; ++n) {
            matrix44 m;
            vector3 p;
            matrix33 o;
            anim_node_model_matrix(handle, n, &m);
            anim_bone_model_transform(handle, n, &p, &o);
            anim_bone_world_transform(handle, n, {1, 2, 3}, matrix33_identity, &p, &o);
            const vector3 offset = anim_bone_bind_offset(handle, n);
            const vector3 position = anim_bone_bind_position(handle, n);
            const matrix43 bind = anim_bone_bind_matrix(handle, n);
            sum = sum + anim_bone_parent(handle, n);
            floats = floats + p.x + offset.y + position.z + bind.pos.x;
        }
        // The second pass with the model matrices built.
        if (anim_alloc_pose(handle)) {
            matrix43* model = anim_rig_instance_from_handle(handle)->model;
            for (int32_t b = 0; b < rig->bone_count; ++b) {
                model[b] = {matrix33_identity, {0.0f, static_cast<float>(b), 0.0f}};
            }
            anim_set_bones_valid(handle);
        }
    }
    anim_rig_instance_destroy(parent);
    anim_rig_instance_destroy(handle);
    anim_skeleton_release(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = anim_rigs_init();
    (void)started;
    // An exact copy, so that a read past the end is caught.
    std::vector<uint8_t> block(data, data + size);
    const anim_rig* rig = anim_rig_register("input", 0, block.data(), block.size(), false);
    if (rig != nullptr) {
        use_rig(rig);
    }
    anim_frame_tick(false);
    anim_frame_tick(false);
    anim_rig_registry_release();
    return 0;
}
