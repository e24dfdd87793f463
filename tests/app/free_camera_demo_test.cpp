#include "app/free_camera_demo.h"

#include "lib/jolib/input/input_test_support.h"

namespace {

TEST(free_camera_demo_test, runs_frames_and_closing_the_window_ends_with_status_0)
{
    input_test_start_core();
    int32_t frames = 0;
    EXPECT_EQ(free_camera_demo_run(3, &frames), 0);
    EXPECT_EQ(frames, 3);

    // A close that is waiting when the loop starts ends it before any frame.
    os_inject_close();
    EXPECT_EQ(free_camera_demo_run(1000, &frames), 0);
    EXPECT_EQ(frames, 0);
}

}  // namespace
