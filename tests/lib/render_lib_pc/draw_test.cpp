// Immediate drawing on the null device: the vertices each shape hands the
// primitive renderer, read back from the draws it makes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "content_write/vf3_write.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_primitive_spy.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "support/content_dir.h"

namespace {

// Glyphs 'A' to '[' in 2 x 2 cells, 'A' followed by 'B' kerned by -1, the
// text origin at (3, 2).
std::string kerned_font_source()
{
    std::string text = "font kerned\ntexture kerned.tga\ncell 2 2\ncolumns 8\norigin 3 2\nline_height 5\n";
    text += "kern 'A' 'B' -1\n";
    for (char c = 'A'; c <= '['; ++c) {
        text += std::string("glyph '") + c + "' advance 3\n##\n##\n";
    }
    return text;
}

class draw_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        block.resize(1 << 20);
        pool.init(block.data(), block.size(), "draw test", 16, 0);
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, &pool, 64, nullptr));
        vf3_source source;
        vf3_built built;
        std::string error;
        ASSERT_TRUE(vf3_parse_source(kerned_font_source(), &source, &error)) << error;
        ASSERT_TRUE(vf3_build(source, &built, &error)) << error;
        write_file(built.font_file, built.font);
        write_file(built.texture_cpu_file, built.texture.cpu);
        write_file(built.texture_gpu_file, built.texture.gpu);
        font_id = font_register("kerned", &pool, -1);
        ASSERT_GE(font_id, 0);
        texture = font_get(font_id)->bitmap_handle;
        spy = spy_primitive_renderer::install();
        ASSERT_NE(spy, nullptr);
        draw = rl_draw::instance();
        m = rl_get_state_manager();
        rl_set_draw_color(draw, 1.0f, 0.5f, 0.25f, 1.0f);
    }
    void TearDown() override
    {
        font_unload_all();
        bmpman_shutdown();
        content_dir_test::TearDown();
    }

    rl_test_renderer renderer;
    std::vector<uint8_t> block;
    mempool pool{"draw test"};
    int32_t font_id = -1;
    int32_t texture = -1;
    spy_primitive_renderer* spy = nullptr;
    rl_draw* draw = nullptr;
    rl_state_manager* m = nullptr;
    const uint32_t word = 0;
};

TEST_F(draw_test, quads_take_their_type_from_the_texture_source_and_the_colour_as_bgra)
{
    struct row {
        const char* source;
        int32_t quad_type;
        int32_t line_type;
    };
    const row rows[] = {{"none", 8, 6}, {"texture", 9, 7}, {"material", 13, 6}, {"video planes", 12, 6}};
    for (const row& r : rows) {
        rl_set_texture(draw, -1);
        rl_state_manager_set_material_id(m, 0xFFFF);
        rl_set_video_planes(draw, -1, -1, -1);
        const std::string source = r.source;
        if (source == "texture") {
            rl_set_texture(draw, texture);
        } else if (source == "material") {
            rl_state_manager_set_material_id(m, 3);
        } else if (source == "video planes") {
            rl_set_video_planes(draw, texture, texture, texture);
        }
        spy->draws.clear();
        rl_draw_rect(draw, 10.0f, 20.0f, 30.0f, 40.0f, &word);
        rl_draw_line_3d(draw, {0, 0, 0}, {1, 2, 3}, &word);
        ASSERT_EQ(spy->draws.size(), 2u) << r.source;
        EXPECT_EQ(spy->draws[0].type, r.quad_type) << r.source;
        EXPECT_EQ(spy->draws[1].type, r.line_type) << r.source;
    }
    const std::vector<rl_prim_vertex_2d> quad = spy->vertices_2d(0);
    ASSERT_EQ(quad.size(), 4u);
    const float expected[4][4] = {{40, 20, 1, 0}, {40, 60, 1, 1}, {10, 20, 0, 0}, {10, 60, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad[i].x, expected[i][0]);
        EXPECT_EQ(quad[i].y, expected[i][1]);
        EXPECT_EQ(quad[i].u, expected[i][2]);
        EXPECT_EQ(quad[i].v, expected[i][3]);
        EXPECT_EQ(quad[i].z, 0.0f);
        EXPECT_EQ(quad[i].w, 0.0f);
        EXPECT_EQ(std::vector<uint8_t>(quad[i].color, quad[i].color + 4), (std::vector<uint8_t>{63, 127, 255, 255}));
    }
}

TEST_F(draw_test, ellipses_use_5_to_128_triangles)
{
    struct row {
        float radius;
        int32_t triangles;
    };
    for (const row& r : {row{1.0f, 5}, row{1.5f, 5}, row{10.0f, 31}, row{100.0f, 128}}) {
        spy->draws.clear();
        rl_draw_ellipse(draw, 50.0f, 60.0f, r.radius, r.radius * 0.5f, nullptr, &word);
        int32_t triangles = 0;
        for (const auto& d : spy->draws) {
            EXPECT_EQ(d.type, 15);
            triangles += d.primitives;
        }
        EXPECT_EQ(triangles, r.triangles) << r.radius;
        const std::vector<rl_prim_vertex_2d> v = spy->vertices_2d(0);
        EXPECT_FLOAT_EQ(v[0].x, 50.0f);
        EXPECT_FLOAT_EQ(v[0].y, 60.0f + r.radius * 0.5f);
        EXPECT_EQ(v[2].x, 50.0f);
        EXPECT_EQ(v[2].y, 60.0f);
    }
}

TEST_F(draw_test, rotated_rectangles_turn_about_their_centre)
{
    rl_draw_rect_rotated(draw, 100.0f, 50.0f, 20.0f, 10.0f, 1.5707964f, &word);
    const std::vector<rl_prim_vertex_2d> v = spy->vertices_2d(0);
    ASSERT_EQ(v.size(), 4u);
    // (hw, -hh) turned a quarter: (hh, hw).
    const float expected[4][2] = {{105, 60}, {95, 60}, {105, 40}, {95, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-4) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-4) << i;
    }
}

TEST_F(draw_test, bitmaps_map_their_texel_rectangle_and_flip_it)
{
    uint16_t w = 0;
    uint16_t h = 0;
    ASSERT_TRUE(bmpman_get_size(texture, &w, &h));
    const float left = 2.0f / w;
    const float right = 6.0f / w;
    const float top = 1.0f / h;
    const float bottom = 3.0f / h;
    struct row {
        bool flip_x, flip_y;
        float u0, v0;  // at (right, top)
    };
    for (const row& r : {row{false, false, right, top}, row{true, true, left, bottom}, row{true, false, left, top}}) {
        spy->draws.clear();
        rl_draw_bitmap(draw, texture, 0.0f, 0.0f, 8.0f, 8.0f, 2.0f, 1.0f, 4.0f, 2.0f, r.flip_x, r.flip_y, &word);
        ASSERT_EQ(spy->draws.size(), 1u);
        EXPECT_EQ(spy->draws[0].type, 9);
        const std::vector<rl_prim_vertex_2d> v = spy->vertices_2d(0);
        EXPECT_FLOAT_EQ(v[0].u, r.u0);
        EXPECT_FLOAT_EQ(v[0].v, r.v0);
        EXPECT_FLOAT_EQ(v[3].u, r.flip_x ? right : left);
        EXPECT_FLOAT_EQ(v[3].v, r.flip_y ? top : bottom);
    }
    // A handle without a bitmap has no size: nothing is drawn.
    spy->draws.clear();
    rl_draw_bitmap(draw, 60, 0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 0.0f, 4.0f, 4.0f, false, false, &word);
    EXPECT_TRUE(spy->draws.empty());
}

TEST_F(draw_test, text_starts_lines_at_the_origin_and_kerns_glyph_pairs)
{
    const font* const f = font_get(font_id);
    rl_draw_text(draw, 10.0f, 20.0f, "AB\nA", false, font_id, &word);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_EQ(spy->draws[0].type, 9);
    const std::vector<rl_prim_vertex_2d> v = spy->vertices_2d(0);
    // Three quads joined in one strip: 4 + 2 + 4 + 2 + 4.
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[2].x, 13.0f) << "the first line starts at x plus the font's offset";
    EXPECT_EQ(v[2].y, 22.0f);
    EXPECT_EQ(v[8].x, 13.0f + 2.0f) << "A's advance of 3 kerned by -1 before B";
    EXPECT_EQ(v[14].x, 10.0f) << "the second line starts at x";
    EXPECT_EQ(v[14].y, 22.0f + 5.0f);
    // The glyph's texels: half a texel in from the left and top.
    const int32_t glyph = 'B' - f->first_code;
    uint16_t w = 0;
    uint16_t h = 0;
    ASSERT_TRUE(bmpman_get_size(texture, &w, &h));
    EXPECT_FLOAT_EQ(v[8].u, (float(f->x_positions[glyph]) + 0.5f) / w);
    EXPECT_FLOAT_EQ(v[6].u, (float(f->x_positions[glyph]) + 2.0f) / w);
    EXPECT_FLOAT_EQ(v[8].v, (float(f->y_positions[glyph]) + 0.5f) / h);
}

TEST_F(draw_test, wide_text_maps_the_reserved_code_points)
{
    rl_draw_text_wide(draw, 0.0f, 0.0f, u"\xFDD1", 2.0f, false, font_id, &word);
    rl_draw_text_scaled(draw, 0.0f, 0.0f, "[", 2.0f, false, font_id, &word);
    ASSERT_EQ(spy->draws.size(), 2u);
    EXPECT_EQ(spy->draws[0], spy->draws[1]);
    // Nothing for a font id without a font or an empty or null string.
    spy->draws.clear();
    rl_draw_text(draw, 0.0f, 0.0f, "A", false, font_id + 5, &word);
    rl_draw_text(draw, 0.0f, 0.0f, "", false, font_id, &word);
    rl_draw_text(draw, 0.0f, 0.0f, nullptr, false, font_id, &word);
    rl_draw_text_wide(draw, 0.0f, 0.0f, nullptr, 1.0f, false, font_id, &word);
    EXPECT_TRUE(spy->draws.empty());
}

TEST_F(draw_test, a_strip_of_no_triangles_reserves_nothing)
{
    rl_draw_begin_quads(draw, &word);
    EXPECT_EQ(rl_draw_reserve_strip(draw, 0), nullptr);
    EXPECT_EQ(rl_draw_reserve_strip(draw, -3), nullptr);
    EXPECT_EQ(rl_primitive_renderer_thread_state()->vertex_count, 0);
    uint8_t* const at = rl_draw_reserve_strip(draw, 2);
    EXPECT_NE(at, nullptr);
    EXPECT_EQ(rl_primitive_renderer_thread_state()->vertex_count, 4);
    rl_draw_end_batch(draw);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_EQ(spy->draws[0].primitives, 2);
}

TEST_F(draw_test, boxes_and_spheres_draw_their_edges_and_surface)
{
    rl_draw_aabb(draw, {0, 0, 0}, {2, 4, 6}, &word);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_EQ(spy->draws[0].type, 6);
    const std::vector<rl_prim_vertex_3d> edges = spy->vertices_3d(0);
    ASSERT_EQ(edges.size(), 24u);
    for (size_t i = 0; i < edges.size(); i += 2) {
        // Each edge runs along one axis for that axis' full extent.
        const float d[3] = {std::fabs(edges[i].x - edges[i + 1].x), std::fabs(edges[i].y - edges[i + 1].y),
                            std::fabs(edges[i].z - edges[i + 1].z)};
        const int moved = (d[0] > 0) + (d[1] > 0) + (d[2] > 0);
        EXPECT_EQ(moved, 1) << i;
        EXPECT_TRUE(d[0] == 2.0f || d[1] == 4.0f || d[2] == 6.0f) << i;
    }

    spy->draws.clear();
    rl_draw_sphere(draw, {1, 2, 3}, 5.0f, &word);
    ASSERT_FALSE(spy->draws.empty());
    for (size_t d = 0; d < spy->draws.size(); ++d) {
        EXPECT_EQ(spy->draws[d].type, 10);
        for (const rl_prim_vertex_3d& v : spy->vertices_3d(d)) {
            const float r = std::sqrt((v.x - 1) * (v.x - 1) + (v.y - 2) * (v.y - 2) + (v.z - 3) * (v.z - 3));
            EXPECT_NEAR(r, 5.0f, 1e-3);
        }
    }
}

}  // namespace
