// The clip table, trigger names, the clip data link and the clip queries.
#include "lib/animlib/anim_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "anim_test_clips.h"
#include "anim_test_rigs.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_clip_format.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

class anim_clips : public ::testing::Test {
protected:
    void SetUp() override { anim_clip_table_clear(); }
    void TearDown() override { anim_clip_table_clear(); }
};

// A clip of 30 frames whose root turns `degrees` about +y and moves `metres`
// along +z, key frames every 15.
animc_clip moving_clip(float degrees, float metres)
{
    animc_clip clip;
    clip.name = "moving";
    clip.rig_bones = chain_bones(2);
    clip.frames = 30;
    animc_track root{"b0", {}, {}, {}};
    for (int32_t f = 0; f <= 30; f += 15) {
        root.rotations.push_back({f, axis_rotation(0.0f, 1.0f, 0.0f, degrees * static_cast<float>(f) / 30.0f)});
        root.translations.push_back({f, {0.0f, 0.0f, metres * static_cast<float>(f) / 30.0f}});
    }
    clip.tracks = {root};
    return clip;
}

// Names "n<i>" until two share their checksum modulo the index size.
std::pair<std::string, std::string> colliding_names()
{
    std::map<uint32_t, std::string> seen;
    for (int i = 0;; ++i) {
        const std::string name = "n" + std::to_string(i);
        const uint32_t slot = checksum_stri_value(name.c_str()) % ANIM_CLIP_INDEX_SLOTS;
        const auto [at, fresh] = seen.emplace(slot, name);
        if (!fresh) {
            return {at->second, name};
        }
    }
}

}  // namespace

TEST_F(anim_clips, names_register_once_and_colliding_slots_stay_found_after_an_unindex)
{
    const int32_t walk = anim_clip_register("walk.animx", 0, true);
    EXPECT_EQ(anim_clip_register("WALK.animx", 0, false), walk);
    EXPECT_EQ(anim_clip_find("Walk.Animx"), walk);
    EXPECT_TRUE(anim_clip_is_tabled(walk));
    EXPECT_EQ(anim_clip_find("run.animx"), -1);

    const auto [first, second] = colliding_names();
    const int32_t a = anim_clip_register(first.c_str(), 0, false);
    const int32_t b = anim_clip_register(second.c_str(), 0, false);
    ASSERT_NE(a, b);
    anim_clip_unindex(checksum_stri_value(first.c_str()));
    EXPECT_EQ(anim_clip_find(first.c_str()), -1);
    EXPECT_EQ(anim_clip_find(second.c_str()), b);
}

TEST_F(anim_clips, a_name_sharing_a_checksum_stays_unfound_and_its_drop_leaves_the_other_indexed)
{
    constexpr uint32_t k_shared = 0x12345u;
    const int32_t first = anim_clip_register("first", k_shared, false);
    const int32_t second = anim_clip_register("second", k_shared, false);
    ASSERT_NE(first, second);
    EXPECT_EQ(anim_clip_find_by_checksum(k_shared), first);
    EXPECT_EQ(anim_clip_drop_data(second), nullptr);
    EXPECT_EQ(anim_clip_find_by_checksum(k_shared), first);
    EXPECT_EQ(anim_clip_register("", 0, false), -1);  // checksum 0 marks a free record
}

TEST_F(anim_clips, a_full_table_refuses_until_a_record_is_dropped_and_the_reused_record_has_no_triggers)
{
    ASSERT_TRUE(anim_trigger_register("footstep"));
    for (int32_t i = 0; i < ANIM_CLIP_MAX; ++i) {
        ASSERT_EQ(anim_clip_register(("c" + std::to_string(i)).c_str(), 0, false), i);
    }
    EXPECT_EQ(anim_clip_register("one_more", 0, false), -1);
    ASSERT_TRUE(anim_clip_add_trigger(7499, 0, 3));
    EXPECT_EQ(anim_clip_drop_data(7499), nullptr);
    EXPECT_EQ(anim_clip_find("c7499"), -1);
    EXPECT_EQ(anim_clip_register("one_more", 0, false), 7499);
    EXPECT_EQ(anim_clip_from_index(7499)->trigger_count, 0);
    EXPECT_EQ(anim_clip_trigger_tick(0, 7499, 0), -1);
    EXPECT_EQ(anim_clip_find("c7498"), 7498);
}

TEST_F(anim_clips, trigger_occurrences_follow_their_limits)
{
    ASSERT_TRUE(anim_trigger_register("footstep"));
    EXPECT_TRUE(anim_trigger_register("FOOTSTEP"));  // one hash, one trigger
    EXPECT_EQ(anim_trigger_count(), 1);
    EXPECT_FALSE(anim_trigger_register("a_name_of_thirty_two_characters_"));
    const int32_t a = anim_clip_register("a", 0, false);
    const int32_t b = anim_clip_register("b", 0, false);
    EXPECT_TRUE(anim_clip_add_trigger(a, 0, 4));
    EXPECT_TRUE(anim_clip_add_trigger(a, 0, 4));  // stored once
    EXPECT_TRUE(anim_clip_add_trigger(a, 0, 9));
    EXPECT_EQ(anim_clip_from_index(a)->trigger_count, 2);
    EXPECT_EQ(anim_clip_trigger_tick(0, a, 0), 640);
    EXPECT_EQ(anim_clip_trigger_tick(0, a, 1), 1440);
    EXPECT_EQ(anim_clip_trigger_tick(0, a, 2), -1);
    EXPECT_TRUE(anim_clip_add_trigger(b, 0, 1));
    EXPECT_FALSE(anim_clip_add_trigger(a, 0, 12));  // b's follow a's
    EXPECT_FALSE(anim_clip_add_trigger(b, 1, 2));   // no trigger 1
    EXPECT_FALSE(anim_clip_add_trigger(b, 0, -1));
    EXPECT_FALSE(anim_clip_add_trigger(b, 0, 65536));
    EXPECT_FALSE(anim_clip_add_trigger(ANIM_CLIP_MAX, 0, 1));
    for (int32_t f = 2; f <= 21; ++f) {
        EXPECT_TRUE(anim_clip_add_trigger(b, 0, f)) << f;
    }
    EXPECT_FALSE(anim_clip_add_trigger(b, 0, 22));  // the 22nd
    EXPECT_EQ(anim_clip_trigger_tick(0, b, 20), 21 * 160);
    for (int32_t i = 1; i < ANIM_TRIGGER_NAME_MAX; ++i) {
        ASSERT_TRUE(anim_trigger_register(("t" + std::to_string(i)).c_str()));
    }
    EXPECT_FALSE(anim_trigger_register("the_111th"));
    EXPECT_EQ(anim_trigger_find("the_111th"), -1);
    EXPECT_EQ(anim_trigger_find("T5"), 5);
}

TEST_F(anim_clips, links_keep_held_and_linked_data_and_another_version_is_not_playable)
{
    const std::vector<uint8_t> data = clip_data(moving_clip(0.0f, 1.0f));
    std::vector<uint8_t> other = data;
    const int32_t clip = anim_clip_register("walk.animx", 0, false);
    EXPECT_EQ(anim_clip_set_data("walk.animx", data.data(), data.size(), true), clip);
    EXPECT_EQ(anim_clip_link_data(clip, other.data(), other.size(), false), clip);
    EXPECT_EQ(anim_clip_from_index(clip)->data, data.data());
    // Held: neither detach nor drop lets go.
    anim_clip_detach_data(clip);
    EXPECT_EQ(anim_clip_drop_data(clip), anim_clip_from_index(clip));
    EXPECT_TRUE(anim_clip_is_loaded(clip));

    other[CLIP_AT_VERSION] = 13;
    const int32_t old = anim_clip_register("old.animx", 0, false);
    EXPECT_EQ(anim_clip_link_data(old, other.data(), other.size(), false), -1);
    EXPECT_TRUE(anim_clip_is_loaded(old));
    EXPECT_FALSE(anim_clip_is_playable(old));
    EXPECT_EQ(anim_clip_duration_ticks(old), 0);
    EXPECT_FALSE(anim_clip_moves(old));
    anim_clip_decode s{};
    EXPECT_FALSE(anim_clip_decode_header(old, &s));
    EXPECT_FALSE(anim_clip_decode_root(old, &s));
    // Not held, not tabled: detach unlinks, drop forgets the name.
    anim_clip_detach_data(old);
    EXPECT_FALSE(anim_clip_is_loaded(old));
    EXPECT_EQ(anim_clip_drop_data(old), nullptr);
    EXPECT_EQ(anim_clip_find("old.animx"), -1);
    EXPECT_EQ(anim_clip_link_data(-1, data.data(), data.size(), false), -1);

    // Shutdown drops every link and the held bit.
    anim_clip_table_release();
    EXPECT_FALSE(anim_clip_is_loaded(clip));
    EXPECT_EQ(anim_clip_drop_data(clip), nullptr);
}

TEST_F(anim_clips, a_clip_at_an_odd_address_links_and_samples_alike)
{
    const std::vector<uint8_t> data = clip_data(moving_clip(90.0f, 1.0f));
    std::vector<uint8_t> shifted(data.size() + 1);
    std::memcpy(shifted.data() + 1, data.data(), data.size());
    const int32_t aligned = link_clip("a.animx", data);
    const int32_t odd = anim_clip_register("b.animx", 0, false);
    ASSERT_EQ(anim_clip_link_data(odd, shifted.data() + 1, data.size(), false), odd);
    for (const int32_t tick : {0, 1000, 2400, 4800}) {
        EXPECT_EQ(anim_clip_heading_change(aligned, 0, tick), anim_clip_heading_change(odd, 0, tick));
        const vector3 p = anim_clip_root_delta(aligned, 0, tick);
        const vector3 q = anim_clip_root_delta(odd, 0, tick);
        EXPECT_EQ(std::memcmp(&p, &q, sizeof(p)), 0) << tick;
    }
}

TEST_F(anim_clips, root_queries_on_clips_made_in_memory)
{
    const std::vector<uint8_t> still = clip_data(moving_clip(0.0f, 1.0f));
    const int32_t forward = link_clip("forward.animx", still);
    EXPECT_EQ(anim_clip_duration_ticks(forward), 4800);
    EXPECT_FLOAT_EQ(anim_clip_length_seconds(forward), 1.0f);
    EXPECT_EQ(anim_clip_heading_change(forward, 1200, 1200), 0.0f);
    // 1 unit over 4,800 ticks: 1 unit a second.
    const vector3 v = anim_clip_root_velocity(forward, 0, 2400);
    EXPECT_NEAR(v.z, 1.0f, 1e-3f);

    animc_clip fast = moving_clip(0.0f, 2.0f);
    const std::vector<uint8_t> fast_data = clip_data(fast);
    const int32_t quick = link_clip("quick.animx", fast_data);
    // 1 unit forward between ticks 0 and 2,400: 2 units a second.
    EXPECT_NEAR(anim_clip_root_velocity(quick, 0, 2400).z, 2.0f, 1e-3f);
    EXPECT_NEAR(anim_clip_average_velocity(quick, 0, 2400).z, 2.0f, 1e-3f);

    const std::vector<uint8_t> turning = clip_data(moving_clip(90.0f, 1.0f));
    const int32_t turn = link_clip("turn.animx", turning);
    vector3 at_end{};
    vector3 at_start{};
    anim_clip_root_translation_between(turn, 0, 4800, &at_end, &at_start);
    // 1 m along +z: seen from the end frame (turned 90 degrees about +y) it
    // lies along -x; from the start frame along +z.
    EXPECT_NEAR(at_end.x, -1.0f, 2e-3f);
    EXPECT_NEAR(at_end.z, 0.0f, 2e-3f);
    EXPECT_NEAR(at_start.z, 1.0f, 2e-3f);
    EXPECT_NEAR(at_start.x, 0.0f, 2e-3f);
    const vector3 stored = anim_clip_stored_motion(turn);
    EXPECT_NEAR(stored.x, at_start.x, 2e-3f);
    EXPECT_NEAR(stored.z, at_start.z, 2e-3f);
    const vector3 whole = anim_clip_root_motion(turn, 0, -1);
    EXPECT_NEAR(whole.z, at_start.z, 1e-6f);
    // From tick 2,400 (turned 45 degrees) to the end: 0.5 m along +z in the
    // frame at 2,400.
    const vector3 d = anim_clip_root_delta(turn, 2400, 4800);
    EXPECT_NEAR(d.x, -0.5f * std::sqrt(0.5f), 2e-3f);
    EXPECT_NEAR(d.z, 0.5f * std::sqrt(0.5f), 2e-3f);
    EXPECT_NEAR(anim_clip_heading_change(turn, 0, 4800), 1.5707964f, 2e-3f);
    EXPECT_NEAR(anim_clip_heading_change(turn, 4800, 0), -1.5707964f, 2e-3f);
    EXPECT_NEAR(anim_clip_heading_change(turn, -500, 99999), 1.5707964f, 2e-3f);  // clamped
    EXPECT_NEAR(anim_clip_total_turn(turn), 1.5707964f, 2e-3f);
    EXPECT_NEAR(anim_clip_motion_between(turn, 0.0f, 0.5f), 0.7853982f, 2e-3f);
}

TEST_F(anim_clips, sample_clips_link_and_answer_their_queries)
{
    std::vector<animc_clip> clips;
    std::string error;
    ASSERT_TRUE(animc_parse_file(SKYLINE_SAMPLE_CLIPS, &clips, &error)) << error;
    std::map<std::string, std::vector<uint8_t>> data;
    std::map<std::string, int32_t> index;
    for (const animc_clip& clip : clips) {
        data[clip.name] = clip_data(clip);
        index[clip.name] = link_clip((clip.name + ".animx").c_str(), data[clip.name]);
        EXPECT_TRUE(anim_clip_is_playable(index[clip.name])) << clip.name;
    }
    EXPECT_EQ(clips.size(), 9u);
    EXPECT_FALSE(anim_clip_moves(index["stand"]));
    EXPECT_TRUE(anim_clip_moves(index["walk"]));
    EXPECT_FLOAT_EQ(anim_clip_length_seconds(index["walk"]), 1.0f);
    EXPECT_NEAR(anim_clip_root_velocity(index["walk"], 0, 4800).z, 1.4f, 2e-3f);
    EXPECT_NEAR(anim_clip_root_velocity(index["run"], 0, 3200).z, 4.5f, 3e-3f);
    EXPECT_NEAR(anim_clip_heading_change(index["turn90"], 0, 4800), 1.5707964f, 2e-3f);
    EXPECT_NEAR(anim_clip_total_turn(index["turn90"]), 1.5707964f, 2e-3f);
    // Blend lengths follow the header: 6 frames are 960 ticks, 0.2 s.
    int32_t in = 0;
    int32_t out = 0;
    anim_clip_blend_ticks(index["stand"], &in, &out);
    EXPECT_EQ(in, 960);
    EXPECT_EQ(out, 960);
    EXPECT_FLOAT_EQ(anim_clip_blend_in_time(index["stand"]), 0.2f);
    EXPECT_FLOAT_EQ(anim_clip_blend_out_time(index["nod_add"]), 0.0f);
    // idle_long needs 16-bit counts and delta frames; wave carries curved
    // weights and curve 1.
    const uint8_t idle_flags = data["idle_long"][CLIP_AT_FLAGS];
    EXPECT_NE(idle_flags & CLIP_FLAG_COUNTS16, 0);
    EXPECT_NE(idle_flags & CLIP_FLAG_DELTA, 0);
    EXPECT_NEAR(anim_clip_curve_value(index["wave"], 0, 22 * 160), 1.0f, 1e-6f);
    EXPECT_NEAR(anim_clip_curve_value(index["wave"], 0, 11 * 160), 0.5f, 3e-3f);
    anim_clip_decode s{};
    ASSERT_TRUE(anim_clip_decode_header(index["wave"], &s));
    const std::vector<rigc_bone> bones = sample_rig("humanoid").bones;
    int32_t hand = 0;
    while (hand < static_cast<int32_t>(bones.size()) && bones[static_cast<size_t>(hand)].name != "R-hand") {
        ++hand;
    }
    EXPECT_NEAR(anim_clip_bone_weight(index["wave"], hand, 5 * 160, &s), 0.5f, 1e-5f);
    EXPECT_EQ(anim_clip_bone_weight(index["wave"], 0, 0, &s), 0.0f);  // no track
    // Without a map, track i drives bone i.
    ASSERT_TRUE(anim_clip_decode_header(index["prop3_spin"], &s));
    EXPECT_EQ(anim_clip_bone_weight(index["prop3_spin"], 1, 0, &s), 1.0f);
    EXPECT_EQ(anim_clip_bone_weight(index["prop3_spin"], 2, 0, &s), 0.0f);
}

TEST(atan2_poly, matches_libm_in_every_quadrant_and_on_the_axes)
{
    double worst = 0.0;
    const float values[] = {-1e6f, -3.0f, -1.0f, -0.7f, -0.01f, -1e-21f, 0.0f, 1e-21f, 0.01f, 0.5f, 1.0f, 2.5f, 1e6f};
    for (const float y : values) {
        for (const float x : values) {
            if (y == 0.0f && std::fabs(x) <= 1e-20f) {
                continue;  // the origin: ±pi/2 by the sign of y, libm gives 0
            }
            const double want = std::fabs(x) <= 1e-20f ? (y < 0 ? -1.5707963267948966 : 1.5707963267948966)
                                                       : std::atan2(static_cast<double>(y), static_cast<double>(x));
            const double err = std::fabs(static_cast<double>(atan2_poly(y, x)) - want);
            worst = std::max(worst, err);
            EXPECT_LT(err, 1e-6) << y << ", " << x;
        }
    }
    for (int i = 0; i < 3600; ++i) {
        const double a = i * 3.14159265358979 / 1800.0;
        const float y = static_cast<float>(std::sin(a));
        const float x = static_cast<float>(std::cos(a));
        const double err = std::fabs(atan2_poly(y, x) - std::atan2(static_cast<double>(y), static_cast<double>(x)));
        worst = std::max(worst, err);
        EXPECT_LT(err, 1e-6) << a;
    }
    std::printf("[ atan2    ] largest error %.3g rad\n", worst);
}
