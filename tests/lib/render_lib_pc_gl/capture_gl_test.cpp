#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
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
    // Captures the frame in the window, removes both sinks and waits until
    // each has received its one frame and finished.
    void capture_one_frame(capture_gl_sink* rgba, capture_gl_sink* yuv)
    {
        rl_capture_sinks_process();
        rl_capture_sink_remove(rgba);
        rl_capture_sink_remove(yuv);
        for (int i = 0; i < 200 && !(rgba->finished && yuv->finished); ++i) {
            r->immediate_context->Flush();
            rl_capture_sinks_process();
        }
        ASSERT_TRUE(rgba->finished);
        ASSERT_TRUE(yuv->finished);
        ASSERT_EQ(rgba->frames.size(), 1u);
        ASSERT_EQ(yuv->frames.size(), 1u);
    }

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
    capture_one_frame(&rgba, &yuv);
    ASSERT_FALSE(HasFatalFailure());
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

TEST_F(capture_gl, sinks_of_another_size_receive_the_frame_scaled)
{
    rl_generic_window_context* const window = r->main_window_context;
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->back_buffer, nullptr);
    // Four quadrants of their own colour, each side even: every 2 x 2 block
    // of the window lies in one quadrant.
    const int32_t w = window->width;
    const int32_t h = window->height;
    ASSERT_EQ(w % 4, 0);
    ASSERT_EQ(h % 4, 0);
    const uint8_t quadrants[4][4] = {{200, 30, 30, 255}, {30, 200, 30, 255}, {30, 30, 200, 255}, {220, 220, 40, 255}};
    const auto quadrant = [&](int32_t x, int32_t y) { return quadrants[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)]; };
    std::vector<uint8_t> image(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            std::memcpy(&image[(size_t(y) * size_t(w) + size_t(x)) * 4], quadrant(x, y), 4);
        }
    }
    r->immediate_context->UpdateSubresource(window->back_buffer, 0, nullptr, image.data(), uint32_t(w) * 4, 0);
    ASSERT_EQ(rl_gl_read_texel(r->device, r->immediate_context, window->back_buffer, uint32_t(w) - 1, 0, 4),
              std::vector<uint8_t>(quadrant(w - 1, 0), quadrant(w - 1, 0) + 4))
        << "the window holds the image";
    capture_gl_sink rgba(w / 2, h / 2, RL_CAPTURE_RGBA);
    capture_gl_sink yuv(w / 2, h / 2, RL_CAPTURE_YUV);
    ASSERT_TRUE(rl_capture_sink_add(&rgba));
    ASSERT_TRUE(rl_capture_sink_add(&yuv));
    capture_one_frame(&rgba, &yuv);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<uint8_t>& plane = rgba.frames[0][0];
    for (int32_t y = 0; y < h / 2; ++y) {
        for (int32_t x = 0; x < w / 2; ++x) {
            const uint8_t* const p = &plane[size_t(y) * rgba.pitches[0] + size_t(x) * 4];
            const uint8_t* const expected = quadrant(2 * x, 2 * y);
            ASSERT_EQ(0, std::memcmp(p, expected, 3))
                << x << ", " << y << " got " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }
    // Y at the sink's size, U and V at half of it, each from its quadrant.
    for (int c = 0; c < 3; ++c) {
        const int32_t factor = c == 0 ? 2 : 4;
        const std::vector<uint8_t>& bytes = yuv.frames[0][size_t(c)];
        for (int32_t y = 0; y < h / factor; ++y) {
            for (int32_t x = 0; x < w / factor; ++x) {
                const int got = bytes[size_t(y) * yuv.pitches[size_t(c)] + size_t(x)];
                ASSERT_LE(std::abs(got - capture_gl_plane_value(quadrant(factor * x, factor * y), c)), 1)
                    << "plane " << c << " at " << x << ", " << y << " got " << got;
            }
        }
    }
}

}  // namespace
