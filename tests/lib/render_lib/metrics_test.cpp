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

}  // namespace
