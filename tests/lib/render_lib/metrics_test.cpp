#include <gtest/gtest.h>

#include "lib/render_lib/rl_metrics.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

// Records come from the renderer allocator.
class renderer_metrics : public ::testing::Test {
protected:
    rl_test_renderer renderer;
};

TEST_F(renderer_metrics, a_step_stores_its_microseconds_across_a_stamp_wrap)
{
    rl_metrics* const m = rl_metrics_create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->visibility.value, 0.0f);
    EXPECT_EQ(m->render_time_total, 0u);
    const int32_t live = rl_metrics_live_count();
    struct step {
        uint32_t start, end;
    };
    for (const step s : {step{5000, 6234}, step{0xFFFFFF00u, 0xFFFFFF00u + 1234u}}) {
        rl_metrics_timer_start(&m->list_drawing, s.start);
        EXPECT_EQ(rl_metrics_timer_stop(&m->list_drawing, s.end), 1234.0f);
        EXPECT_EQ(m->list_drawing.value, 1234.0f);
    }
    EXPECT_EQ(rl_metrics_timer_update(&m->view, 17.5f), 17.5f);
    EXPECT_EQ(m->view.value, 17.5f);
    m->release();
    EXPECT_EQ(rl_metrics_live_count(), live - 1);
}

TEST_F(renderer_metrics, the_view_clear_keeps_only_the_persistent_bit)
{
    rl_renderer_metrics* const m = rl_renderer_metrics_create();
    ASSERT_NE(m, nullptr);
    m->warnings = RL_METRICS_PERSISTENT | RL_METRICS_CATEGORY_LIST_FULL | RL_METRICS_FLOATING_DECALS_FULL;
    m->draw_calls = 40;
    for (uint32_t& c : m->frame_counters) {
        c = 3;
    }
    for (uint32_t& c : m->more_counters) {
        c = 4;
    }
    m->timings[0] = 9.0f;
    rl_renderer_metrics_begin_view(m);
    EXPECT_EQ(m->warnings, RL_METRICS_PERSISTENT);
    EXPECT_EQ(m->draw_calls, 0u);
    EXPECT_EQ(m->frame_counters[RL_METRICS_FRAME_COUNTERS - 1], 0u);
    EXPECT_EQ(m->more_counters[RL_METRICS_VIEW_CLEARED_COUNTERS - 1], 0u);
    EXPECT_EQ(m->more_counters[RL_METRICS_VIEW_CLEARED_COUNTERS], 4u) << "only five further counters clear";
    EXPECT_EQ(m->timings[0], 9.0f) << "timings are not counters";
    m->release();
}

TEST(value_smoother, follows_large_steps_damps_small_ones_and_rounds_halves_away_from_zero)
{
    struct row {
        const char* what;
        bool on;
        float rate_scale;
        float from;
        float x;
        float value;
        int32_t result;
    };
    // Rate 10, floor 0.05, ceiling 1.
    const row rows[] = {
        {"off takes the input", false, 1.0f, 3.0f, 7.4f, 7.4f, 7},
        {"a large step is taken whole", true, 1.0f, 0.0f, 40.0f, 40.0f, 40},
        {"a step of 5 moves by half", true, 1.0f, 0.0f, 5.0f, 2.5f, 3},
        {"halves round away from zero", true, 1.0f, 0.0f, -5.0f, -2.5f, -3},
        {"a tiny step moves by the floor", true, 1.0f, 10.0f, 10.2f, 10.01f, 10},
        {"the rate scale divides the rate", true, 2.0f, 0.0f, 5.0f, 1.25f, 1},
    };
    for (const row& r : rows) {
        rl_smoothing_settings settings;
        settings.on = r.on ? 1 : 0;
        rl_value_smoother s;
        s.rate_scale = r.rate_scale;
        s.value = r.from;
        EXPECT_EQ(rl_value_smoother_update(&s, settings, r.x), r.result) << r.what;
        EXPECT_NEAR(s.value, r.value, 1e-5f) << r.what;
    }
}

}  // namespace
