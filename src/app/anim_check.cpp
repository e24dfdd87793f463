#include "app/anim_check.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"

namespace {

constexpr const char* k_rig_file = "humanoid.rig_pc";
constexpr int32_t k_skeleton_id = 1;

// Reads a sample clip beside the program, registers it under its table name
// and links it; the clip index, or -1.
int32_t link_sample_clip(const char* file, const char* name, std::vector<uint8_t>& data)
{
    if (!check_read_file(file, data)) {
        return -1;
    }
    const int32_t clip = anim_clip_register(name, 0, false);
    return anim_clip_link_data(clip, data.data(), data.size(), false) == clip ? clip : -1;
}

void check_clips(check_counter& c)
{
    // The data stays loaded for as long as the clips are linked.
    static std::vector<uint8_t> walk_data;
    static std::vector<uint8_t> turn_data;
    const int32_t walk = link_sample_clip("walk.anim_pc", "walk.animx", walk_data);
    const int32_t turn = link_sample_clip("turn90.anim_pc", "turn90.animx", turn_data);
    const float seconds = anim_clip_length_seconds(walk);
    report_text(c, walk >= 0 && std::fabs(seconds - 1.0f) < 1e-6f,
                "walk.anim_pc links as \"walk.animx\" and lasts %.2f s", static_cast<double>(seconds));
    const vector3 v = anim_clip_root_velocity(walk, 0, anim_clip_duration_ticks(walk));
    report_text(c, walk >= 0 && std::fabs(v.z - 1.4f) < 0.01f, "the walk's root moves at %.2f m/s",
                static_cast<double>(v.z));
    const float turned = anim_clip_heading_change(turn, 0, anim_clip_duration_ticks(turn)) * 180.0f / k_pi;
    report_text(c, turn >= 0 && std::fabs(turned - 90.0f) < 0.5f,
                "turn90.anim_pc links as \"turn90.animx\" and turns its root %.1f degrees",
                static_cast<double>(turned));
}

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
    check_clips(c);
    anim_rigs_release();
}
