// Active animations: plays, the time advance with its weights and shared
// phase, triggers, stops, cross-fades and the refusals. Expected values are
// worked out by hand from ticks of 4,800 a second (160 a frame).
#include <cmath>
#include <cstring>
#include <limits>

#include "anim_test_active.h"
#include "lib/animlib/anim_active_internal.h"
#include "lib/animlib/anim_rig_instance.h"

namespace {

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();

int32_t ticks_of(int32_t handle, int32_t anim)
{
    int32_t previous = 0;
    int32_t current = 0;
    anim_get_anim_ticks(handle, anim, &previous, &current);
    return current;
}

// ---- the synchronised group's cycle length ----

struct cycle_case {
    const char* name;
    int32_t first_frames;
    float first_weight;
    int32_t second_frames;  // 0: one member
    float second_weight;
    float phase_step;  // after one advance of a frame
};

class cycle_length : public active_test, public ::testing::WithParamInterface<cycle_case> {};

TEST_P(cycle_length, short_and_long_clips_average_apart)
{
    const cycle_case& c = GetParam();
    const int32_t a = anim_play_synced(handle, timed_clip("a", c.first_frames), c.first_weight, 0, 1.0f, 0.0f);
    ASSERT_NE(a, -1);
    if (c.second_frames > 0) {
        ASSERT_NE(anim_play_synced(handle, timed_clip("b", c.second_frames), c.second_weight, 0, 1.0f, 0.0f), -1);
    }
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_NEAR(anim_get_phase(handle), c.phase_step, 1e-6f);
}

// 5 frames are 800 ticks (short), 6 frames 960 (long). A member counts only
// when it outweighs every member counted before it.
INSTANTIATE_TEST_SUITE_P(anim, cycle_length,
                         ::testing::Values(cycle_case{"short_alone", 5, 1.0f, 0, 0.0f, 160.0f / 800.0f},
                                           cycle_case{"long_alone", 6, 1.0f, 0, 0.0f, 160.0f / 960.0f},
                                           // Both counted: the long clip alone sets the length.
                                           cycle_case{"short_then_long", 5, 0.4f, 6, 0.6f, 160.0f / 960.0f},
                                           cycle_case{"long_then_short", 6, 0.4f, 5, 0.6f, 160.0f / 960.0f},
                                           // Two short clips average by weight: (800 x 0.4 + 640 x 0.6) / 1.
                                           cycle_case{"two_short", 5, 0.4f, 4, 0.6f, 160.0f / 704.0f},
                                           // An equal weight does not count.
                                           cycle_case{"equal_weights", 5, 0.5f, 6, 0.5f, 160.0f / 800.0f}),
                         [](const ::testing::TestParamInfo<cycle_case>& p) { return std::string(p.param.name); });

TEST_F(active_test, synchronised_offsets_fold_when_equal_and_stay_when_different)
{
    const int32_t walk = sample("walk");  // 4,800 ticks
    const int32_t run = sample("run");    // 3,200 ticks
    const int32_t w = anim_play_synced(handle, walk, 1.0f, 0, 1.0f, 0.0f);
    const int32_t r = anim_play_synced(handle, run, 1.0f, 0, 1.0f, 0.0f);
    for (int i = 0; i < 5; ++i) {
        anim_advance_time(handle, k_frame_seconds);
        EXPECT_EQ(anim_get_phase_offset(handle, w), 0.0f);
        EXPECT_EQ(anim_get_phase_offset(handle, r), 0.0f);
    }
    // Only walk counts (run does not outweigh it): the phase moves 1/30.
    EXPECT_NEAR(anim_get_phase(handle), 5.0f / 30.0f, 1e-5f);
    EXPECT_EQ(ticks_of(handle, w), static_cast<int32_t>(std::floor(4800.0f * anim_get_phase(handle))));

    anim_stop(handle, r, 0.0f);
    anim_set_phase(handle, 0.25f);
    const int32_t r2 = anim_play_synced(handle, run, 1.0f, ANIM_FLAG_PHASE_START, 1.0f, 0.0f);
    EXPECT_EQ(anim_get_phase_offset(handle, r2), 0.25f);
    for (int i = 0; i < 6; ++i) {
        anim_advance_time(handle, k_frame_seconds);
        const float phase = anim_get_phase(handle);
        EXPECT_EQ(anim_get_phase_offset(handle, r2), 0.25f);
        EXPECT_EQ(ticks_of(handle, w), static_cast<int32_t>(std::floor(4800.0f * phase)));
        float p = phase - 0.25f;
        p = p < 0.0f ? p + 1.0f : p;
        EXPECT_EQ(ticks_of(handle, r2), static_cast<int32_t>(std::floor(3200.0f * p)));
    }
}

// ---- triggers ----

TEST_F(active_test, reversed_and_wrapping_entries_set_no_bits_going_back)
{
    const int32_t clip = timed_clip("loop6", 6);  // 960 ticks
    ASSERT_TRUE(anim_clip_add_trigger(clip, step, 1));
    ASSERT_TRUE(anim_clip_add_trigger(clip, foot, 4));

    const int32_t back = anim_play(handle, clip, ANIM_FLAG_REVERSE | ANIM_FLAG_WRAP, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ticks_of(handle, back), 960);
    for (int i = 0; i < 7; ++i) {
        anim_advance_time(handle, k_frame_seconds);
        EXPECT_EQ(entry(back)->trigger_bits, 0u) << "advance " << i;
    }
    anim_remove_unmarked_anims(handle);

    const int32_t fwd = anim_play(handle, clip, ANIM_FLAG_WRAP, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 1; i <= 6; ++i) {
        anim_advance_time(handle, k_frame_seconds);
        EXPECT_EQ(anim_trigger_hit(handle, step, fwd, 0), i == 1) << "advance " << i;
        EXPECT_EQ(anim_trigger_hit(handle, foot, fwd, -1), i == 4) << "advance " << i;
    }
    EXPECT_EQ(ticks_of(handle, fwd), 960);  // the end itself does not wrap
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_EQ(ticks_of(handle, fwd), 160);
    EXPECT_FALSE(anim_trigger_hit(handle, step, fwd, 0)) << "the wrapping step crossed 160 going round";
    EXPECT_TRUE(anim_trigger_reached(handle, step, fwd, 0));
    EXPECT_EQ(anim_trigger_count(handle, foot, -1), 1);
}

TEST_F(active_test, a_synchronised_wrap_fires_tick_zero_and_not_the_previous_tick_again)
{
    const int32_t clip = timed_clip("loop8", 8);  // 1,280 ticks: a phase step of 1/8 a frame
    ASSERT_TRUE(anim_clip_add_trigger(clip, step, 0));
    ASSERT_TRUE(anim_clip_add_trigger(clip, foot, 7));
    anim_set_phase(handle, 0.75f);
    const int32_t a = anim_play_synced(handle, clip, 1.0f, 0, 1.0f, 0.0f);
    EXPECT_EQ(ticks_of(handle, a), 960);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_EQ(ticks_of(handle, a), 1120);
    EXPECT_TRUE(anim_trigger_hit(handle, foot, a, 0));
    EXPECT_FALSE(anim_trigger_hit(handle, step, a, 0));

    // 1.5 x 1/8 takes the phase from 0.875 to 1.0625: wrapped to 0.0625.
    anim_set_speed(handle, 1.5f);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_FLOAT_EQ(anim_get_phase(handle), 0.0625f);
    EXPECT_EQ(ticks_of(handle, a), 80);
    EXPECT_TRUE(anim_trigger_hit(handle, step, a, 0));
    EXPECT_FALSE(anim_trigger_hit(handle, foot, a, 0));
    EXPECT_TRUE(anim_trigger_reached(handle, foot, a, 0));
}

TEST_F(active_test, trigger_bits_take_truth_values_and_ignore_slots_past_twenty)
{
    const int32_t clip = timed_clip("c6", 6);
    ASSERT_TRUE(anim_clip_add_trigger(clip, step, 2));
    const int32_t a = anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_set_trigger_bits(handle, a, 0, 0, 0, 2);  // a 2 must not set the next slot's bit
    EXPECT_EQ(entry(a)->trigger_bits, 4u);
    for (const int32_t slot : {21, 64, -1, INT32_MIN, INT32_MAX}) {
        anim_set_trigger_bits(handle, a, slot, 1, 1, 1);
    }
    EXPECT_EQ(entry(a)->trigger_bits, 4u);
    // Suppressed: crossing frame 2 sets nothing.
    for (int i = 0; i < 3; ++i) {
        anim_advance_time(handle, k_frame_seconds);
    }
    EXPECT_FALSE(anim_trigger_reached(handle, step, a, 0));
    EXPECT_TRUE(anim_trigger_passed(handle, a, step));
    EXPECT_FALSE(anim_trigger_reached(handle, ANIM_TRIGGER_NAME_MAX, a, -1));
    EXPECT_FLOAT_EQ(anim_time_to_trigger(handle, step, a), -160.0f / 4800.0f);
    EXPECT_TRUE(anim_clip_has_trigger(handle, a, step));
    EXPECT_FALSE(anim_clip_has_trigger(handle, a, foot));
}

// ---- plays, entries and ids ----

TEST_F(active_test, a_primary_refuses_every_play_until_stopped)
{
    const int32_t clip = timed_clip("c6", 6);
    const int32_t p = anim_play(handle, clip, ANIM_FLAG_PRIMARY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(p, -1);
    EXPECT_EQ(anim_get_primary(handle), p);
    EXPECT_EQ(anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(anim_play(handle, timed_clip("other", 6), 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
    // Synchronised plays have no primary rule.
    EXPECT_NE(anim_play_synced(handle, clip, 1.0f, 0, 1.0f, 0.0f), -1);
    anim_stop(handle, p, 0.0f);
    EXPECT_EQ(anim_get_primary(handle), -1);
    EXPECT_NE(anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
}

TEST_F(active_test, set_time_takes_one_frame_before_the_start_and_no_more)
{
    const int32_t a = anim_play(handle, timed_clip("c6", 6), 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    struct {
        float seconds;
        int32_t tick;
    } const cases[] = {{-160.0f / 4800.0f, -160},
                       {-161.0f / 4800.0f, -160},
                       {-1.0f, -160},
                       {0.1f, 480},
                       {1.0f, 960},
                       {1e30f, 960},
                       {-1e30f, -160}};
    for (const auto& c : cases) {
        anim_set_time(handle, a, c.seconds);
        int32_t previous = 0;
        int32_t current = 0;
        anim_get_anim_ticks(handle, a, &previous, &current);
        EXPECT_EQ(current, c.tick) << c.seconds;
        EXPECT_EQ(previous, c.tick) << c.seconds;
    }
    // Reversed: measured from the end.
    const int32_t r = anim_play(handle, timed_clip("r6", 6), ANIM_FLAG_REVERSE, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(ticks_of(handle, r), 480);
    anim_set_previous_time(handle, r, 2.0f);
    int32_t previous = 0;
    int32_t current = 0;
    anim_get_anim_ticks(handle, r, &previous, &current);
    EXPECT_EQ(previous, 0);
    anim_set_frame(handle, r, 7.5f);
    EXPECT_EQ(ticks_of(handle, r), 1200);  // no clamp
}

TEST_F(active_test, the_tenth_play_takes_over_the_lowest_target_below_one_hundred)
{
    const int32_t clip = timed_clip("c6", 6);
    const float targets[ANIM_ACTIVE_MAX] = {5.0f, 100.0f, 3.0f, 2.0f, 2.0f, 100.0f, 7.0f, 8.0f, 9.0f};
    int32_t handles[ANIM_ACTIVE_MAX];
    for (int32_t i = 0; i < ANIM_ACTIVE_MAX; ++i) {
        handles[i] = anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, targets[i], 1.0f, 0.0f, 0.0f);
        ASSERT_NE(handles[i], -1);
    }
    const int32_t tenth =
        anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY | ANIM_FLAG_LAYER_4, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_NE(tenth, -1);
    int32_t live[ANIM_ACTIVE_MAX];
    int32_t count = 0;
    ASSERT_TRUE(anim_get_active_anims(live, &count, ANIM_ACTIVE_MAX, handle));
    ASSERT_EQ(count, ANIM_ACTIVE_MAX);
    for (int32_t i = 0; i < ANIM_ACTIVE_MAX; ++i) {
        EXPECT_EQ(live[i], i == 3 ? tenth : handles[i]) << "position " << i;  // kept its place
    }
    EXPECT_FALSE(anim_get_active_anims(live, &count, ANIM_ACTIVE_MAX + 1, handle));

    anim_remove_unmarked_anims(handle);
    for (int32_t i = 0; i < ANIM_ACTIVE_MAX; ++i) {
        ASSERT_NE(anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, 100.0f, 1.0f, 0.0f, 0.0f), -1);
    }
    EXPECT_EQ(anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
    EXPECT_EQ(anim_play_synced(handle, timed_clip("s6", 6), 1.0f, 0, 1.0f, 0.0f), -1);
}

TEST_F(active_test, new_entries_go_after_their_layer_and_reuse_keeps_the_place)
{
    const int32_t clip = timed_clip("c6", 6);
    const int32_t top = anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY | ANIM_FLAG_LAYER_4, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t base = anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    // Layer 2 is the lowest of 0x20 | 0x40.
    const int32_t mid = anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY | 0x20 | 0x40, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    int32_t live[ANIM_ACTIVE_MAX];
    int32_t count = 0;
    ASSERT_TRUE(anim_get_active_anims(live, &count, ANIM_ACTIVE_MAX, handle));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(live[0], base);
    EXPECT_EQ(live[1], mid);
    EXPECT_EQ(live[2], top);
    EXPECT_EQ(entry(mid)->layer, 2);
    // A play of the same clip reuses the last non-synchronised entry, with a
    // new id, where it stands.
    const int32_t again = anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(anim_get_active_anims(live, &count, ANIM_ACTIVE_MAX, handle));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(live[2], again);
    EXPECT_EQ(entry(again)->layer, 0);
    EXPECT_FALSE(anim_is_playing(handle, top));
}

TEST_F(active_test, ids_restart_at_500_and_handles_are_ids_shifted_by_four)
{
    const int32_t clip = timed_clip("c6", 6);
    anim_active_set_next_id(ANIM_LAST_ID);
    const int32_t last = anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t next = anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(last, ANIM_LAST_ID << 4);
    EXPECT_EQ(next, ANIM_FIRST_ID << 4);
    EXPECT_TRUE(anim_is_playing(handle, last | 0xF));  // the low bits are not looked at
    EXPECT_FALSE(anim_is_playing(handle, -1));
}

// ---- time, weights and the end ----

TEST_F(active_test, stops_remove_at_once_or_fade)
{
    const int32_t clip = timed_clip("c30", 30);
    const int32_t a = anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_stop(handle, a, 0.0f);
    EXPECT_FALSE(anim_is_playing(handle, a));
    EXPECT_EQ(anim_anim_count(handle), 0);

    // A stop during the blend-in fades from the level reached: half of a
    // blend-in of 640 ticks, then a fade of 480 ticks entered at 240.
    const int32_t b = anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 640.0f / 4800.0f, 0.0f);
    anim_advance_time(handle, k_frame_seconds);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_NEAR(anim_get_weight(handle, b), 0.5f, 1e-6f);
    anim_stop(handle, b, 0.1f);
    EXPECT_TRUE(anim_is_blending_out(handle, b));
    EXPECT_EQ(entry(b)->blend_elapsed, 240);
    EXPECT_EQ(entry(b)->blend_length, 480);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_NEAR(anim_get_weight(handle, b), 1.0f - 400.0f / 480.0f, 1e-6f);
    // A longer stop leaves the running fade; a shorter one shortens it.
    anim_stop(handle, b, 1.0f);
    EXPECT_EQ(entry(b)->blend_length, 480);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_FALSE(anim_is_playing(handle, b));
}

TEST_F(active_test, weights_blend_in_play_and_fade_out_at_the_clip_end)
{
    // wave: 45 frames (7,200 ticks), blends of 5 frames (800 ticks).
    const int32_t a = anim_play(handle, sample("wave"), 0, 0.0f, 1.0f, 1.0f, -1.0f, -1.0f);
    EXPECT_EQ(entry(a)->blend_length, 800);
    struct {
        int advance;
        float weight;
        int32_t state;
    } const expect[] = {{1, 0.2f, ANIM_BLEND_IN},    {4, 0.8f, ANIM_BLEND_IN},   {5, 1.0f, ANIM_BLEND_FULL},
                        {39, 1.0f, ANIM_BLEND_FULL}, {40, 1.0f, ANIM_BLEND_OUT}, {41, 0.8f, ANIM_BLEND_OUT},
                        {44, 0.2f, ANIM_BLEND_OUT}};
    int done = 0;
    for (const auto& e : expect) {
        for (; done < e.advance; ++done) {
            anim_advance_time(handle, k_frame_seconds);
        }
        ASSERT_TRUE(anim_is_playing(handle, a)) << "advance " << e.advance;
        EXPECT_NEAR(anim_get_weight(handle, a), e.weight, 1e-5f) << "advance " << e.advance;
        EXPECT_EQ(entry(a)->blend_state, e.state) << "advance " << e.advance;
    }
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_FALSE(anim_is_playing(handle, a)) << "removed as the fade ends at the clip end";
}

TEST_F(active_test, after_the_primary_ends_advances_only_copy_ticks_until_it_is_stopped)
{
    const int32_t clip = timed_clip("c6", 6);
    const int32_t p = anim_play(handle, clip, ANIM_FLAG_PRIMARY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 7; ++i) {
        anim_advance_time(handle, k_frame_seconds);
    }
    EXPECT_NE(inst()->flags & ANIM_INSTANCE_HOLD, 0);
    EXPECT_EQ(ticks_of(handle, p), 960);
    EXPECT_TRUE(anim_is_done(handle, p));
    anim_set_frame(handle, p, 2.0f);
    anim_advance_time(handle, k_frame_seconds);
    int32_t previous = 0;
    int32_t current = 0;
    anim_get_anim_ticks(handle, p, &previous, &current);
    EXPECT_EQ(previous, 320);
    EXPECT_EQ(current, 320);
    anim_stop(handle, p, 0.0f);
    EXPECT_EQ(inst()->flags & ANIM_INSTANCE_HOLD, 0);
    // An ended entry that is not the primary leaves at the next advance.
    const int32_t q = anim_play(handle, clip, 0, 0.9f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_NE(entry(q)->flags & ANIM_FLAG_ENDED, 0u);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_FALSE(anim_is_playing(handle, q));
}

TEST_F(active_test, the_tick_fraction_carries_between_advances)
{
    const int32_t a = anim_play(handle, timed_clip("c30", 30), 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) {
        anim_advance_time(handle, 1.0f / 60.0f);
    }
    EXPECT_EQ(ticks_of(handle, a), 240);
    // 2^-14 s is 0.29296875 ticks: the fourth step carries one tick.
    const int32_t b = anim_play(handle, timed_clip("b30", 30), 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    inst()->tick_remainder = 0.0f;
    for (int i = 1; i <= 4; ++i) {
        anim_advance_time(handle, 1.0f / 16384.0f);
        EXPECT_EQ(ticks_of(handle, b), i == 4 ? 1 : 0) << "advance " << i;
    }
    // An entry's own speed keeps its fraction: half speed, 80 ticks a frame.
    anim_set_anim_speed(handle, b, 0.5f);
    anim_advance_time(handle, k_frame_seconds);
    EXPECT_EQ(ticks_of(handle, b), 81);
}

TEST_F(active_test, a_crossfade_hands_over_ticks_weights_and_trigger_bits)
{
    const int32_t from = timed_clip("from", 6);
    ASSERT_TRUE(anim_clip_add_trigger(from, step, 1));
    ASSERT_TRUE(anim_clip_add_trigger(from, step, 3));
    ASSERT_TRUE(anim_clip_add_trigger(from, foot, 1));
    const int32_t to = timed_clip("to", 6);
    ASSERT_TRUE(anim_clip_add_trigger(to, foot, 5));
    ASSERT_TRUE(anim_clip_add_trigger(to, step, 2));

    const int32_t a = anim_play(handle, from, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_advance_time(handle, k_frame_seconds);
    anim_advance_time(handle, k_frame_seconds);
    const uint64_t old_bits = entry(a)->trigger_bits;
    EXPECT_EQ(old_bits, (2u << 0) | (2u << 6));  // step #0 and foot #0 since the start

    const int32_t b = anim_crossfade(handle, a, to, 0.1f);
    ASSERT_NE(b, -1);
    EXPECT_EQ(anim_crossfade(handle, a, to, 0.1f), -1) << "already blending out";
    const anim_active_entry& e = *entry(b);
    EXPECT_EQ(e.current_tick, 320);
    EXPECT_EQ(e.previous_tick, 160);
    EXPECT_EQ(e.weight, 1.0f);
    EXPECT_EQ(e.trigger_bits, (2u << 3) | (2u << 0)) << "step #0 to slot 1, foot #0 to slot 0, step #1 dropped";
    EXPECT_TRUE(anim_trigger_reached(handle, step, b, 0));
    EXPECT_EQ(e.blend_start, 320);
    EXPECT_EQ(e.blend_length, 480);
    EXPECT_TRUE(anim_is_blending_out(handle, a));

    anim_advance_time(handle, k_frame_seconds);
    EXPECT_NEAR(anim_get_weight(handle, b), 160.0f / 480.0f, 1e-6f);
    EXPECT_NEAR(anim_get_weight(handle, a), 1.0f - 160.0f / 480.0f, 1e-6f);
    EXPECT_EQ(anim_crossfade(handle, 12345 << 4, to, 0.1f), -1);
}

TEST_F(active_test, removals_of_the_marked_and_the_unmarked)
{
    const int32_t clip = timed_clip("c6", 6);
    const int32_t s = anim_play_synced(handle, clip, 1.0f, 0, 1.0f, 0.0f);
    const int32_t u = anim_play(handle, clip, ANIM_FLAG_PRIMARY, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    anim_remove_marked_anims(handle, false);
    EXPECT_TRUE(anim_is_playing(handle, s));
    EXPECT_EQ(entry(s)->target_weight, 0.0f);
    anim_remove_unmarked_anims(handle);
    EXPECT_FALSE(anim_is_playing(handle, u));
    EXPECT_EQ(anim_get_primary(handle), -1);
    EXPECT_TRUE(anim_is_synced(handle, s));
    EXPECT_FALSE(anim_is_done(handle, s));
    anim_remove_marked_anims(handle, true);
    EXPECT_EQ(anim_anim_count(handle), 0);
    // Queries on an instance that does not resolve.
    EXPECT_TRUE(anim_is_done(-1, s));
    EXPECT_TRUE(anim_is_synced_or_unbound(-1, s));
    EXPECT_FALSE(anim_is_synced(handle, -1));
    EXPECT_EQ(anim_get_anim_clip(-1, s), -1);
}

// ---- refusals ----

TEST_F(active_test, non_finite_and_out_of_range_arguments_are_refused_or_saturated)
{
    const int32_t clip = timed_clip("c6", 6);
    for (const float bad : {k_nan, k_inf, -k_inf}) {
        EXPECT_EQ(anim_play(handle, clip, 0, bad, 1.0f, 1.0f, 0.0f, 0.0f), -1);
        EXPECT_EQ(anim_play(handle, clip, 0, 0.0f, bad, 1.0f, 0.0f, 0.0f), -1);
        EXPECT_EQ(anim_play(handle, clip, 0, 0.0f, 1.0f, bad, 0.0f, 0.0f), -1);
        EXPECT_EQ(anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, bad, 0.0f), -1);
        EXPECT_EQ(anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, bad), -1);
        EXPECT_EQ(anim_play_synced(handle, clip, bad, 0, 1.0f, 0.0f), -1);
        EXPECT_EQ(anim_play_synced(handle, clip, 1.0f, 0, bad, 0.0f), -1);
        EXPECT_EQ(anim_play_synced(handle, clip, 1.0f, 0, 1.0f, bad), -1);
    }
    EXPECT_EQ(anim_anim_count(handle), 0);
    const int32_t a = anim_play(handle, clip, ANIM_FLAG_WRAP, 0.1f, 1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t s = anim_play_synced(handle, timed_clip("s6", 6), 1.0f, 0, 1.0f, 0.0f);
    const anim_active_entry before = *entry(a);
    const float phase = anim_get_phase(handle);
    for (const float bad : {k_nan, k_inf, -k_inf}) {
        anim_set_time(handle, a, bad);
        anim_set_previous_time(handle, a, bad);
        anim_set_frame(handle, a, bad);
        anim_set_target_weight(handle, a, bad);
        anim_set_anim_speed(handle, a, bad);
        anim_set_phase_offset(handle, s, bad);
        anim_align_phase(handle, s, bad);
        anim_set_phase(handle, bad);
        anim_set_speed(handle, bad);
        anim_advance_time(handle, bad);
        anim_stop(handle, a, bad);
        EXPECT_EQ(anim_crossfade(handle, a, clip, bad), -1);
    }
    EXPECT_EQ(std::memcmp(&before, entry(a), sizeof before), 0);
    EXPECT_EQ(anim_get_phase(handle), phase);
    EXPECT_EQ(anim_get_phase_offset(handle, s), 0.0f);

    // Beyond the int32 range every conversion saturates.
    anim_set_frame(handle, a, 1e30f);
    EXPECT_EQ(ticks_of(handle, a), INT32_MAX);
    anim_set_frame(handle, a, -1e30f);
    EXPECT_EQ(ticks_of(handle, a), INT32_MIN);
    anim_set_anim_speed(handle, a, 3e38f);
    anim_advance_time(handle, 1e30f);
    anim_advance_time(handle, -1e30f);
    anim_set_anim_speed(handle, a, -3e38f);
    anim_set_speed(handle, 3e38f);
    anim_advance_time(handle, 1e30f);
    anim_set_phase(handle, 1e30f);
    EXPECT_EQ(anim_get_phase(handle), 1.0f);
    anim_stop(handle, a, 1e30f);
    EXPECT_TRUE(anim_is_blending_out(handle, a));
    EXPECT_NE(anim_play(handle, clip, ANIM_FLAG_NEW_ENTRY, 1e30f, 1.0f, 1.0f, 1e30f, -1e30f), -1);
}

TEST_F(active_test, a_pending_instance_refuses_every_write_and_works_after_the_finish)
{
    const int32_t clip = timed_clip("c6", 6);
    const int32_t a = anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    const int32_t s = anim_play_synced(handle, timed_clip("s6", 6), 1.0f, 0, 1.0f, 0.0f);
    const anim_active_entry before = *entry(a);
    inst()->flags |= ANIM_INSTANCE_JOB_PENDING;
    EXPECT_EQ(anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1) << "not even a reuse";
    EXPECT_EQ(anim_play_synced(handle, clip, 1.0f, 0, 1.0f, 0.0f), -1);
    EXPECT_EQ(anim_crossfade(handle, a, clip, 0.1f), -1);
    anim_stop(handle, a, 0.0f);
    anim_set_time(handle, a, 0.1f);
    anim_set_time_direct(inst(), a, 0.1f);
    anim_set_previous_time(handle, a, 0.1f);
    anim_set_frame(handle, a, 3.0f);
    anim_set_target_weight(handle, a, 0.5f);
    anim_set_anim_speed(handle, a, 2.0f);
    anim_add_flags(handle, a, ANIM_FLAG_WRAP);
    anim_set_trigger_bits(handle, a, 0, 1, 1, 1);
    anim_set_phase_offset(handle, s, 0.5f);
    anim_align_phase(handle, s, 0.5f);
    anim_set_phase(handle, 0.5f);
    anim_set_speed(handle, 2.0f);
    anim_advance_time(handle, 0.5f);
    anim_remove_marked_anims(handle, true);
    anim_remove_unmarked_anims(handle);
    anim_clear_trigger_hits(handle);
    inst()->flags &= static_cast<uint8_t>(~ANIM_INSTANCE_JOB_PENDING);
    EXPECT_EQ(std::memcmp(&before, entry(a), sizeof before), 0);
    EXPECT_EQ(anim_anim_count(handle), 2);
    EXPECT_EQ(anim_get_phase(handle), 0.0f);
    anim_set_time(handle, a, 0.1f);
    EXPECT_EQ(ticks_of(handle, a), 480);
    EXPECT_NE(anim_play(handle, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
}

TEST_F(active_test, a_handle_that_does_not_resolve_makes_every_call_a_no_op)
{
    const int32_t clip = timed_clip("c6", 6);
    for (const int32_t bad : {-1, ANIM_RIG_INSTANCE_MAX, handle + 1}) {
        EXPECT_EQ(anim_play(bad, clip, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
        EXPECT_EQ(anim_play_synced(bad, clip, 1.0f, 0, 1.0f, 0.0f), -1);
        EXPECT_EQ(anim_get_primary(bad), -1);
        EXPECT_EQ(anim_anim_count(bad), 0);
        anim_advance_time(bad, 1.0f);
        int32_t live[ANIM_ACTIVE_MAX];
        int32_t count = 7;
        EXPECT_FALSE(anim_get_active_anims(live, &count, ANIM_ACTIVE_MAX, bad));
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(anim_play(handle, 9999, 0, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f), -1);
}

}  // namespace
