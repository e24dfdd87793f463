#include "app/anim_check.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_pose_job.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"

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

// The rotation of the bone's local matrix: its model rotation undone by its
// parent's (model = local x parent model).
matrix33 local_rotation(const matrix43* model, int32_t bone, int32_t parent)
{
    matrix33 inverse_parent;
    matrix_transpose(&inverse_parent, model[parent].orient);
    matrix33 out;
    matrix33_multiply(model[bone].orient, &out, inverse_parent);
    return out;
}

// walk on layer 1 and run on layer 0 in step, 30 frames of pose jobs on the
// animation group: the left thigh turns as the walk clip says (layer 1
// covers it whole) and the left foot moves.
void check_pose_jobs(check_counter& c, const anim_rig* rig)
{
    static std::vector<uint8_t> walk_data;
    static std::vector<uint8_t> run_data;
    const int32_t walk = link_sample_clip("walk.anim_pc", "walk_check.animx", walk_data);
    const int32_t run = link_sample_clip("run.anim_pc", "run_check.animx", run_data);
    std::vector<uint8_t> block(scheduler_memory_needed());
    mempool pool{"anim check"};
    pool.init(block.data(), block.size(), "anim check", 16, 0);
    const bool started = scheduler_start(&pool);
    const int32_t handle = rig != nullptr ? anim_rig_instance_create(rig, k_skeleton_id) : -1;
    const int32_t thigh = anim_rig_find_bone(rig, "l-thigh");
    const int32_t pelvis = anim_rig_find_bone(rig, "pelvis");
    const int32_t foot = anim_rig_find_bone(rig, "l-foot");
    const int32_t w = anim_play_synced(handle, walk, 1.0f, ANIM_FLAG_LAYER_1, 1.0f, 0.0f);
    anim_play_synced(handle, run, 1.0f, 0, 1.0f, 0.0f);
    vector3 first_foot{};
    bool posed = started && w != -1 && thigh >= 0 && pelvis >= 0 && foot >= 0;
    for (int frame = 0; frame < 30 && posed; ++frame) {
        posed = anim_alloc_pose(handle);
        anim_pose_job* const job = anim_pose_job_push();
        if (job != nullptr) {
            job->handle = handle;
            job->time_step = 1.0f / 30.0f;
            job->steps = ANIM_POSE_STEP_ADVANCE | ANIM_POSE_STEP_EVALUATE | ANIM_POSE_STEP_BUILD;
        }
        anim_pose_jobs_kick();
        anim_pose_jobs_finish();
        const matrix43* model = nullptr;
        posed = posed && job != nullptr && anim_get_bones(handle, &model);
        first_foot = frame == 0 && posed ? model[foot].pos : first_foot;
    }
    float error = 1.0f;
    float moved = 0.0f;
    const matrix43* model = nullptr;
    if (posed && anim_get_bones(handle, &model)) {
        int32_t previous = 0;
        int32_t tick = 0;
        anim_get_anim_ticks(handle, w, &previous, &tick);
        anim_clip_decode d{};
        quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
        bool found = anim_clip_decode_header(walk, &d);
        for (int32_t t = 0; found && anim_clip_next_track(&d); ++t) {
            const anim_clip* const clip = anim_clip_from_index(walk);
            if (clip->data[clip->map_offset + static_cast<uint32_t>(t)] == thigh) {
                q = anim_clip_sample_rotation(&d, tick);
                break;
            }
        }
        matrix33 want;
        quaternion_to_matrix(q, &want);
        const matrix33 got = local_rotation(model, thigh, pelvis);
        error = 0.0f;
        for (int i = 0; i < 9; ++i) {
            error = std::fmax(error, std::fabs((&got.rvec.x)[i] - (&want.rvec.x)[i]));
        }
        const vector3 p = model[foot].pos;
        moved = std::sqrt((p.x - first_foot.x) * (p.x - first_foot.x) + (p.y - first_foot.y) * (p.y - first_foot.y) +
                          (p.z - first_foot.z) * (p.z - first_foot.z));
    }
    report_text(c, posed && error < 1e-4f && moved > 1e-3f,
                "walk and run play in step on a humanoid instance through 30 frames of pose jobs on the animation "
                "group: the left thigh turns as the walk clip says (off by %.2g) and the left foot moved %.3f m",
                static_cast<double>(error), static_cast<double>(moved));
    anim_rig_instance_destroy(handle);
    if (started) {
        scheduler_stop();
    }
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
    check_clips(c);
    check_pose_jobs(c, skeleton ? rig : nullptr);
    if (skeleton) {
        anim_skeleton_release(k_skeleton_id);
    }
    anim_rigs_release();
}
