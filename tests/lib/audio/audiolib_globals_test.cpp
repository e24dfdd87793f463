#include "lib/audio/audiolib_globals.h"

#include <gtest/gtest.h>

namespace {

TEST(audiolib_globals, bus_volumes_refuse_indices_outside_the_seven_and_need_start_up_to_read)
{
    audiolib_globals_reset();
    audiolib_flags().initialised = false;
    float v = -1.0f;
    EXPECT_EQ(audiolib_get_bus_volume(0, &v), -1);
    EXPECT_EQ(audiolib_set_bus_volume(2, 0.3f), 0);  // no start-up test
    EXPECT_EQ(audiolib_set_health(0.5f), -1);

    audiolib_flags().initialised = true;
    for (int32_t bad : {-1, 7, -100}) {
        EXPECT_EQ(audiolib_get_bus_volume(bad, &v), -100) << bad;
        EXPECT_EQ(audiolib_set_bus_volume(bad, 0.5f), -100) << bad;
    }
    ASSERT_EQ(audiolib_get_bus_volume(2, &v), 0);
    EXPECT_FLOAT_EQ(v, 0.3f);
    ASSERT_EQ(audiolib_get_bus_volume(6, &v), 0);
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_EQ(audiolib_set_health(0.5f), 0);
    audiolib_flags().initialised = false;
}

TEST(audiolib_globals, health_dips_by_the_rate_times_the_difference_then_snaps_to_the_target)
{
    float current = 1.0f;
    float send = 0.0f;
    ASSERT_TRUE(audiolib_health_step(&current, 0.5f, 0.9f, &send));
    EXPECT_FLOAT_EQ(send, 45.0f);
    ASSERT_TRUE(audiolib_health_step(&current, 0.5f, 0.9f, &send));
    EXPECT_FLOAT_EQ(send, 50.0f);
    EXPECT_FALSE(audiolib_health_step(&current, 0.5f, 0.9f, &send));

    // A rise is sent in one update.
    ASSERT_TRUE(audiolib_health_step(&current, 0.8f, 0.9f, &send));
    EXPECT_FLOAT_EQ(send, 80.0f);
    EXPECT_FALSE(audiolib_health_step(&current, 0.8f, 0.9f, &send));
}

}  // namespace
