#include "game/gamewide/frame_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "lib/jolib/util/time/frame_timer.h"
#include "platform/os/os.h"

namespace {

constexpr int FRAME_COUNT = 500;

// What the main thread builds and the render thread draws. Plain memory on
// purpose: ThreadSanitizer reports any overlap of building and drawing.
struct frame_data {
    int number;
    int payload[16];
};

struct fake_render {
    frame_data frame{};
    std::vector<int> drawn = std::vector<int>(FRAME_COUNT + 1, 0);
    std::atomic<bool> drawing{false};
    std::atomic<bool> stop{false};
    int bad_payload = 0;
};

void render_thread(void* arg)
{
    fake_render& r = *static_cast<fake_render*>(arg);
    while (!r.stop.load()) {
        if (!frame_render_wait_ready(20)) {
            continue;
        }
        frame_render_taken();
        r.drawing.store(true);
        const int number = r.frame.number;
        for (const int value : r.frame.payload) {
            if (value != number) {
                ++r.bad_payload;
            }
        }
        if (number >= 0 && number <= FRAME_COUNT) {
            ++r.drawn[number];
        }
        os_yield();
        r.drawing.store(false);
        frame_render_done();
    }
}

TEST(frame_handover, every_frame_is_taken_once_and_never_built_while_drawn)
{
    fake_render r;
    // Nothing was taken yet: neither wait may block.
    render_wait_idle(false);
    render_wait_idle(true);
    render_wait_idle(false);

    os_thread* thread = os_thread_create(render_thread, &r, 0, "render_thread");
    ASSERT_NE(thread, nullptr);
    frame_render_thread_set_running(true);
    EXPECT_FALSE(frame_building());

    int not_idle = 0;
    int not_taken = 0;
    for (int f = 1; f <= FRAME_COUNT; ++f) {
        render_wait_idle(false);
        if (r.drawing.load()) {
            ++not_idle;
        }
        frame_building_begin();
        EXPECT_TRUE(frame_building());
        frame_timer_update(false, 0.0f, 0.0f, 16);
        r.frame.number = f;
        for (int& value : r.frame.payload) {
            value = f;
        }
        frame_signal_ready();
        frame_wait_taken();
        if (!frame_clear_taken()) {
            ++not_taken;
        }
        if (f % 2 == 0) {
            // A second writer outside the frame (a screen, the state stack).
            render_wait_idle(false);
            EXPECT_TRUE(frame_done_flag() == false);
        }
    }
    render_wait_idle(false);
    // No new frame since the last wait: returns at once.
    render_wait_idle(false);

    r.stop.store(true);
    ASSERT_TRUE(os_thread_join(thread));
    frame_render_thread_set_running(false);
    EXPECT_TRUE(frame_building());

    EXPECT_EQ(not_idle, 0);
    EXPECT_EQ(not_taken, 0);
    EXPECT_EQ(r.bad_payload, 0);
    for (int f = 1; f <= FRAME_COUNT; ++f) {
        ASSERT_EQ(r.drawn[f], 1) << "frame " << f;
    }
    EXPECT_FALSE(frame_clear_taken());
}

TEST(frame_handover, world_flags)
{
    EXPECT_TRUE(frame_world_enabled());
    frame_world_disable();
    EXPECT_FALSE(frame_world_enabled());
    frame_world_enable();
    EXPECT_TRUE(frame_world_enabled());
    frame_world_rendered_set(true);
    EXPECT_TRUE(frame_world_rendered());
    frame_world_rendered_set(false);
    EXPECT_FALSE(frame_world_rendered());
}

}  // namespace
