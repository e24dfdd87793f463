#include "lib/jolib/util/time/clocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class clocks_test : public ::testing::Test {
protected:
    void SetUp() override { place(1, 1, 1); }
    void TearDown() override { place(1, 1, 1); }

    static void place(int32_t game, int32_t real, int16_t seconds)
    {
        clocks_set_state(clocks_state{game, real, seconds, 0, 0.0f, 0, 0});
    }
};

TEST_F(clocks_test, zero_delay_fires_at_once_and_one_ms_needs_an_advance)
{
    timestamp now{};
    timestamp_set(&now, 0);
    EXPECT_TRUE(timestamp_elapsed(now));

    timestamp later{};
    timestamp_set(&later, 1);
    EXPECT_FALSE(timestamp_elapsed(later));
    clocks_advance(0.4f);  // rounds to 0 ms: nothing moves yet
    EXPECT_FALSE(timestamp_elapsed(later));
    clocks_advance(1.0f);
    EXPECT_TRUE(timestamp_elapsed(later));
}

TEST_F(clocks_test, timestamp_across_the_wrap)
{
    place(1'799'999'990, 1, 1);
    timestamp t{};
    EXPECT_EQ(timestamp_set(&t, 20), 10);
    EXPECT_EQ(timestamp_time_left(t), 20);
    EXPECT_FALSE(timestamp_elapsed(t));
    clocks_advance(25.0f);
    EXPECT_EQ(game_clock_now(), 15);
    EXPECT_TRUE(timestamp_elapsed(t));
    EXPECT_EQ(timestamp_time_since(t), 5);
}

// Sums near the top of the clock used to overflow 32 bits, storing a
// negative (unset) value, and pushing a timestamp later broke after four days.
TEST_F(clocks_test, sums_near_the_top_do_not_overflow)
{
    place(1'799'999'990, 1'799'999'990, 1);
    timestamp t{};
    EXPECT_EQ(timestamp_set(&t, k_clock_half_ms - 1), k_clock_half_ms - 11);
    EXPECT_TRUE(timestamp_valid(t));
    EXPECT_EQ(timestamp_time_left(t), k_clock_half_ms - 1);

    timestamp_realtime r{};
    EXPECT_EQ(timestamp_realtime_set(&r, k_clock_half_ms - 1), k_clock_half_ms - 11);

    timestamp back{};
    timestamp_set(&back, -(k_clock_half_ms - 1));
    EXPECT_EQ(timestamp_time_since(back), k_clock_half_ms - 1);

    // Five days of game clock, then push a timestamp later.
    place(432'000'000, 1, 1);
    timestamp a{};
    timestamp_set(&a, 1000);
    EXPECT_EQ(timestamp_add(&a, 500), 432'001'500);
    EXPECT_EQ(timestamp_time_left(a), 1500);

    // Near the top an unset timestamp pushed later still fires from now.
    place(1'799'999'000, 1, 1);
    timestamp u{};
    timestamp_init_unset(&u);
    EXPECT_EQ(timestamp_add(&u, 5000), 4000);
    EXPECT_EQ(timestamp_time_left(u), 5000);
}

TEST_F(clocks_test, seconds_clock_near_its_top)
{
    place(1, 1, 32'390);
    timestamp_seconds s{};
    timestamp_seconds_set(&s, 16'000);  // 32,390 + 16,000 overflowed 16 bits
    EXPECT_EQ(s.value, 15'990);
    EXPECT_TRUE(timestamp_seconds_valid(s));
    EXPECT_EQ(timestamp_seconds_time_left(s), 16'000);
    EXPECT_FALSE(timestamp_seconds_elapsed(s));

    timestamp_seconds unset{};
    timestamp_init_unset(&unset);
    EXPECT_FALSE(timestamp_seconds_elapsed(unset));
    EXPECT_EQ(timestamp_seconds_time_left(unset), 32'400);
}

TEST_F(clocks_test, unset_timestamp)
{
    timestamp t{};
    timestamp_init_unset(&t);
    EXPECT_FALSE(timestamp_elapsed(t));
    EXPECT_FALSE(timestamp_valid(t));
    EXPECT_EQ(timestamp_time_left(t), 1'800'000'000);
    EXPECT_EQ(timestamp_time_since(t), -1'800'000'000);
    timestamp_percent tp{};
    timestamp_init_unset(&tp);
    EXPECT_EQ(timestamp_percent_left(tp), 1.0f);

    timestamp_add(&t, 500);
    EXPECT_EQ(timestamp_time_left(t), 500);
}

TEST_F(clocks_test, elapsed_is_wrap_aware_and_false_at_exactly_half)
{
    place(k_clock_half_ms, 1, 1);
    struct row {
        int32_t value;
        bool elapsed;
    };
    const row rows[] = {
        {k_clock_half_ms, true},       // now
        {1, true},                     // H - 1 ago
        {0, false},                    // exactly H ago
        {k_clock_half_ms + 1, false},  // still to come
        {k_clock_wrap_ms - 1, false},  // H - 1 ahead
        {k_clock_wrap_ms, true},       // H ahead reads as long past
    };
    for (const row& r : rows) {
        EXPECT_EQ(timestamp_elapsed(timestamp{r.value}), r.elapsed) << r.value;
    }
}

TEST_F(clocks_test, fraction_carries_and_pause_stops_only_game_clocks)
{
    int32_t steps[5];
    for (int32_t& step : steps) {
        const int32_t before = game_clock_now();
        clocks_advance(16.4f);
        step = game_clock_now() - before;
    }
    EXPECT_EQ(steps[0], 16);
    EXPECT_EQ(steps[1], 17);
    EXPECT_EQ(steps[2], 16);
    EXPECT_EQ(steps[3], 17);
    EXPECT_EQ(steps[4], 16);

    const clocks_state before = clocks_get_state();
    game_clock_pause();
    game_clock_pause();
    game_clock_unpause();
    EXPECT_EQ(game_clock_pause_count(), 1);
    clocks_advance(100.0f);
    const clocks_state paused = clocks_get_state();
    EXPECT_EQ(paused.game_ms, before.game_ms);
    EXPECT_EQ(paused.seconds, before.seconds);
    EXPECT_EQ(paused.real_ms, before.real_ms + 100);
    game_clock_pause_reset();
    EXPECT_EQ(game_clock_pause_count(), 0);
}

TEST_F(clocks_test, seconds_follow_whole_game_seconds_across_the_wrap)
{
    place(1'799'999'500, 1, 32'400);
    clocks_advance(400.0f);  // 1,799,999,900: no multiple of 1000 crossed
    EXPECT_EQ(clocks_get_state().seconds, 32'400);
    clocks_advance(400.0f);  // crosses 1,800,000,000 and wraps to 300
    EXPECT_EQ(game_clock_now(), 300);
    EXPECT_EQ(clocks_get_state().last_seconds_step, 1);
    EXPECT_EQ(clocks_get_state().seconds, 1);  // 32,401 wraps to 1
    clocks_advance(700.0f);
    EXPECT_EQ(clocks_get_state().seconds, 2);
}

TEST_F(clocks_test, just_elapsed_within_the_last_step_and_during_a_pause)
{
    place(10'000, 1, 1);
    timestamp recent{};
    timestamp_set(&recent, 11);
    timestamp older{};
    timestamp_set(&older, -4);
    clocks_advance(16.0f);  // recent fired 5 ms ago, older 20 ms ago
    EXPECT_TRUE(timestamp_just_elapsed(recent));
    EXPECT_FALSE(timestamp_just_elapsed(older));

    game_clock_pause();
    clocks_advance(16.0f);
    EXPECT_TRUE(timestamp_just_elapsed(recent));
    game_clock_pause_reset();
}

TEST_F(clocks_test, percent_left_and_scaled_delay)
{
    place(1000, 1000, 1);
    timestamp_percent tp{};
    timestamp_percent_set(&tp, 200);
    clocks_advance(50.0f);
    EXPECT_FLOAT_EQ(timestamp_percent_left(tp), 0.75f);
    clocks_advance(150.0f);
    EXPECT_EQ(timestamp_percent_left(tp), 0.0f);

    timestamp_percent_set_scaled(&tp, 100, 1.5f);
    EXPECT_FLOAT_EQ(timestamp_percent_left(tp), 1.5f);

    timestamp_realtime_percent rp{};
    timestamp_realtime_percent_set(&rp, 400);
    clocks_advance(100.0f);
    EXPECT_FLOAT_EQ(timestamp_realtime_percent_left(rp), 0.75f);
}

TEST_F(clocks_test, random_delay_stays_in_range)
{
    place(5000, 1, 1);
    for (int i = 0; i < 200; ++i) {
        timestamp t{};
        timestamp_set_random(&t, 100, 110);
        const int32_t left = timestamp_time_left(t);
        EXPECT_GE(left, 100);
        EXPECT_LE(left, 110);
    }
}

// Timestamps are set and tested on other threads (the audio threads) while
// the main thread advances the clocks: each read sees a whole clock value that
// never goes backwards. Run under ThreadSanitizer as well.
TEST_F(clocks_test, timestamps_read_on_another_thread_while_the_clocks_advance)
{
    constexpr int k_frames = 20'000;
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    bool went_back = false;
    bool fired = false;
    std::thread reader([&] {
        int32_t last = game_clock_now();
        timestamp due{};
        timestamp_set(&due, 5);
        ready.store(true, std::memory_order_release);
        while (!done.load(std::memory_order_acquire)) {
            const int32_t now = game_clock_now();
            went_back = went_back || now < last;
            last = now;
            fired = fired || timestamp_elapsed(due);
        }
        fired = fired || timestamp_elapsed(due);
    });
    while (!ready.load(std::memory_order_acquire)) {
    }
    for (int i = 0; i < k_frames; ++i) {
        clocks_advance(1.0f);
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_FALSE(went_back);
    EXPECT_TRUE(fired);
    EXPECT_EQ(game_clock_now(), 1 + k_frames);
}

}  // namespace
