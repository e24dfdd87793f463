#include "lib/jolib/util/time/frame_timer.h"

#include <gtest/gtest.h>

#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/fake_time_source.h"

namespace {

class frame_timer_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        clocks_set_state(clocks_state{1, 1, 1, 0, 0.0f, 0, 0});
        frame_timer_reset();
        // A first pass so that later passes measure from a known time.
        clock.now_us = 10'000'000;
        frame_timer_update(false, 0.0f, 0.0f, 0);
        clock.sleeps.clear();
    }
    void TearDown() override { frame_timer_reset(); }

    // One pass after ms of work.
    void pass_after(double ms, bool lock = false, float step = 0.0f, float fixed = 0.0f, int32_t forced = 0)
    {
        clock.advance_ms(ms);
        frame_timer_update(lock, step, fixed, forced);
    }

    fake_time_source clock;
};

TEST_F(frame_timer_test, a_short_pass_sleeps_once_then_publishes_the_minimum_or_more)
{
    frame_timer_set_clamp(0.25f, 1.0f / 60.0f);
    // The sleep advances the fake clock by 11 ms: 16 ms in all, short of
    // 1/60 s, so the minimum is published.
    pass_after(5.0);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 11u);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 1.0f / 60.0f);

    // A sleep that overshoots publishes what was measured.
    clock.sleeps.clear();
    clock.tick_us = 1000;  // every reading costs a millisecond
    pass_after(5.0);
    EXPECT_EQ(clock.sleeps.size(), 1u);
    EXPECT_GT(frame_timer().frame_time, 1.0f / 60.0f);
    EXPECT_EQ(frame_timer().frame_time, frame_timer().raw_frame_time);
}

TEST_F(frame_timer_test, no_sleep_under_one_ms)
{
    frame_timer_set_clamp(1.0f / 60.0f, 0.25f);
    pass_after(16.0);  // 0.67 ms short
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 1.0f / 60.0f);
}

TEST_F(frame_timer_test, hitch_is_clamped_but_recorded_raw)
{
    const int32_t real_before = frame_timer().real_ms;
    const int32_t game_before = frame_timer().game_ms;
    pass_after(2000.0);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 0.25f);
    EXPECT_FLOAT_EQ(frame_timer().raw_frame_time, 2.0f);
    EXPECT_EQ(frame_timer().real_ms - real_before, 2000);
    EXPECT_EQ(frame_timer().game_ms - game_before, 250);

    frame_timer_set_clamp(0.5f, 0.01f);
    pass_after(2000.0);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 0.5f);
}

TEST_F(frame_timer_test, fixed_rate_and_forced_step_replace_the_measurement)
{
    pass_after(90.0, false, 0.0f, 30.0f);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 1.0f / 30.0f);

    // The fixed rate is still clamped.
    pass_after(10.0, false, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 0.25f);

    const int32_t last = frame_timer().last_time_us;
    pass_after(3.0, false, 0.0f, 0.0f, 40);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 0.04f);
    EXPECT_EQ(frame_timer().last_time_us, last + 40'000);
}

TEST_F(frame_timer_test, lock_to_step_spins_up_to_the_next_multiple)
{
    clock.tick_us = 100;
    pass_after(25.0, true, 0.01f);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_NEAR(frame_timer().frame_time, 0.03f, 1e-5f);
    // The spin consumed about 5 ms of real time.
    EXPECT_NEAR(frame_timer().raw_frame_time, 0.030f, 2e-4f);
}

TEST_F(frame_timer_test, divisor_scales_game_time_but_not_fps_or_history)
{
    frame_timer_set_divisor(2.0f);
    const int32_t game_before = frame_timer().game_ms;
    pass_after(40.0);
    EXPECT_FLOAT_EQ(frame_timer().frame_time, 0.02f);
    EXPECT_FLOAT_EQ(frame_timer().unscaled_frame_time, 0.04f);
    EXPECT_EQ(frame_timer().game_ms - game_before, 20);
    EXPECT_FLOAT_EQ(frame_timer().history[1], 0.04f);
    for (const float lane : frame_timer().frame_time_vector) {
        EXPECT_FLOAT_EQ(lane, 0.02f);
    }

    // A divisor of 0 would publish infinite frames: it is refused.
    frame_timer_set_divisor(0.0f);
    EXPECT_EQ(frame_timer_get_divisor(), 2.0f);
}

TEST_F(frame_timer_test, pause_holds_game_ms_and_the_game_clock)
{
    frame_timer_pause();
    game_clock_pause();
    const int32_t game_before = frame_timer().game_ms;
    const int32_t real_before = frame_timer().real_ms;
    const int32_t clock_before = game_clock_now();
    pass_after(30.0);
    EXPECT_EQ(frame_timer().game_ms, game_before);
    EXPECT_EQ(frame_timer().real_ms, real_before + 30);
    EXPECT_EQ(game_clock_now(), clock_before);
    frame_timer_unpause();
    game_clock_pause_reset();
    pass_after(30.0);
    EXPECT_EQ(frame_timer().game_ms, game_before + 30);
    EXPECT_EQ(game_clock_now(), clock_before + 30);
}

TEST_F(frame_timer_test, fps_over_the_last_sixteen_frames)
{
    frame_timer_reset();
    clock.now_us = 0;
    // First pass after a reset measures from 0: 20 ms.
    pass_after(20.0);
    EXPECT_FLOAT_EQ(frame_timer().fps, 50.0f);
    EXPECT_EQ(frame_timer().frames, 1);
    for (int i = 0; i < 15; ++i) {
        pass_after(20.0);
    }
    EXPECT_NEAR(frame_timer().fps, 50.0f, 0.01f);
    // Sixteen frames of 40 ms replace the history entirely.
    for (int i = 0; i < 16; ++i) {
        pass_after(40.0);
    }
    EXPECT_NEAR(frame_timer().fps, 25.0f, 0.01f);
    EXPECT_EQ(frame_timer().calls, 32);
}

TEST_F(frame_timer_test, counter_wrap_reuses_the_last_raw_time)
{
    pass_after(20.0);
    // The 32-bit microsecond counter wraps between two passes.
    clock.now_us = (uint64_t{1} << 32) + 5'000;
    frame_timer_update(false, 0.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ(frame_timer().raw_frame_time, 0.02f);
}

// The wait for another thread's work: the OS clock lets the waiter block
// (and end early); a test's clock sleeps the whole time, moving its clock.
uint32_t g_frame_timer_waited_ms = 0;

TEST(time_source_wait, the_os_clock_waits_and_a_test_clock_sleeps)
{
    g_frame_timer_waited_ms = 0;
    time_source_wait_ms(3, [](uint32_t ms) { g_frame_timer_waited_ms += ms; });
    EXPECT_EQ(g_frame_timer_waited_ms, 3u);
    {
        fake_time_source clock;
        time_source_wait_ms(2, [](uint32_t ms) { g_frame_timer_waited_ms += ms; });
        EXPECT_EQ(clock.sleeps, std::vector<uint32_t>{2});
        EXPECT_EQ(clock.now_us, 2000u);
    }
    EXPECT_EQ(g_frame_timer_waited_ms, 3u);
}

}  // namespace
