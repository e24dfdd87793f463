#include <cmath>
#include <vector>

#include "lib/jolib/input/input_test_support.h"
#include "lib/jolib/input/pad_devices.h"
#include "lib/jolib/input/pad_input.h"

namespace {

constexpr int32_t k_axis_left_y = 1;
constexpr int32_t k_axis_trigger_left = 4;

// Fraction of full deflection as the system reports it.
int16_t raw_axis(float v)
{
    return static_cast<int16_t>(std::lround(v * 32767.0f));
}

class pad_test : public input_test {
protected:
    void attach(const os_virtual_pad_desc& desc)
    {
        pad_id = os_virtual_pad_attach(desc);
        ASSERT_GE(pad_id, 0);
        input_init();
        pump_messages();
    }

    void TearDown() override
    {
        input_shutdown();
        os_virtual_pad_detach(pad_id);
        pump_messages();
        pad_devices_set_auto_detect(nullptr);
    }

    void frame(int32_t ms = 16)
    {
        advance_ms(ms);
        pump_messages();
        input_update();
    }

    int32_t pad_id = -1;
};

constexpr os_virtual_pad_desc k_standard{true, 0, 0, 0, 0, 0};

TEST_F(pad_test, standard_pad_presses_repeats_and_releases)
{
    attach(k_standard);
    ASSERT_EQ(pad_count(), 1u);
    EXPECT_EQ(input_pad().kind, static_cast<int32_t>(PAD_KIND_CONTROLLER));
    EXPECT_FLOAT_EQ(input_pad().sticks[0].dead_zone, 0.3f);

    os_virtual_pad_set_button(pad_id, 0, true);
    frame();
    EXPECT_TRUE(input_button_down(0, 0));
    EXPECT_TRUE(input_button_just_pressed(0, 0));
    EXPECT_TRUE(input_button_pulse(0, 0));

    // Held for a second in 50 ms frames: pulses after more than 500 ms,
    // then more than 150 ms apart.
    std::vector<int32_t> pulses;
    for (int32_t t = 50; t <= 1000; t += 50) {
        frame(50);
        EXPECT_FALSE(input_button_just_pressed(0, 0));
        if (input_button_pulse(0, 0)) {
            pulses.push_back(t);
        }
    }
    EXPECT_EQ(pulses, (std::vector<int32_t>{550, 750, 950}));

    os_virtual_pad_set_button(pad_id, 0, false);
    frame();
    EXPECT_FALSE(input_button_down(0, 0));
    EXPECT_TRUE(input_button_released(0, 0));
    EXPECT_FALSE(input_button_released(0, 0));
}

TEST_F(pad_test, standard_pad_layout_reaches_the_record)
{
    attach(k_standard);
    for (const uint32_t control : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
        os_virtual_pad_set_button(pad_id, static_cast<int32_t>(control), true);
        frame();
        for (uint32_t c = 0; c < PAD_CONTROL_COUNT; ++c) {
            EXPECT_EQ(input_button_down(0, c), c == control) << control << " " << c;
        }
        os_virtual_pad_set_button(pad_id, static_cast<int32_t>(control), false);
    }

    os_virtual_pad_set_axis(pad_id, k_axis_trigger_left, 32767);
    // The system's y grows downward: pushing up is negative there.
    os_virtual_pad_set_axis(pad_id, k_axis_left_y, raw_axis(-1.0f));
    frame();
    EXPECT_FLOAT_EQ(input_button_value(0, 6), 1.0f);
    float x = 0.0f;
    float y = 0.0f;
    input_stick(0, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4f);
}

TEST_F(pad_test, stick_directions_pulse_past_half_a_push)
{
    attach(k_standard);
    // With the pad's dead zone of 0.3, raw 0.9 reads 0.86 and 0.5 reads 0.29.
    os_virtual_pad_set_axis(pad_id, k_axis_left_y, raw_axis(-0.5f));
    frame();
    EXPECT_FALSE(input_stick_direction_pulse(0, 0, 0));
    os_virtual_pad_set_axis(pad_id, k_axis_left_y, raw_axis(-0.9f));
    frame();
    EXPECT_TRUE(input_stick_direction_pulse(0, 0, 0));
    EXPECT_FALSE(input_stick_direction_pulse(0, 0, 1));
    frame();
    EXPECT_FALSE(input_stick_direction_pulse(0, 0, 0));
    frame(600);
    EXPECT_TRUE(input_stick_direction_pulse(0, 0, 0));

    input_block_stick_axis(0, 0, 1);
    float x = 1.0f;
    float y = 1.0f;
    input_stick(0, 0, &x, &y);
    EXPECT_EQ(y, 0.0f);
    frame();
    input_stick(0, 0, &x, &y);
    EXPECT_GT(y, 0.8f);
}

TEST_F(pad_test, blocking_lasts_one_frame)
{
    attach(k_standard);
    os_virtual_pad_set_button(pad_id, 3, true);
    frame();
    input_block_button(0, 3);
    EXPECT_FALSE(input_button_down(0, 3));
    EXPECT_EQ(input_button_value(0, 3), 0.0f);
    frame();
    EXPECT_TRUE(input_button_down(0, 3));

    input_block_all();
    EXPECT_TRUE(input_all_blocked());
    EXPECT_FALSE(input_button_down(0, 3));
    frame();
    EXPECT_FALSE(input_all_blocked());
    EXPECT_TRUE(input_button_down(0, 3));
}

TEST_F(pad_test, dead_zone_scaling_and_a_threshold_of_one)
{
    attach(k_standard);
    frame();
    pad_control& trigger = input_pad().controls[6];
    struct row {
        float threshold;
        float value;
        float expected;
    };
    const row rows[] = {
        {0.25f, 0.25f, 0.0f}, {0.25f, 1.0f, 1.0f}, {0.25f, 0.625f, 0.5f}, {1.0f, 1.0f, 0.0f},  // would divide by zero
    };
    for (const row& r : rows) {
        input_set_threshold(0, 6, r.threshold);
        trigger.value = r.value;
        const float v = input_button_value_dead_zone(0, 6);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_FLOAT_EQ(v, r.expected) << r.threshold << " " << r.value;
    }
    input_set_threshold(0, 6, 0.0f);
}

TEST_F(pad_test, idle_time_grows_only_without_input)
{
    attach(k_standard);
    frame();
    const float before = input_pad().idle_seconds;
    EXPECT_FLOAT_EQ(input_update(), 0.0f);  // same time: nothing added
    advance_ms(1000);
    pump_messages();
    EXPECT_FLOAT_EQ(input_update(), 1.0f);
    EXPECT_FLOAT_EQ(input_pad().idle_seconds, before + 1.0f);
    os_virtual_pad_set_button(pad_id, 1, true);
    frame(1000);
    EXPECT_EQ(input_pad().idle_seconds, 0.0f);
}

TEST_F(pad_test, vibration_requests_reach_the_motors)
{
    attach(k_standard);
    uint16_t low = 0;
    uint16_t high = 0;
    input_vibrate(0, 0.5f, 1.0f);
    ASSERT_TRUE(os_virtual_pad_last_rumble(pad_id, &low, &high));
    EXPECT_EQ(low, 32767);
    EXPECT_EQ(high, 65535);

    input_set_vibration_enabled(false);
    os_virtual_pad_last_rumble(pad_id, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
    input_vibrate(0, 1.0f, 1.0f);
    os_virtual_pad_last_rumble(pad_id, &low, &high);
    EXPECT_EQ(low, 0);
    input_set_vibration_enabled(true);
}

TEST_F(pad_test, generic_device_takes_16_buttons_and_the_first_hat)
{
    attach(os_virtual_pad_desc{false, 0x1234, 0x5678, 20, 6, 2});
    ASSERT_EQ(pad_count(), 1u);
    EXPECT_EQ(input_pad().kind, static_cast<int32_t>(PAD_KIND_GENERIC));
    EXPECT_EQ(input_pad().device.buttons, 16u);
    EXPECT_FLOAT_EQ(input_pad().sticks[0].dead_zone, 0.25f);

    os_virtual_pad_set_button(pad_id, 1, true);   // control 0 on these devices
    os_virtual_pad_set_button(pad_id, 17, true);  // past the first 16: unused
    os_virtual_pad_set_hat(pad_id, 0, 1 | 2);     // up and right
    os_virtual_pad_set_hat(pad_id, 1, 4);         // the second hat is ignored
    frame();
    for (uint32_t c = 0; c < PAD_CONTROL_COUNT; ++c) {
        EXPECT_EQ(input_button_down(0, c), c == 0 || c == 8 || c == 9) << c;
    }

    uint16_t low = 0;
    uint16_t high = 0;
    input_vibrate(0, 0.5f, 0.5f);
    ASSERT_TRUE(os_virtual_pad_last_rumble(pad_id, &low, &high));
    EXPECT_EQ(low, 32767);
    EXPECT_EQ(high, 32767);
    input_vibrate(0, 0.5f, 0.0f);  // a force on one axis only stops the effect
    os_virtual_pad_last_rumble(pad_id, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 0);
}

uint8_t g_auto_detect = 1;

TEST_F(pad_test, unplug_drops_the_pad_and_plugging_in_finds_it_when_auto_detect_is_on)
{
    pad_devices_set_auto_detect([] { return g_auto_detect; });
    attach(k_standard);
    os_virtual_pad_set_button(pad_id, 0, true);
    frame();
    ASSERT_TRUE(input_button_down(0, 0));

    os_virtual_pad_detach(pad_id);
    frame();
    EXPECT_EQ(pad_count(), 0u);
    EXPECT_FALSE(input_button_down(0, 0));
    EXPECT_EQ(input_pad().controls[0].value, 0.0f);

    g_auto_detect = 0;
    pad_id = os_virtual_pad_attach(k_standard);
    frame();
    EXPECT_EQ(pad_count(), 0u);
    os_virtual_pad_detach(pad_id);
    frame();

    g_auto_detect = 1;
    pad_id = os_virtual_pad_attach(k_standard);
    frame();
    EXPECT_EQ(pad_count(), 1u);
    os_virtual_pad_set_button(pad_id, 2, true);
    frame();
    EXPECT_TRUE(input_button_down(0, 2));
}

TEST(pad_mapping_test, kinds_by_vendor_and_product)
{
    struct row {
        uint16_t vendor;
        uint16_t product;
        int32_t kind;
    };
    const row rows[] = {
        {0x045E, 0x0285, 0}, {0x045E, 0x0289, 0}, {0x045E, 0x0202, 0}, {0x045E, 0x028E, 3},
        {0x046D, 0xC216, 1}, {0x046D, 0xC218, 3}, {0x1234, 0x0285, 3},
    };
    for (const row& r : rows) {
        EXPECT_EQ(pad_kind_for(r.vendor, r.product), r.kind) << std::hex << r.vendor << ":" << r.product;
    }
}

TEST(pad_mapping_test, hat_to_direction_pad)
{
    struct row {
        uint32_t pov;
        bool right, up, left, down;
    };
    const row rows[] = {
        {0, false, true, false, false},    {4500, true, true, false, false},
        {9000, true, false, false, false}, {18000, false, false, false, true},
        {22500, false, false, true, true}, {27000, false, false, true, false},
        {31500, false, true, true, false}, {0xFFFFFFFF, false, false, false, false},
    };
    pad_record pad{};
    input_pad_reset(&pad);
    for (const row& r : rows) {
        pad_map_pov(&pad, r.pov);
        EXPECT_EQ(pad.controls[8].value, r.right ? 1.0f : 0.0f) << r.pov;
        EXPECT_EQ(pad.controls[9].value, r.up ? 1.0f : 0.0f) << r.pov;
        EXPECT_EQ(pad.controls[10].value, r.left ? 1.0f : 0.0f) << r.pov;
        EXPECT_EQ(pad.controls[11].value, r.down ? 1.0f : 0.0f) << r.pov;
    }
}

TEST(pad_mapping_test, device_tables_by_kind)
{
    uint8_t buttons[16] = {};
    uint32_t axes[6] = {65535, 0, 65535, 32768, 65535, 0};
    buttons[4] = 0x80;

    pad_record pad{};
    input_pad_reset(&pad);
    pad.kind = PAD_KIND_XBOX_DI;
    pad_map_joystick(&pad, buttons, 10, axes, 6, false, 0);
    EXPECT_EQ(pad.controls[5].value, 1.0f);  // button 4 is the right shoulder
    EXPECT_EQ(pad.sticks[1].y, 1.0f);
    EXPECT_EQ(pad.sticks[1].x, -1.0f);
    EXPECT_EQ(pad.controls[7].value, 1.0f);
    EXPECT_EQ(pad.controls[6].value, 0.0f);

    input_pad_reset(&pad);
    pad.kind = PAD_KIND_DUAL_ACTION;
    pad_map_joystick(&pad, buttons, 12, axes, 4, false, 0);
    EXPECT_EQ(pad.controls[4].value, 1.0f);
    EXPECT_EQ(pad.sticks[1].y, -1.0f);  // this pad's y axes are negated
    EXPECT_EQ(pad.sticks[0].y, -1.0f);

    // Without a hat, buttons 12 to 15 of a 16-button device are the direction pad.
    buttons[13] = 0x80;
    input_pad_reset(&pad);
    pad_map_joystick(&pad, buttons, 16, axes, 4, false, 0);
    EXPECT_EQ(pad.controls[9].value, 1.0f);
    EXPECT_EQ(pad.sticks[0].y, 1.0f);
}

}  // namespace
