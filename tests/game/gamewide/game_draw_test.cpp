// The draw API on the null device: colour conversions, batches, bitmap quad
// corners and the console callbacks, read back from the draws handed to the
// primitive renderer; and the dynamic buffers' cursors, also with job
// threads allocating while the render thread resets them.
#include "game/gamewide/game_draw.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "content_write/vf3_write.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_test_primitive_spy.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "support/content_dir.h"

namespace {

class game_draw_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        block.resize(1 << 20);
        pool.init(block.data(), block.size(), "game draw test", 16, 0);
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, &pool, 64, nullptr));
        // A 16 x 8 bitmap: the glyph texture of a font of two 8 x 8 cells.
        std::string text = "font wide\ntexture wide.tga\ncell 8 8\ncolumns 2\n";
        for (char c : {'A', 'B'}) {
            text += std::string("glyph '") + c + "'\n";
            for (int row = 0; row < 8; ++row) {
                text += "########\n";
            }
        }
        vf3_source source;
        vf3_built built;
        std::string error;
        ASSERT_TRUE(vf3_parse_source(text, &source, &error)) << error;
        ASSERT_TRUE(vf3_build(source, &built, &error)) << error;
        write_file(built.font_file, built.font);
        write_file(built.texture_cpu_file, built.texture.cpu);
        write_file(built.texture_gpu_file, built.texture.gpu);
        font_id = font_register("wide", &pool, -1);
        ASSERT_GE(font_id, 0);
        bitmap = font_get(font_id)->bitmap_handle;
        spy = spy_primitive_renderer::install();
        ASSERT_NE(spy, nullptr);
    }
    void TearDown() override
    {
        font_unload_all();
        bmpman_shutdown();
        content_dir_test::TearDown();
    }

    rl_test_renderer renderer;
    std::vector<uint8_t> block;
    mempool pool{"game draw test"};
    int32_t font_id = -1;
    int32_t bitmap = -1;
    spy_primitive_renderer* spy = nullptr;
};

TEST_F(game_draw_test, colours_convert_bytes_to_floats_and_back)
{
    draw_set_color_components(255, 0, 0, 128);
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    draw_get_color(&r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 0.0f);
    EXPECT_NEAR(a, 0.502f, 0.0005f);
    EXPECT_EQ(draw_get_color_packed(), 0x80FF0000u);

    draw_set_color_float(0.5f, 0.25f, 0.999f, 1.0f);
    draw_set_alpha(7);
    int32_t ri = 0;
    int32_t gi = 0;
    int32_t bi = 0;
    int32_t ai = 0;
    draw_get_color_bytes(&ri, &gi, &bi, &ai);
    EXPECT_EQ(ri, 127);
    EXPECT_EQ(gi, 63);
    EXPECT_EQ(bi, 254);
    EXPECT_EQ(ai, 7);
}

TEST_F(game_draw_test, triangle_reservations_round_down_to_whole_triangles)
{
    draw_begin_triangles(0);
    EXPECT_EQ(draw_reserve_triangles(2), nullptr);
    EXPECT_EQ(draw_reserve_triangles(0), nullptr);
    ASSERT_NE(draw_reserve_triangles(7), nullptr);
    draw_end_batch();
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_EQ(spy->draws[0].primitives, 2);
}

TEST_F(game_draw_test, bitmap_quads_keep_their_size_at_every_angle_and_flip_their_texels)
{
    struct row {
        float angle;
        bool flip_h;
        bool flip_v;
        float corners[4][2];  // offsets from the centre
        float uvs[4][2];
    };
    const float half_pi = 1.5707964f;
    // A 100 x 50 quad of the texel rectangle (4, 2) 8 x 4 of a 16 x 8 bitmap.
    const row rows[] = {
        {0.0f,
         false,
         false,
         {{50, -25}, {50, 25}, {-50, -25}, {-50, 25}},
         {{0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.25f}, {0.25f, 0.75f}}},
        {half_pi,
         true,
         true,
         {{25, 50}, {-25, 50}, {25, -50}, {-25, -50}},
         {{0.25f, 0.75f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {0.75f, 0.25f}}},
    };
    draw_set_color_components(10, 20, 30, 40);
    for (const row& r : rows) {
        spy->draws.clear();
        draw_bitmap_quad(bitmap, 200.0f, 100.0f, 100.0f, 50.0f, 4.0f, 2.0f, 8.0f, 4.0f, r.flip_h, r.flip_v, r.angle, 0);
        ASSERT_EQ(spy->draws.size(), 1u);
        EXPECT_EQ(spy->draws[0].type, 9);
        const std::vector<rl_prim_vertex_2d> v = spy->vertices_2d(0);
        ASSERT_EQ(v.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, 200.0f + r.corners[i][0], 1e-3f) << r.angle << " " << i;
            EXPECT_NEAR(v[i].y, 100.0f + r.corners[i][1], 1e-3f) << r.angle << " " << i;
            EXPECT_FLOAT_EQ(v[i].u, r.uvs[i][0]) << r.angle << " " << i;
            EXPECT_FLOAT_EQ(v[i].v, r.uvs[i][1]) << r.angle << " " << i;
            EXPECT_EQ(std::vector<uint8_t>(v[i].color, v[i].color + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
        }
    }
}

TEST_F(game_draw_test, text_is_centred_only_at_the_marker)
{
    draw_set_color_components(255, 255, 255, 255);
    const auto left_of = [](const std::vector<rl_prim_vertex_2d>& v) {
        float left = v.empty() ? -1.0f : v[0].x;
        for (const rl_prim_vertex_2d& p : v) {
            left = std::fmin(left, p.x);
        }
        return left;
    };
    draw_string(DRAW_CENTRED_X - 1, 10, "AB", font_id, 0);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_FLOAT_EQ(left_of(spy->vertices_2d(0)), float(DRAW_CENTRED_X - 1));
    spy->draws.clear();
    draw_string(DRAW_CENTRED_X, 10, "AB", font_id, 0);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_FLOAT_EQ(left_of(spy->vertices_2d(0)), (1280.0f - 16.0f) / 2.0f);
}

TEST_F(game_draw_test, console_callbacks_draw_nothing_at_alpha_0_but_always_measure)
{
    const uint8_t clear[4] = {255, 255, 255, 0};
    const uint8_t red[4] = {255, 0, 0, 255};
    int32_t w = -1;
    int32_t h = -1;
    console_draw_rect_callback(0, 0, 10, 10, clear);
    console_draw_text_callback("AB", 0, 0, font_id, &w, &h, clear);
    EXPECT_TRUE(spy->draws.empty());
    EXPECT_EQ(w, 16);
    EXPECT_GT(h, 0);
    console_draw_rect_callback(0, 0, 10, 10, red);
    console_draw_text_callback("AB", 0, 0, font_id, &w, &h, red);
    ASSERT_EQ(spy->draws.size(), 2u);
    EXPECT_EQ(spy->vertices_2d(0)[0].color[2], 255);
}

TEST(game_dynamic_buffers_test, an_allocation_past_the_limit_fails_for_the_rest_of_the_frame)
{
    game_dynamic_buffers_reset();
    uint32_t offset = 0;
    ASSERT_NE(game_vertex_alloc(524000, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(game_vertex_alloc(1000, &offset), nullptr);
    EXPECT_EQ(game_vertex_alloc(8, &offset), nullptr);  // would fit, but the cursor stays advanced
    // Many failures cannot wrap the cursor back into range.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(game_vertex_alloc(0xFFFFFFF0u, &offset), nullptr);
    }
    game_dynamic_buffers_reset();
    EXPECT_NE(game_vertex_alloc(8, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(game_index_alloc(GAME_DYNAMIC_INDICES + 1, &offset), nullptr);
    game_dynamic_buffers_reset();
}

TEST(game_dynamic_buffers_test, job_threads_allocate_while_the_render_thread_resets)
{
    game_dynamic_buffers_reset();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> failures{0};
    std::vector<std::thread> jobs;
    for (int t = 0; t < 3; ++t) {
        jobs.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                uint32_t offset = 0;
                // Only the cursors: ranges handed out before and after a
                // reset overlap, as they do when a frame ends.
                if (game_vertex_alloc(64, &offset) != nullptr) {
                    EXPECT_LE(offset + 64u, GAME_DYNAMIC_VERTEX_BYTES);
                } else {
                    failures.fetch_add(1);
                }
                if (game_index_alloc(3, &offset) != nullptr) {
                    EXPECT_LE(offset + 3u, GAME_DYNAMIC_INDICES);
                }
            }
        });
    }
    std::thread render([&] {
        while (!stop.load()) {
            game_dynamic_buffers_reset();
            std::this_thread::yield();
        }
    });
    for (std::thread& j : jobs) {
        j.join();
    }
    stop.store(true);
    render.join();
    EXPECT_LE(game_vertex_used(), uint64_t(3) * 20000 * 64);
    game_dynamic_buffers_reset();
}

}  // namespace
