#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lib/render_lib_pc/rl_capture_sinks.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "rl_gl_fixture.h"

namespace {

// Keeps a copy of every plane handed over.
class capture_gl_sink : public rl_capture_sink {
public:
    capture_gl_sink(int32_t width, int32_t height, int32_t format) : m_description{width, height, 1000, format} {}
    rl_capture_description describe() override { return m_description; }
    void deliver_frame(uint64_t, int32_t plane_count, const rl_capture_plane* planes) override
    {
        frames.emplace_back();
        for (int32_t p = 0; p < plane_count; ++p) {
            frames.back().push_back({planes[p].data, planes[p].data + planes[p].size});
            pitches.push_back(planes[p].pitch);
        }
    }
    uint8_t finish(uint32_t) override
    {
        finished = true;
        return 1;
    }

    std::vector<std::vector<std::vector<uint8_t>>> frames;
    std::vector<uint32_t> pitches;
    bool finished = false;

private:
    rl_capture_description m_description;
};

class capture_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
            GTEST_SKIP() << why;
        }
        r = rl_generic_renderer_get();
    }
    void TearDown() override { rl_capture_sinks_clear(); }

    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer below
    rl_test_renderer renderer{rl_gl_unstarted()};
    rl_generic_renderer* r = nullptr;
};

int capture_gl_plane_value(const uint8_t* rgb, int component)
{
    const float c[3] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
    const float yuv[3] = {0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2],
                          -0.168736f * c[0] - 0.331264f * c[1] + 0.5f * c[2] + 0.5f,
                          0.5f * c[0] - 0.418688f * c[1] - 0.081312f * c[2] + 0.5f};
    return int(std::lround(yuv[component] * 255.0f));
}

TEST_F(capture_gl, rgba_and_yuv_sinks_receive_the_frame_drawn)
{
    rl_generic_window_context* const window = r->main_window_context;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->back_buffer_view, nullptr);
    capture_gl_sink rgba(window->width, window->height, RL_CAPTURE_RGBA);
    capture_gl_sink yuv(window->width, window->height, RL_CAPTURE_YUV);
    ASSERT_TRUE(rl_capture_sink_add(&rgba));
    ASSERT_TRUE(rl_capture_sink_add(&yuv));
    const float color[4] = {0.8f, 0.4f, 0.2f, 1.0f};
    r->immediate_context->ClearRenderTargetView(window->back_buffer_view, color);
    const std::vector<uint8_t> drawn = rl_gl_read_texel(r->device, r->immediate_context, window->back_buffer, 3, 2, 4);
    ASSERT_EQ(drawn.size(), 4u);
    rl_capture_sinks_process();
    rl_capture_sink_remove(&rgba);
    rl_capture_sink_remove(&yuv);
    for (int i = 0; i < 200 && !(rgba.finished && yuv.finished); ++i) {
        r->immediate_context->Flush();
        rl_capture_sinks_process();
    }
    ASSERT_TRUE(rgba.finished);
    ASSERT_TRUE(yuv.finished);
    ASSERT_EQ(rgba.frames.size(), 1u);
    ASSERT_EQ(yuv.frames.size(), 1u);
    const std::vector<uint8_t>& plane = rgba.frames[0][0];
    const uint32_t pitch = rgba.pitches[0];
    for (int32_t y = 0; y < window->height; ++y) {
        for (int32_t x = 0; x < window->width; ++x) {
            const uint8_t* const p = &plane[size_t(y) * pitch + size_t(x) * 4];
            ASSERT_EQ(0, std::memcmp(p, drawn.data(), 3)) << x << ", " << y;
        }
    }
    const int32_t sizes[3][2] = {{window->width, window->height},
                                 {window->width / 2, window->height / 2},
                                 {window->width / 2, window->height / 2}};
    for (int c = 0; c < 3; ++c) {
        const std::vector<uint8_t>& bytes = yuv.frames[0][size_t(c)];
        const uint32_t plane_pitch = yuv.pitches[size_t(c)];
        ASSERT_GE(bytes.size(), size_t(plane_pitch) * size_t(sizes[c][1])) << c;
        const int expected = capture_gl_plane_value(drawn.data(), c);
        for (int32_t y = 0; y < sizes[c][1]; ++y) {
            for (int32_t x = 0; x < sizes[c][0]; ++x) {
                ASSERT_LE(std::abs(int(bytes[size_t(y) * plane_pitch + size_t(x)]) - expected), 1)
                    << "plane " << c << " at " << x << ", " << y << " got "
                    << int(bytes[size_t(y) * plane_pitch + size_t(x)]);
            }
        }
    }
}

}  // namespace
