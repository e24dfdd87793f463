#include "lib/jolib/input/free_camera.h"

#include <cmath>

#include "lib/jolib/input/input_test_support.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/pad_devices.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

// USB usages.
constexpr uint32_t k_usage_w = 26;
constexpr uint32_t k_usage_e = 8;
constexpr uint32_t k_usage_lshift = 225;
constexpr uint32_t k_usage_grave = 53;  // scan code 41
constexpr uint32_t k_usage_kp8 = 96;
constexpr uint32_t k_usage_kp6 = 94;

constexpr matrix33 k_identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

class free_camera_test : public input_test {
protected:
    void SetUp() override
    {
        input_test::SetUp();
        keyboard_init();
        keyboard_flush();
        free_camera_mouse_off();  // the desktop pointer is not the test's
        free_camera_keyboard_on();
        free_camera_level_off();
    }

    void TearDown() override
    {
        keyboard_flush();
        free_camera_mouse_on();
    }

    static void hold(uint32_t usage, bool down)
    {
        os_inject_key(usage, down, false, false);
        pump_messages();
        keyboard_update();
    }

    // Runs the camera for `frames` steps of dt seconds.
    void fly(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i) {
            free_camera_update(&position, &frame, dt, 0, 1);
        }
    }

    vector3 position{0, 0, 0};
    matrix33 frame = k_identity;
};

TEST_F(free_camera_test, holding_w_for_a_second_moves_speed_units_along_fvec)
{
    free_camera_init(10.0f, 1.0f, 0.0f, 0.0f);
    hold(k_usage_w, true);
    fly(10, 0.1f);
    EXPECT_NEAR(position.z, 10.0f, 1e-4f);
    EXPECT_NEAR(position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(position.y, 0.0f, 1e-6f);

    // Faster doubles the speed (f = 2).
    hold(k_usage_lshift, true);
    fly(10, 0.1f);
    EXPECT_NEAR(position.z, 30.0f, 1e-3f);
}

TEST_F(free_camera_test, smoothed_velocity_covers_the_exact_integral)
{
    free_camera_init(10.0f, 1.0f, 0.1f, 0.0f);
    hold(k_usage_w, true);
    fly(1, 0.1f);
    // v(t) = T(1 - e^(-t/tau)); its integral over one tau is T tau e^-1.
    const float expected = 10.0f * 0.1f * std::exp(-1.0f);
    EXPECT_NEAR(position.z, expected, 1e-5f);

    // The same tenth of a second in small steps covers the same distance.
    position = {0, 0, 0};
    free_camera_init(10.0f, 1.0f, 0.1f, 0.0f);
    fly(100, 0.001f);
    EXPECT_NEAR(position.z, expected, 1e-4f);

    // After one tau the velocity is 63.2 % of the target: released, it then
    // coasts v tau (1 - e^-1) over the next tau.
    hold(k_usage_w, false);
    const float before = position.z;
    fly(1, 0.1f);
    const float velocity = (position.z - before) / (0.1f * (1.0f - std::exp(-1.0f)));
    EXPECT_NEAR(velocity, 10.0f * (1.0f - std::exp(-1.0f)), 1e-3f);
}

TEST_F(free_camera_test, pitch_stays_within_limits)
{
    free_camera_init(10.0f, 1.0f, 0.0f, 0.0f);
    hold(k_usage_kp8, true);
    for (int i = 0; i < 100; ++i) {
        fly(1, 0.1f);
        float pitch = 0.0f;
        matrix_get_pitch(frame, &pitch);
        ASSERT_LE(pitch, 1.5f + 1e-4f) << i;
        ASSERT_GE(pitch, -1.5f - 1e-4f) << i;
    }
    float pitch = 0.0f;
    matrix_get_pitch(frame, &pitch);
    EXPECT_NEAR(pitch, 1.5f, 1e-3f);
}

TEST_F(free_camera_test, keep_level_removes_roll)
{
    free_camera_init(10.0f, 1.0f, 0.0f, 0.0f);
    hold(k_usage_e, true);
    fly(5, 0.1f);
    EXPECT_GT(std::fabs(frame.rvec.y), 0.1f);  // rolled

    frame = k_identity;
    free_camera_level_on();
    fly(5, 0.1f);
    EXPECT_NEAR(frame.rvec.y, 0.0f, 1e-6f);
    EXPECT_NEAR(frame.uvec.y, 1.0f, 1e-6f);
}

TEST_F(free_camera_test, key_41_stops_translation_but_not_turning)
{
    free_camera_init(10.0f, 1.0f, 0.0f, 0.0f);
    hold(k_usage_grave, true);
    hold(k_usage_w, true);
    hold(k_usage_kp6, true);
    fly(5, 0.1f);
    EXPECT_EQ(position.z, 0.0f);
    // Turn right at turn speed x g = 1.5 rad/s for half a second.
    EXPECT_NEAR(matrix_get_heading(frame), 0.75f, 1e-4f);

    // Keyboard contributions off: W and the keypad do nothing.
    free_camera_keyboard_off();
    hold(k_usage_grave, false);
    fly(5, 0.1f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_NEAR(matrix_get_heading(frame), 0.75f, 1e-4f);
}

TEST_F(free_camera_test, pad_sticks_fly_the_camera)
{
    const int32_t id = os_virtual_pad_attach(os_virtual_pad_desc{true, 0, 0, 0, 0, 0});
    ASSERT_GE(id, 0);
    input_init();
    os_virtual_pad_set_axis(id, 1, -32767);  // left stick fully forward
    os_virtual_pad_set_axis(id, 2, 32767);   // right stick fully right
    advance_ms(16);
    pump_messages();
    input_update();

    free_camera_init(10.0f, 1.0f, 0.0f, 0.0f);
    free_camera_update(&position, &frame, 0.1f, 0, 1);
    // Translation uses the frame before the turn: 1 unit along +z; then the
    // heading turns by 1.5 rad/s x 0.1 s.
    EXPECT_NEAR(position.z, 1.0f, 1e-3f);
    EXPECT_NEAR(matrix_get_heading(frame), 0.15f, 1e-3f);
    EXPECT_NEAR(free_camera_axis_value(4, 0), 1.0f, 1e-3f);
    EXPECT_EQ(free_camera_axis_value(5, 0), 0.0f);

    free_camera_set_axis_scale(4, 0.5f);
    EXPECT_NEAR(free_camera_axis_value(4, 0), 0.5f, 1e-3f);

    input_shutdown();
    os_virtual_pad_detach(id);
    pump_messages();
}

}  // namespace
