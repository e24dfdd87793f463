#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content_write/shader_write.h"
#include "lib/jolib/util/time/os_timer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_capture_sinks.h"
#include "lib/render_lib_pc/rl_compositor.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_test_programs.h"

namespace {

// What a sink was handed.
class capture_test_sink : public rl_capture_sink {
public:
    capture_test_sink(int32_t width, int32_t height, uint64_t time_base, int32_t format)
        : m_description{width, height, time_base, format}
    {
    }
    rl_capture_description describe() override { return m_description; }
    void deliver_frame(uint64_t stamp, int32_t plane_count, const rl_capture_plane* planes) override
    {
        stamps.push_back(stamp);
        plane_counts.push_back(plane_count);
        for (int32_t p = 0; p < plane_count; ++p) {
            sizes.push_back(planes[p].size);
        }
    }
    uint8_t finish(uint32_t frame_count) override
    {
        finished_with = int64_t(frame_count);
        return 1;
    }

    std::vector<uint64_t> stamps;
    std::vector<int32_t> plane_counts;
    std::vector<uint32_t> sizes;
    int64_t finished_with = -1;

private:
    rl_capture_description m_description;
};

// A clock the test moves.
uint64_t g_capture_test_ticks = 0;
uint64_t g_capture_test_frequency = 3000;
const os_timer_source k_capture_test_timer = {[](void*) { return g_capture_test_ticks; },
                                              [](void*) { return g_capture_test_frequency; }, nullptr};

class capture_sinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two techniques a sink needs, with any programs.
        for (const char* name : {"rl_simple_texture", "rl_yuv_convert"}) {
            shader_write_file file;
            file.vertex_programs = {shader_glsl_blob(1, k_test_vertex_position)};
            file.pixel_programs = {shader_glsl_blob(2, k_test_pixel)};
            file.passes_by_kind[0] = {{0, -1, 0, ""}};
            file.constants = {{"component_mask", 0, 1, 4}};
            const std::vector<uint8_t> bytes = shader_write(file);
            ASSERT_NE(rl_shader_library_file_load(name, bytes.data(), bytes.size()), nullptr) << name;
        }
        rl_shader_library::instance()->init();
        g_capture_test_ticks = 0;
        g_capture_test_frequency = 3000;
        rl_capture_sinks_set_timer(&k_capture_test_timer);
    }
    void TearDown() override
    {
        rl_capture_sinks_clear();
        rl_capture_sinks_set_timer(nullptr);
    }
    void frame(uint64_t ticks)
    {
        g_capture_test_ticks = ticks;
        rl_capture_sinks_process();
    }

    rl_test_renderer renderer;
};

TEST_F(capture_sinks, odd_sized_yuv_sinks_are_refused_and_rgba_ones_taken)
{
    capture_test_sink yuv(1281, 720, 1000, RL_CAPTURE_YUV);
    capture_test_sink rgba(1281, 720, 1000, RL_CAPTURE_RGBA);
    EXPECT_FALSE(rl_capture_sink_add(&yuv));
    EXPECT_TRUE(rl_capture_sink_add(&rgba));
    EXPECT_EQ(rl_capture_sinks_count(), 1);
    capture_test_sink even(640, 360, 1000, RL_CAPTURE_YUV);
    EXPECT_TRUE(rl_capture_sink_add(&even));
    EXPECT_EQ(rl_capture_sinks_count(), 2);
}

TEST_F(capture_sinks, frames_come_through_the_ring_in_order_with_their_stamps)
{
    // Time base 1000 over a 3000 Hz timer: a third of a tick per tick.
    capture_test_sink sink(1280, 720, 1000, RL_CAPTURE_RGBA);
    ASSERT_TRUE(rl_capture_sink_add(&sink));
    const int32_t scaled = rl_compositor_scaled_copies();
    for (uint64_t i = 0; i < 6; ++i) {
        frame(30000 + 3000 * i);
        renderer.platform.signal_fences();
    }
    // Each frame is read once its copy is done: at the next step.
    EXPECT_EQ(sink.stamps, (std::vector<uint64_t>{0, 1000, 2000, 3000, 4000}));
    EXPECT_EQ(sink.sizes.size(), 5u);
    EXPECT_GE(sink.sizes[0], 1280u * 4 * 720);
    EXPECT_EQ(rl_compositor_scaled_copies(), scaled) << "a sink of the window's size is not scaled";
}

TEST_F(capture_sinks, the_fifth_frame_in_flight_forces_a_waiting_read_of_the_oldest)
{
    capture_test_sink sink(640, 360, 3000, RL_CAPTURE_YUV);
    ASSERT_TRUE(rl_capture_sink_add(&sink));
    const int32_t scaled = rl_compositor_scaled_copies();
    for (uint64_t i = 0; i < 4; ++i) {
        frame(i * 10);
    }
    EXPECT_TRUE(sink.stamps.empty()) << "no copy is ready: nothing is waited for";
    frame(40);
    ASSERT_EQ(sink.stamps.size(), 1u);
    EXPECT_EQ(sink.stamps[0], 0u);
    // Three planes, U and V at half size.
    EXPECT_EQ(sink.plane_counts[0], 3);
    ASSERT_EQ(sink.sizes.size(), 3u);
    EXPECT_GE(sink.sizes[0], 640u * 360);
    EXPECT_GE(sink.sizes[1], 320u * 180);
    EXPECT_LT(sink.sizes[1], 640u * 360);
    EXPECT_EQ(rl_compositor_scaled_copies(), scaled + 5) << "a smaller sink is scaled every frame";
}

TEST_F(capture_sinks, after_removal_the_frames_in_flight_come_before_finish)
{
    capture_test_sink sink(1280, 720, 3000, RL_CAPTURE_RGBA);
    ASSERT_TRUE(rl_capture_sink_add(&sink));
    frame(0);
    frame(3);
    frame(6);
    rl_capture_sink_remove(&sink);
    frame(9);
    EXPECT_TRUE(sink.stamps.empty());
    EXPECT_EQ(sink.finished_with, -1);
    EXPECT_EQ(rl_capture_sinks_count(), 1);
    renderer.platform.signal_fences();
    frame(12);
    EXPECT_EQ(sink.stamps, (std::vector<uint64_t>{0, 3, 6}));
    EXPECT_EQ(sink.finished_with, 3);
    EXPECT_EQ(rl_capture_sinks_count(), 0);
}

TEST_F(capture_sinks, long_captures_with_odd_time_bases_keep_exact_stamps)
{
    g_capture_test_frequency = 10'000'000;
    capture_test_sink sink(1280, 720, 90'000, RL_CAPTURE_RGBA);  // 9 / 1000 after the gcd
    ASSERT_TRUE(rl_capture_sink_add(&sink));
    frame(5);
    const uint64_t later = 5 + (uint64_t{1} << 60);
    frame(later);
    rl_capture_sink_remove(&sink);
    renderer.platform.signal_fences();
    frame(later + 1);
    ASSERT_EQ(sink.stamps.size(), 2u);
    const unsigned __int128 expected = static_cast<unsigned __int128>(uint64_t{1} << 60) * 9 / 1000;
    EXPECT_EQ(sink.stamps[1], static_cast<uint64_t>(expected));
}

}  // namespace
