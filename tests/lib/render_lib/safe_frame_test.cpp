#include <gtest/gtest.h>

#include <memory>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_safe_frame.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_window_context.h"

namespace {

constexpr rl_safe_frame_id primary = rl_safe_frame_id::primary;
constexpr rl_safe_frame_id secondary = rl_safe_frame_id::secondary;

// The thread's state manager reads the output size from a window context of
// the size the case asks for.
class safe_frame : public ::testing::Test {
protected:
    void use_output(int32_t width, int32_t height)
    {
        rl_state_manager* const state = rl_get_state_manager();
        ASSERT_NE(state, nullptr);
        if (output == nullptr) {
            saved = state->window_context;
        }
        output = std::make_unique<rl_window_context>(width, height);
        state->window_context = output.get();
    }
    void TearDown() override
    {
        if (output != nullptr) {
            rl_get_state_manager()->window_context = saved;
        }
    }

    rl_test_renderer renderer;
    std::unique_ptr<rl_window_context> output;
    rl_window_context* saved = nullptr;
};

TEST_F(safe_frame, full_hd_at_ninety_percent)
{
    use_output(1920, 1080);
    EXPECT_EQ(rl_safe_frame_set(primary, 0.9f, 0.9f), 1080);
    EXPECT_EQ(rl_safe_frame_left(primary), 96);
    EXPECT_EQ(rl_safe_frame_top(primary), 54);
    EXPECT_EQ(rl_safe_frame_right_edge(primary), 1823);
    EXPECT_EQ(rl_safe_frame_bottom_edge(primary), 1025);
    EXPECT_EQ(rl_safe_frame_inner_width(primary), 1728);
    EXPECT_EQ(rl_safe_frame_inner_height(primary), 972);
    EXPECT_EQ(rl_safe_frame_span_x(primary), 1728);
    EXPECT_EQ(rl_safe_frame_span_y(primary), 972);
    EXPECT_EQ(rl_safe_frame_width(primary), 1728);
    EXPECT_EQ(rl_safe_frame_height(primary), 972);
}

TEST_F(safe_frame, whole_output_has_no_margins)
{
    use_output(1920, 1080);
    rl_safe_frame_set(primary, 1.0f, 1.0f);
    EXPECT_EQ(rl_safe_frame_left(primary), 0);
    EXPECT_EQ(rl_safe_frame_top(primary), 0);
    EXPECT_EQ(rl_safe_frame_right_edge(primary), 1919);
    EXPECT_EQ(rl_safe_frame_bottom_edge(primary), 1079);
}

TEST_F(safe_frame, margins_truncate_and_the_safe_size_rounds)
{
    use_output(1366, 768);
    rl_safe_frame_set(primary, 0.85f, 1.0f);
    EXPECT_EQ(rl_safe_frame_left(primary), 102);  // 102.45
    EXPECT_EQ(rl_safe_frame_inner_width(primary), 1162);
    EXPECT_EQ(rl_safe_frame_width(primary), 1161);  // 1161.1
}

TEST_F(safe_frame, secondary_frame_is_independent_and_answers_the_primary_inner_height)
{
    use_output(1920, 1080);
    rl_safe_frame_set(primary, 0.9f, 0.9f);
    EXPECT_EQ(rl_safe_frame_set(secondary, 0.75f, 0.5f), 972);
    EXPECT_EQ(rl_safe_frame_left(secondary), 240);
    EXPECT_EQ(rl_safe_frame_top(secondary), 270);
    EXPECT_EQ(rl_safe_frame_right_edge(secondary), 1679);
    EXPECT_EQ(rl_safe_frame_bottom_edge(secondary), 809);
    EXPECT_EQ(rl_safe_frame_width(secondary), 1440);
    EXPECT_EQ(rl_safe_frame_height(secondary), 540);
    EXPECT_EQ(rl_safe_frame_left(primary), 96);
    // The sizes follow the current output at every call.
    use_output(1280, 720);
    EXPECT_EQ(rl_safe_frame_right_edge(primary), 1280 - 96 - 1);
}

}  // namespace
