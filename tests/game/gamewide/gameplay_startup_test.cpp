#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/gamewide/boot_golden.h"
#include "game/gamewide/boot_render.h"
#include "game/gamewide/boot_state.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/startup_steps.h"
#include "lib/jolib/util/debug/call_trace.h"

namespace {

using gs_names = std::vector<std::string>;

// What the runner reports, and an optional quit requested after one step.
struct gs_record {
    gs_names with_progress;  // step names with "= v" after a progress change
    std::vector<size_t> checks;
    size_t quit_after = SIZE_MAX;
    float last_progress = 0.0f;
};
gs_record g_gs_record;

// Every reading of this clock is 10 ms after the last: no pulse is throttled.
uint32_t g_gs_now = 0;
uint32_t gs_now()
{
    return g_gs_now += 10;
}

void gs_observe(size_t index, bool check)
{
    gs_record& r = g_gs_record;
    if (check) {
        r.checks.push_back(index);
        return;
    }
    const std::vector<std::string> steps = call_trace_get_steps();
    r.with_progress.push_back(steps.empty() ? "" : steps.back());
    const float progress = boot_progress_get();
    if (progress != r.last_progress) {
        char text[16];
        std::snprintf(text, sizeof text, "= %g", progress);
        r.with_progress.emplace_back(text);
        r.last_progress = progress;
    }
    if (index == r.quit_after) {
        game_request_quit();
    }
}

class gameplay_startup_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_gs_record = gs_record{};
        boot_shared_reset();
        game_quit_clear();
        game_state_reset();
        call_trace_clear();
        call_trace_enable(true);
        startup_steps_set_test_mode(gs_observe, true);
        boot_set_clock(gs_now, nullptr);
    }
    void TearDown() override
    {
        startup_steps_set_test_mode(nullptr, false);
        boot_set_clock(nullptr, nullptr);
        call_trace_enable(false);
        call_trace_clear();
        game_quit_clear();
        game_state_reset();
        boot_shared_reset();
    }
};

TEST_F(gameplay_startup_test, runs_every_step_in_order_with_its_progress_and_checks)
{
    gameplay_startup();
    EXPECT_EQ(g_gs_record.with_progress, boot_golden("gameplay_startup.txt", true));
    EXPECT_EQ(call_trace_get_steps().size(), 168u);
    EXPECT_TRUE(boot_flag_get(BOOT_FLAG_STARTUP_COMPLETE));
    // The counts the start-up order gives: 78 quit checks and 82 pulses.
    EXPECT_EQ(g_gs_record.checks.size(), 78u);
    const gs_names all = call_trace_get();
    EXPECT_EQ(std::count(all.begin(), all.end(), "loading_pulse"), 82);
}

// A quit requested inside step k: the start-up stops at the first quit check
// after it, so nothing after that check runs and the start-up is not marked
// complete.
TEST_F(gameplay_startup_test, quit_inside_a_step_stops_at_the_next_check)
{
    const gs_names golden = boot_golden("gameplay_startup.txt");
    for (const size_t step : {1u, 2u, 7u, 20u, 36u, 58u, 99u, 143u, 163u, 166u}) {
        SCOPED_TRACE(step);
        SetUp();
        g_gs_record.quit_after = step - 1;
        gameplay_startup();
        const gs_names ran = call_trace_get_steps();
        ASSERT_FALSE(g_gs_record.checks.empty());
        const size_t stopped_at = g_gs_record.checks.back();
        EXPECT_GE(stopped_at, step);
        EXPECT_EQ(ran, gs_names(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(stopped_at)));
        EXPECT_FALSE(boot_flag_get(BOOT_FLAG_STARTUP_COMPLETE));
        TearDown();
    }
}

}  // namespace
