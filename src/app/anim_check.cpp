#include "app/anim_check.h"

#include <cstdint>
#include <vector>

#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"

namespace {

constexpr const char* k_rig_file = "humanoid.rig_pc";
constexpr int32_t k_skeleton_id = 1;

}  // namespace

void check_anim(check_counter& c)
{
    // The block stays loaded for as long as the rig is registered.
    static std::vector<uint8_t> block;
    const bool started = anim_rigs_init();
    const anim_rig* rig = started && check_read_file(k_rig_file, block)
                              ? anim_rig_register("humanoid", -1, block.data(), block.size(), false)
                              : nullptr;
    report_text(c, rig != nullptr, "%s registers as a rig (%d bones, %d tags)", k_rig_file, rig ? rig->bone_count : 0,
                rig ? rig->tag_count : 0);

    const int32_t hand = anim_rig_find_bone(rig, "L-hand");
    const int32_t camera = anim_rig_find_bone(rig, "camTarget");
    const int32_t prop = anim_rig_find_tag(rig, "r-handprop");
    report_text(c, hand >= 0 && camera >= 0 && prop >= 0,
                "bones \"L-hand\" (%d) and \"camTarget\" (%d) and the tag \"r-handprop\" (node %d) are found", hand,
                camera, prop);

    std::vector<uint32_t> bones(rig ? static_cast<size_t>(rig->bone_count) : 0);
    for (size_t b = 0; b < bones.size(); ++b) {
        bones[b] = static_cast<uint32_t>(b);
    }
    const bool skeleton = rig && anim_skeleton_register(k_skeleton_id, rig->bone_count, bones.data()) == k_skeleton_id;
    const int32_t handle = skeleton ? anim_rig_instance_create(rig, k_skeleton_id) : -1;
    const bool posed = anim_alloc_pose(handle);
    const anim_rig_instance* inst = anim_rig_instance_from_handle(handle);
    const bool large = posed && (inst->flags & ANIM_INSTANCE_SMALL_POOL) == 0;
    anim_frame_tick(false);
    const bool kept = anim_get_pose_buffer(handle) != nullptr;
    anim_frame_tick(false);
    const bool returned = posed && anim_get_pose_buffer(handle) == nullptr;
    report_text(c, large && kept && returned,
                "a rig instance over all %d bones takes its pose from the large bone pool and gives it back after "
                "two frame ticks",
                static_cast<int>(bones.size()));

    anim_rig_instance_destroy(handle);
    if (skeleton) {
        anim_skeleton_release(k_skeleton_id);
    }
    anim_rigs_release();
}
