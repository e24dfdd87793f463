#include "lib/jolib/input/mouse.h"

#include <cstdlib>

#include "lib/jolib/input/input_test_support.h"

namespace {

class mouse_test : public input_test {
protected:
    void SetUp() override
    {
        input_test::SetUp();
        mouse_init();
        mouse_flush();
        frame();
    }

    // The main loop's order: the edges of the last pass are cleared after its
    // consumers ran, before the next pump.
    static void frame()
    {
        mouse_clear_edges();
        pump_messages();
        mouse_update();
    }

    static void click()
    {
        os_inject_mouse_button(0, true);
        os_inject_mouse_button(0, false);
    }
};

TEST_F(mouse_test, double_click_within_400_ms)
{
    struct row {
        int32_t gap_ms;
        bool double_click;
    };
    for (const row r : {row{300, true}, row{500, false}}) {
        advance_ms(1000);
        click();
        frame();
        EXPECT_TRUE(mouse_button_pressed(0));
        EXPECT_TRUE(mouse_button_released(0));
        EXPECT_FALSE(mouse_button_double_clicked(0));
        advance_ms(r.gap_ms);
        click();
        frame();
        EXPECT_EQ(mouse_button_double_clicked(0), r.double_click) << r.gap_ms;
    }
}

TEST_F(mouse_test, buttons_map_and_block)
{
    for (int32_t b = 0; b < 5; ++b) {
        os_inject_mouse_button(b, true);
        frame();
        EXPECT_TRUE(mouse_button_down(b)) << b;
        EXPECT_TRUE(mouse_button_pressed(b)) << b;
    }
    frame();
    EXPECT_FALSE(mouse_button_pressed(2));
    EXPECT_TRUE(mouse_button_down(2));
    mouse_flush();
    EXPECT_FALSE(mouse_button_down(2));
}

TEST_F(mouse_test, wheel_steps_carry_a_remainder_that_a_reversal_drops)
{
    struct row {
        float notches;
        int32_t steps;
    };
    const row rows[] = {{0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {-0.5f, 0}, {-0.5f, -1}, {2.0f, 2}};
    for (const row& r : rows) {
        os_inject_mouse_wheel(r.notches);
        frame();
        int32_t steps = 99;
        mouse_get_wheel_steps(&steps);
        EXPECT_EQ(steps, r.steps) << r.notches;
        EXPECT_EQ(mouse_button_down(5), r.notches > 0.0f);
        EXPECT_EQ(mouse_button_down(6), r.notches < 0.0f);
    }
    int32_t delta = 0;
    mouse_get_delta(nullptr, nullptr, &delta);
    EXPECT_EQ(delta, 240);
}

TEST_F(mouse_test, raw_movement_is_summed_per_frame)
{
    mouse_register_raw_input();
    os_inject_mouse_motion(5, -3);
    os_inject_mouse_motion(7, 1);
    frame();
    int32_t x = 0;
    int32_t y = 0;
    mouse_get_movement(&x, &y, nullptr);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, -2);
    frame();
    mouse_get_movement(&x, &y, nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Moves the desktop's pointer, so everything about the position is in one
// test (others running at the same time do not read it).
TEST_F(mouse_test, position_is_clamped_to_the_client_area_and_recentred)
{
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no desktop pointer to move";
    }
    os_window_setup(u"SkylineMouseTest", u"mouse test", false, true);
    ASSERT_TRUE(os_create_window(854, 480, false, false, -1));
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(os_window_client_size(&w, &h));

    os_mouse_warp(100, 50);
    frame();
    int32_t x = 0;
    int32_t y = 0;
    mouse_get_position(&x, &y, nullptr);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_FALSE(mouse_outside());

    os_mouse_warp(-40, 20);
    frame();
    mouse_get_position(&x, &y, nullptr);
    EXPECT_TRUE(mouse_outside());
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 20);
    int32_t dx = 0;
    mouse_get_delta(&dx, nullptr, nullptr);
    EXPECT_EQ(dx, -100);

    os_mouse_warp(w + 30, h + 30);
    frame();
    mouse_get_position(&x, &y, nullptr);
    EXPECT_TRUE(mouse_outside());
    EXPECT_EQ(x, w);
    EXPECT_EQ(y, h);

    os_inject_focus(true);
    mouse_set_recentre(true);
    frame();
    mouse_get_position(&x, &y, nullptr);
    EXPECT_EQ(x, w / 2);
    EXPECT_EQ(y, h / 2);
    os_mouse_warp(w / 2 + 12, h / 2 - 5);
    frame();
    int32_t dy = 0;
    mouse_get_delta(&dx, &dy, nullptr);
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, -5);
    mouse_set_recentre(false);
    os_destroy_window();
}

}  // namespace
