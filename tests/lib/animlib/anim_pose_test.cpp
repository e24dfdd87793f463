// Pose evaluation on the three-bone prop (base, lid, handle) and the
// humanoid: layers, weights, additive entries, track maps, snapping, bone
// states, the angle blend and the output's capacity; and the polynomial
// atan2 and sine/cosine against the C library.
#include "lib/animlib/anim_pose.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "anim_test_active.h"
#include "lib/animlib/anim_angles.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

constexpr int32_t k_prop_skeleton = 3;

// Rotation rows of a pose matrix.
matrix33 rows_of(const matrix44& m)
{
    alignas(16) float f[16];
    std::memcpy(f, &m, sizeof f);
    return {{f[0], f[1], f[2]}, {f[4], f[5], f[6]}, {f[8], f[9], f[10]}};
}

vector3 translation_of(const matrix44& m)
{
    alignas(16) float f[16];
    std::memcpy(f, &m, sizeof f);
    return {f[12], f[13], f[14]};
}

void expect_rotation(const matrix44& m, const quaternion& q, const char* what, float eps = 1e-5f)
{
    matrix33 want;
    quaternion_to_matrix(q, &want);
    const matrix33 got = rows_of(m);
    const float* a = &got.rvec.x;
    const float* b = &want.rvec.x;
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(a[i], b[i], eps) << what << " element " << i;
    }
}

void expect_vector(const vector3& got, const vector3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// A track of the prop: rotation keys about one axis at the given frames.
animc_track turning(const char* bone, float x, float y, float z, std::vector<std::pair<int32_t, float>> keys)
{
    animc_track t{bone, {}, {}, {}};
    for (const auto& [frame, degrees] : keys) {
        t.rotations.push_back({frame, axis_rotation(x, y, z, degrees)});
    }
    return t;
}

// The prop3 rig, a skeleton over its three bones and a posed instance.
class prop_pose : public active_test {
protected:
    void SetUp() override
    {
        active_test::SetUp();
        prop_block = rig_block(sample_rig("prop3"));
        prop = anim_rig_register("prop3", -1, prop_block.data(), prop_block.size(), false);
        ASSERT_NE(prop, nullptr);
        const std::vector<uint32_t> bones = all_bones(3);
        ASSERT_EQ(anim_skeleton_register(k_prop_skeleton, 3, bones.data()), k_prop_skeleton);
        box = anim_rig_instance_create(prop, k_prop_skeleton);
        ASSERT_TRUE(anim_alloc_pose(box));
    }

    int32_t prop_clip(const char* name, int32_t frames, std::vector<animc_track> tracks, bool map = true)
    {
        animc_clip clip;
        clip.name = name;
        clip.rig_bones = {"base", "lid", "handle"};
        clip.frames = frames;
        clip.map = map;
        clip.tracks = std::move(tracks);
        return add_clip(clip);
    }

    // The clip's rotation of a track at a tick, through the sampler.
    static quaternion sampled(int32_t clip, int32_t track, int32_t tick)
    {
        anim_clip_decode s{};
        EXPECT_TRUE(anim_clip_decode_header(clip, &s));
        for (int32_t t = 0; t <= track; ++t) {
            EXPECT_TRUE(anim_clip_next_track(&s));
        }
        return anim_clip_sample_rotation(&s, tick);
    }

    int32_t tick_of(int32_t anim)
    {
        int32_t previous = 0;
        int32_t current = 0;
        anim_get_anim_ticks(box, anim, &previous, &current);
        return current;
    }

    void evaluate(int32_t capacity = 3, const int32_t* lod = nullptr, int32_t threshold = 0)
    {
        anim_evaluate_pose(box, pose, capacity, lod, threshold);
    }

    std::vector<uint8_t> prop_block;
    const anim_rig* prop = nullptr;
    int32_t box = -1;
    matrix44 pose[8];
};

const vector3 k_lid_bind{0.0f, 0.4f, -0.2f};
const vector3 k_handle_bind{0.0f, 0.02f, 0.35f};

TEST_F(prop_pose, one_entry_of_weight_0_4_poses_exactly_its_clip)
{
    // prop3_spin has no track map: its tracks drive bones 0 and 1.
    const int32_t spin = sample("prop3_spin");
    const int32_t a = anim_play(box, spin, 0, 0.25f, 0.4f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(box, k_frame_seconds);
    EXPECT_FLOAT_EQ(anim_get_weight(box, a), 0.4f);
    evaluate();
    const int32_t tick = tick_of(a);
    expect_rotation(pose[1], sampled(spin, 1, tick), "lid");
    expect_vector(translation_of(pose[1]), k_lid_bind, "lid translation");
    // The handle has no track: identity and its bind offset alone.
    expect_rotation(pose[2], {0.0f, 0.0f, 0.0f, 1.0f}, "handle");
    expect_vector(translation_of(pose[2]), k_handle_bind, "handle translation");
    const anim_rig_instance* inst = anim_rig_instance_from_handle(box);
    EXPECT_EQ(inst->bone_states[1].flags, ANIM_BONE_EVALUATED | ANIM_BONE_ROTATION_EVALUATED);
    EXPECT_EQ(inst->bone_states[2].flags, ANIM_BONE_EVALUATED);
    EXPECT_TRUE(anim_bone_is_animated(box, 1));
    EXPECT_FALSE(anim_bone_is_animated(box, 2));

    // Two entries of one layer share it by weight (0.4 + 0.6 = 1: neither
    // is scaled): the second is slerped in by 0.6.
    const int32_t bend = prop_clip("lid_bend", 30, {turning("lid", 1, 0, 0, {{0, 0}, {30, 60}})});
    const int32_t b = anim_play(box, bend, 0, 0.5f, 0.6f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(box, k_frame_seconds);
    evaluate();
    quaternion want;
    quaternion q0 = sampled(spin, 1, tick_of(a));
    quaternion q1 = sampled(bend, 0, tick_of(b));
    quaternion_normalize(&q0);
    quaternion_normalize(&q1);
    quaternion_interpolate(&want, q0, q1, 0.6f);
    expect_rotation(pose[1], want, "lid of two");
}

TEST_F(prop_pose, the_top_layer_silences_lower_layers_only_where_its_bone_weight_is_not_zero)
{
    const int32_t low = prop_clip(
        "low", 30, {turning("base", 0, 0, 1, {{0, 20}, {30, 20}}), turning("lid", 0, 1, 0, {{0, 40}, {30, 40}})});
    animc_track base = turning("base", 1, 0, 0, {{0, 50}, {30, 50}});
    base.weights = {{0, 0.0f}, {30, 0.0f}};
    animc_track lid = turning("lid", 1, 0, 0, {{0, 30}, {30, 30}});
    lid.weights = {{0, 1.0f}, {30, 1.0f}};
    const int32_t high = prop_clip("high", 30, {base, lid});
    anim_play(box, low, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_play(box, high, ANIM_FLAG_LAYER_4, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(box, k_frame_seconds);
    evaluate();
    expect_rotation(pose[0], sampled(low, 0, 160), "base keeps the lower layer");
    expect_rotation(pose[1], sampled(high, 1, 160), "lid takes the top layer alone");
}

TEST_F(prop_pose, additive_entries_are_scaled_by_what_the_layers_above_left)
{
    const int32_t base = prop_clip("base", 30, {turning("lid", 0, 1, 0, {{0, 40}, {30, 40}})});
    const int32_t top = prop_clip("top", 30, {turning("lid", 0, 0, 1, {{0, 30}, {30, 30}})});
    const int32_t add = prop_clip("add", 30, {turning("lid", 1, 0, 0, {{0, 10}, {30, 70}})});
    anim_play(box, base, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_play(box, top, ANIM_FLAG_LAYER_4, 0.0f, 0.75f, 1.0f, 0.0f, 0.0f);
    const int32_t a = anim_play(box, add, ANIM_FLAG_ADDITIVE, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(box, k_frame_seconds);
    evaluate();
    // Layer 4 takes 0.75; layer 0 has 0.25 left, which the additive entry
    // (outside every sum) gets too.
    quaternion blended;
    quaternion_interpolate(&blended, sampled(base, 0, 160), sampled(top, 0, 160), 0.75f);
    // Relative to its first frame: the turn from frame 0 to its tick.
    const quaternion r = sampled(add, 0, tick_of(a));
    quaternion inverse_base;
    quaternion_conjugate(sampled(add, 0, 0), &inverse_base);
    quaternion delta;
    quaternion_multiply(&delta, inverse_base, r);
    quaternion target;
    quaternion_multiply(&target, blended, delta);
    quaternion want;
    quaternion_interpolate(&want, blended, target, 0.25f);
    expect_rotation(pose[1], want, "lid", 1e-4f);
}

TEST_F(prop_pose, synchronised_additive_entries_look_a_frame_ahead_from_the_identity)
{
    const int32_t hold = prop_clip("hold", 30, {turning("lid", 0, 1, 0, {{0, 0}, {30, 0}})});
    const int32_t add = prop_clip("add", 30, {turning("lid", 1, 0, 0, {{0, 10}, {30, 70}})});
    anim_play_synced(box, hold, 1.0f, 0, 1.0f, 0.0f);
    const int32_t a = anim_play_synced(box, add, 1.0f, ANIM_FLAG_ADDITIVE, 1.0f, 0.0f);
    anim_advance_time(box, k_frame_seconds);
    evaluate();
    expect_rotation(pose[1], sampled(add, 0, tick_of(a) + 160), "lid", 1e-4f);
}

TEST_F(prop_pose, tracks_mapped_to_255_are_ignored_and_snap_samples_whole_frames)
{
    animc_clip clip;
    clip.name = "unmapped";
    clip.rig_bones = {"base", "lid", "handle"};
    clip.frames = 30;
    clip.tracks = {turning("lid", 0, 1, 0, {{0, 0}, {30, 90}}), turning("handle", 1, 0, 0, {{0, 0}, {30, 90}})};
    auto bytes = std::make_unique<std::vector<uint8_t>>(clip_data(clip));
    (*bytes)[get_le32(bytes->data() + CLIP_AT_MAP_OFFSET)] = CLIP_NO_BONE;  // the lid's track
    const int32_t unmapped = link_clip("unmapped", *bytes);
    data.push_back(std::move(bytes));
    const int32_t u = anim_play(box, unmapped, ANIM_FLAG_SNAP, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_set_frame(box, u, 10.5f);  // tick 1,680
    anim_advance_time(box, 0.0f);
    evaluate();
    expect_rotation(pose[1], {0.0f, 0.0f, 0.0f, 1.0f}, "lid: its track maps to 255");
    expect_rotation(pose[2], sampled(unmapped, 1, 1600), "handle at frame 10, not 10.5");
}

TEST_F(prop_pose, lod_levels_leave_bones_out_and_the_output_never_passes_its_capacity)
{
    anim_play(box, sample("prop3_spin"), 0, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(box, k_frame_seconds);
    const int32_t levels[3] = {2, 0, 2};
    std::memset(pose, 0x7F, sizeof pose);
    evaluate(3, levels, 1);
    expect_rotation(pose[1], {0.0f, 0.0f, 0.0f, 1.0f}, "lid left out");
    expect_vector(translation_of(pose[1]), {0.0f, 0.0f, 0.0f}, "lid left out");
    EXPECT_EQ(anim_rig_instance_from_handle(box)->bone_states[1].flags, 0);

    // A humanoid pose into a buffer of 4 bones.
    anim_alloc_pose(handle);
    anim_play(handle, sample("walk"), 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(handle, k_frame_seconds);
    std::memset(pose, 0x7F, sizeof pose);
    anim_evaluate_pose(handle, pose, 4, nullptr, 0);
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(pose);
    for (size_t i = 4 * sizeof(matrix44); i < sizeof pose; ++i) {
        ASSERT_EQ(bytes[i], 0x7F) << "byte " << i << " past the capacity";
    }
    anim_evaluate_pose(handle, pose, 0, nullptr, 0);
    anim_evaluate_pose(handle, pose, -5, nullptr, 0);
    EXPECT_EQ(bytes[0], 0x00) << "bone 0 was written by the first call";
}

TEST_F(prop_pose, no_pose_buffers_no_evaluation_and_tracks_answer_instead)
{
    const int32_t bare = anim_rig_instance_create(prop, k_prop_skeleton);
    anim_play(bare, sample("prop3_bend"), 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    std::memset(pose, 0x7F, sizeof pose);
    anim_evaluate_pose(bare, pose, 3, nullptr, 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(pose)[0], 0x7F);
    EXPECT_TRUE(anim_bone_is_animated(bare, 2));
    EXPECT_FALSE(anim_bone_is_animated(bare, 1));
    EXPECT_FALSE(anim_bone_is_animated(bare, 200));
    EXPECT_FALSE(anim_bone_is_animated(-1, 0));
}

TEST_F(active_test, angle_blend_bones_mix_heading_and_pitch_with_no_roll)
{
    ASSERT_TRUE(anim_alloc_pose(handle));
    const int32_t head = anim_rig_find_bone(rig, "head");
    const int32_t neck = anim_rig_find_bone(rig, "neck");
    ASSERT_GE(head, 0);
    anim_set_bone_angle_blend(handle, head);
    auto still = [&](const char* name, float x, float y, float z, float degrees) {
        animc_clip clip;
        clip.name = name;
        for (int32_t b = 0; b < rig->bone_count; ++b) {
            clip.rig_bones.emplace_back(anim_rig_bone_name(rig, b));
        }
        clip.frames = 10;
        animc_track t{"head", {{0, axis_rotation(x, y, z, degrees)}}, {}, {}};
        animc_track n{"neck", {{0, axis_rotation(x, y, z, degrees)}}, {}, {}};
        clip.tracks = {n, t};
        return add_clip(clip);
    };
    const int32_t turn = still("turn", 0, 1, 0, 40);
    const int32_t nod = still("nod", 1, 0, 0, 20);
    anim_play(handle, turn, 0, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f);
    anim_play(handle, nod, 0, 0.0f, 0.5f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(handle, k_frame_seconds);
    std::vector<matrix44> out(static_cast<size_t>(rig->bone_count));
    anim_evaluate_pose(handle, out.data(), rig->bone_count, nullptr, 0);
    // Half of each: heading 20 degrees, pitch 10 (forward y = -sin pitch).
    matrix33 want;
    anim_angles_to_matrix(&want, 10.0f * k_pi / 180.0f, 0.0f, 20.0f * k_pi / 180.0f);
    quaternion q;
    quaternion_from_matrix(&q, want);
    // (Clip keys are quantised to about 1e-4.)
    expect_rotation(out[static_cast<size_t>(head)], q, "head", 1e-3f);
    // The neck, without the flag, is a slerp of the two.
    quaternion slerped;
    quaternion_interpolate(&slerped, axis_rotation(0, 1, 0, 40), axis_rotation(1, 0, 0, 20), 0.5f);
    expect_rotation(out[static_cast<size_t>(neck)], slerped, "neck", 1e-3f);
}

// ---- the polynomial angles against the C library ----

TEST(anim_angles, atan2_and_sincos_stay_within_1e_6_of_the_library)
{
    double worst_atan = 0;
    const float values[] = {0.0f, 1e-30f, 1e-21f, 1e-20f, 1e-6f, 0.1f, 0.5f, 0.999f, 1.0f, 1.001f, 2.0f, 10.0f, 1e6f};
    for (const float ya : values) {
        for (const float xa : values) {
            for (const float sy : {1.0f, -1.0f}) {
                for (const float sx : {1.0f, -1.0f}) {
                    const float y = sy * ya;
                    const float x = sx * xa;
                    if (std::fabs(x) <= 1e-20f) {
                        // Taken as on the y axis.
                        EXPECT_EQ(atan2_poly(y, x), y < 0.0f ? -k_half_pi : k_half_pi);
                        continue;
                    }
                    const double e = std::fabs(static_cast<double>(atan2_poly(y, x)) -
                                               std::atan2(static_cast<double>(y), static_cast<double>(x)));
                    worst_atan = std::max(worst_atan, e);
                }
            }
        }
    }
    double worst_sin = 0;
    double worst_cos = 0;
    for (int i = -100000; i <= 100000; ++i) {
        const float a = static_cast<float>(i) * 1e-3f;  // [-100, 100] rad
        __m128 s;
        __m128 c;
        vector_sin_cos4(_mm_set1_ps(a), &s, &c);
        worst_sin = std::max(worst_sin, std::fabs(_mm_cvtss_f32(s) - std::sin(static_cast<double>(a))));
        worst_cos = std::max(worst_cos, std::fabs(_mm_cvtss_f32(c) - std::cos(static_cast<double>(a))));
    }
    std::printf("largest errors: atan2 %.3g rad, sine %.3g, cosine %.3g\n", worst_atan, worst_sin, worst_cos);
    EXPECT_LT(worst_atan, 1e-6);
    EXPECT_LT(worst_sin, 1e-6);
    EXPECT_LT(worst_cos, 1e-6);
}

TEST(anim_angles, the_angle_matrix_has_the_forward_row_of_pitch_and_heading)
{
    matrix33 m;
    const float p = 0.3f;
    const float h = -1.1f;
    anim_angles_to_matrix(&m, p, 0.0f, h);
    expect_vector(m.fvec, {std::cos(p) * std::sin(h), -std::sin(p), std::cos(p) * std::cos(h)}, "forward");
    anim_angles_to_matrix(&m, 0.0f, 0.4f, 0.0f);
    expect_vector(m.rvec, {std::cos(0.4f), std::sin(0.4f), 0.0f}, "rolled right");
}

}  // namespace
