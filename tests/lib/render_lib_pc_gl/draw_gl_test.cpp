// Immediate drawing on the OpenGL backend over Mesa: shapes drawn into the
// back buffer through rl_draw and the primitive renderer, checked by reading
// the back buffer back against coverage computed here. Without a headless
// GL context the test is skipped (and fails under CI).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc_gl/rl_gl_fixture.h"
#include "platform/gpu/gpu_gl.h"
#include "support/bmp_file.h"
#include "support/memory_image_writer.h"

namespace {

// The whole back buffer, RGBA rows top down.
std::vector<uint8_t> read_back_buffer(rl_generic_renderer* r, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const std::vector<uint8_t> texel =
                rl_gl_read_texel(r->device, r->immediate_context, r->back_buffer, x, y, 4);
            pixels.insert(pixels.end(), texel.begin(), texel.end());
        }
    }
    return pixels;
}

TEST(draw_gl, shapes_cover_the_pixels_their_geometry_gives)
{
    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer
    rl_test_renderer renderer{rl_gl_unstarted()};
    if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
        GTEST_SKIP() << why;
    }
    rl_generic_renderer* const r = rl_generic_renderer_get();
    rl_draw* const draw = rl_draw::instance();
    const uint32_t width = 64;
    const uint32_t height = 32;
    const uint32_t plain = 0;  // no blending, no depth, no culling

    r->begin_frame();
    r->bind_back_buffer();
    const uint8_t black[4] = {0, 0, 0, 255};
    rl_primitive_renderer_clear(black, 0xFFFFFFFFu);
    rl_set_draw_color(draw, 1.0f, 0.0f, 0.0f, 1.0f);
    rl_draw_rect(draw, 2.0f, 2.0f, 12.0f, 10.0f, &plain);
    rl_set_draw_color(draw, 0.0f, 1.0f, 0.0f, 1.0f);
    rl_draw_rect_rotated(draw, 24.0f, 8.0f, 8.0f, 8.0f, 0.7853982f, &plain);
    rl_set_draw_color(draw, 0.0f, 0.0f, 1.0f, 1.0f);
    rl_draw_line_2d(draw, 2.0f, 24.5f, 30.0f, 24.5f, &plain);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    rl_draw_ellipse(draw, 48.0f, 16.0f, 10.0f, 6.0f, white, &plain);
    const std::vector<uint8_t> pixels = read_back_buffer(r, width, height);
    r->end_frame();
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4);

    // Each shape's inside, away from its edges by more than a pixel; the
    // background far from every shape.
    struct region {
        const char* name;
        std::function<bool(float, float)> inside;
        uint8_t rgb[3];
    };
    const region regions[] = {
        {"rectangle", [](float x, float y) { return x > 3 && x < 13 && y > 3 && y < 11; }, {255, 0, 0}},
        {"rotated square",
         [](float x, float y) { return std::fabs(x - 24) + std::fabs(y - 8) < 5.66f - 1.5f; },
         {0, 255, 0}},
        {"line", [](float x, float y) { return x > 3 && x < 29 && y == 24.5f; }, {0, 0, 255}},
        {"ellipse",
         [](float x, float y) {
             const float dx = (x - 48) / 10;
             const float dy = (y - 16) / 6;
             return dx * dx + dy * dy < 0.6f;
         },
         {255, 255, 255}},
    };
    int mismatches = 0;
    int checked = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float cx = float(x) + 0.5f;
            const float cy = float(y) + 0.5f;
            const uint8_t* const p = &pixels[(size_t(y) * width + x) * 4];
            for (const region& reg : regions) {
                if (reg.inside(cx, cy)) {
                    ++checked;
                    const bool same = std::abs(p[0] - reg.rgb[0]) <= 1 && std::abs(p[1] - reg.rgb[1]) <= 1 &&
                                      std::abs(p[2] - reg.rgb[2]) <= 1;
                    mismatches += same ? 0 : 1;
                    EXPECT_TRUE(same) << reg.name << " at " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1])
                                      << " " << int(p[2]);
                }
            }
        }
    }
    EXPECT_GT(checked, 150);
    for (const auto& [x, y] : {std::pair{60u, 2u}, std::pair{2u, 30u}, std::pair{18u, 16u}, std::pair{34u, 28u}}) {
        const uint8_t* const p = &pixels[(size_t(y) * width + x) * 4];
        EXPECT_LE(p[0] + p[1] + p[2], 3) << "background at " << x << ", " << y;
    }
    if (HasFailure()) {
        write_bmp("draw_gl_shapes.bmp", pixels, int(width), int(height));
    }
    rl_gpu_platform_set(nullptr);
}

TEST(draw_gl, a_capture_resamples_a_gradient_bilinearly)
{
    std::unique_ptr<gpu::Platform> egl;  // outlives the renderer
    rl_test_renderer renderer{rl_gl_unstarted()};
    if (const char* why = rl_gl_start(&renderer, &egl, SKYLINE_SHADER_DIR)) {
        GTEST_SKIP() << why;
    }
    rl_generic_renderer* const r = rl_generic_renderer_get();
    const float width = 64.0f;
    const float height = 32.0f;

    // Red grows from the left edge to the right one, green from the top to
    // the bottom (the back buffer stores them sRGB-encoded).
    r->begin_frame();
    r->bind_back_buffer();
    const uint32_t plain = 0;
    rl_primitive_renderer_begin(8, &plain);
    auto* const v = reinterpret_cast<rl_prim_vertex_2d*>(rl_primitive_renderer_reserve(4));
    ASSERT_NE(v, nullptr);
    const float corners[4][2] = {{width, 0.0f}, {width, height}, {0.0f, 0.0f}, {0.0f, height}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t red = corners[i][0] > 0.0f ? 255 : 0;
        const uint8_t green = corners[i][1] > 0.0f ? 255 : 0;
        v[i] = {corners[i][0], corners[i][1], 0.0f, 0.0f, 0.0f, 0.0f, {0, green, red, 255}};
    }
    rl_primitive_renderer_end();
    const std::vector<uint8_t> source = read_back_buffer(r, uint32_t(width), uint32_t(height));
    ASSERT_EQ(source.size(), size_t(width * height) * 4);
    const auto texel = [&](int32_t x, int32_t y, int32_t channel) {
        return float(source[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(channel)]);
    };
    ASSERT_LT(texel(0, 0, 0) + 100.0f, texel(63, 0, 0)) << "a gradient to resample";
    ASSERT_LT(texel(0, 0, 1) + 100.0f, texel(0, 31, 1));

    struct capture {
        const char* what;
        rl_capture_rect rect;
        bool clipped;
        float scale;
    };
    // Scales below and above 1; the clipped one starts at (8, 4).
    const capture captures[] = {
        {"whole, 0.75", {0, 0, 64, 32}, false, 0.75f},
        {"whole, 1.5", {0, 0, 64, 32}, false, 1.5f},
        {"clipped, 0.6", {8, 4, 56, 28}, true, 0.6f},
    };
    for (const capture& c : captures) {
        memory_image_writer writer;
        ASSERT_TRUE(r->capture_back_buffer(&writer, c.clipped ? &c.rect : nullptr, c.scale)) << c.what;
        const int32_t w = c.rect.right - c.rect.left;
        const int32_t h = c.rect.bottom - c.rect.top;
        ASSERT_EQ(writer.width, int32_t(float(w) * c.scale)) << c.what;
        ASSERT_EQ(writer.height, int32_t(float(h) * c.scale)) << c.what;
        int mismatches = 0;
        for (int32_t y = 0; y < writer.height; ++y) {
            // Output row y reads source rows s and s + 1 (kept inside the
            // clipped area) of s = y (h / output h); columns likewise.
            const float sy = float(y) * float(h) / float(writer.height);
            const int32_t y0 = std::min(int32_t(sy), h - 1);
            const int32_t y1 = std::min(y0 + 1, h - 1);
            for (int32_t x = 0; x < writer.width; ++x) {
                const float sx = float(x) * float(w) / float(writer.width);
                const int32_t x0 = std::min(int32_t(sx), w - 1);
                const int32_t x1 = std::min(x0 + 1, w - 1);
                const uint8_t* const p = &writer.pixels[(size_t(y) * size_t(writer.width) + size_t(x)) * 3];
                for (int32_t channel = 0; channel < 3; ++channel) {
                    const auto at = [&](int32_t cx, int32_t cy) {
                        return texel(c.rect.left + cx, c.rect.top + cy, channel);
                    };
                    const float tx = sx - std::floor(sx);
                    const float ty = sy - std::floor(sy);
                    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
                    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
                    const float expected = top + (bottom - top) * ty;
                    if (std::fabs(float(p[channel]) - expected) > 1.0f && ++mismatches <= 8) {
                        ADD_FAILURE() << c.what << " at " << x << ", " << y << " channel " << channel << ": "
                                      << int(p[channel]) << ", expected " << expected;
                    }
                }
            }
        }
        if (mismatches > 0) {
            std::vector<uint8_t> rgba;
            for (size_t i = 0; i < writer.pixels.size(); i += 3) {
                rgba.insert(rgba.end(), {writer.pixels[i], writer.pixels[i + 1], writer.pixels[i + 2], 255});
            }
            write_bmp(std::string("draw_gl_capture_") + std::to_string(&c - captures) + ".bmp", rgba, writer.width,
                      writer.height);
        }
    }
    r->end_frame();
    rl_gpu_platform_set(nullptr);
}

}  // namespace
