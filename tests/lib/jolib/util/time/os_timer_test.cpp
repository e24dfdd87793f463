#include "lib/jolib/util/time/os_timer.h"

#include <gtest/gtest.h>

#include "platform/os/os.h"

namespace {

struct fake_clock {
    uint64_t now;
    uint64_t hz;

    os_timer_source source()
    {
        return os_timer_source{
            [](void* c) { return static_cast<fake_clock*>(c)->now; },
            [](void* c) { return static_cast<fake_clock*>(c)->hz; },
            this,
        };
    }
};

TEST(os_timer, reads_zero_before_init_and_for_unknown_units)
{
    fake_clock clock{5'000, 10'000'000};
    os_timer timer(clock.source());
    clock.now += 30'000'000;
    EXPECT_EQ(timer.get(1), 0u);
    EXPECT_EQ(timer.get(1'000), 0u);
    EXPECT_EQ(timer.frequency(), 0u);
    EXPECT_EQ(timer.counter(), 0u);
    timer.init();
    clock.now += 30'000'000;
    EXPECT_EQ(timer.get(1), 3u);
    EXPECT_EQ(timer.get(60), 0u);
    EXPECT_EQ(timer.get(0), 0u);
    EXPECT_EQ(timer.frequency(), 10'000'000u);
    EXPECT_EQ(timer.counter(), 60'005'000u);
}

TEST(os_timer, converts_ticks_with_truncation)
{
    struct {
        uint64_t hz;
        uint64_t ticks;
        uint64_t s, ms, us;
    } const cases[] = {
        {10'000'000, 0, 0, 0, 0},
        {10'000'000, 9, 0, 0, 0},  // under a microsecond
        {10'000'000, 15, 0, 0, 1},
        {10'000'000, 12'345'678, 1, 1'234, 1'234'567},
        {10'000'000, 18'000'000'000'000, 1'800'000, 1'800'000'000, 1'800'000'000'000},  // 500 hours
        // A frequency wider than 32 bits: both sides are shifted (2 for
        // milliseconds, 5 for microseconds) and the results stay exact.
        {uint64_t{1} << 40, (uint64_t{7} << 39), 3, 3'500, 3'500'000},
        {1'000, 2'500, 2, 2'500, 2'500'000},
    };
    for (const auto& c : cases) {
        fake_clock clock{123, c.hz};
        os_timer timer(clock.source());
        timer.init();
        clock.now += c.ticks;
        EXPECT_EQ(timer.get(1), c.s) << c.hz << " Hz, " << c.ticks << " ticks";
        EXPECT_EQ(timer.get(1'000), c.ms) << c.hz << " Hz, " << c.ticks << " ticks";
        EXPECT_EQ(timer.get(1'000'000), c.us) << c.hz << " Hz, " << c.ticks << " ticks";
    }
}

TEST(os_timer, a_second_init_keeps_the_first_base)
{
    fake_clock clock{0, 1'000};
    os_timer timer(clock.source());
    timer.init();
    clock.now = 4'000;
    timer.init();
    EXPECT_EQ(timer.get(1), 4u);
}

TEST(os_timer, process_timer_runs_on_the_performance_counter)
{
    os_timer_init();
    os_timer_init();
    EXPECT_EQ(os_timer_frequency(), os_perf_frequency());
    EXPECT_NE(os_timer_counter(), 0u);
    EXPECT_EQ(os_timer_get(60), 0u);
    const uint64_t a = os_timer_get(1'000'000);
    EXPECT_GE(os_timer_get(1'000'000), a);
    // The difference is taken in 32 bits and wraps.
    const int32_t start = static_cast<int32_t>(static_cast<uint32_t>(os_timer_get(1'000)) + 5u);
    EXPECT_LE(os_timer_elapsed(start, 1'000), -4);
}

}  // namespace
