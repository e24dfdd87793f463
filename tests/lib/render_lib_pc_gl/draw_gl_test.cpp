// Immediate drawing on the OpenGL backend over Mesa: shapes drawn into the
// back buffer through rl_draw and the primitive renderer, checked by reading
// the back buffer back against coverage computed here. Without a headless
// GL context the test is skipped (and fails under CI).
#include <gtest/gtest.h>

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

}  // namespace
