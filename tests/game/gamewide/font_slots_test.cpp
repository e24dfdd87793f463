// The font slots on the null device: the language's font set with its
// aliases, slot look-up, and transformed text read back from the draws it
// hands the primitive renderer.
#include "game/gamewide/font_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content_write/vf3_write.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/named_pools.h"
#include "game/interface/localization/localization.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_test_primitive_spy.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "support/content_dir.h"

namespace {

// Glyphs ' ' to 'Z' in 4 x 6 cells advancing 5, the origin at (1, 2).
std::string font_slots_source(const std::string& name)
{
    std::string text = "font " + name + "\ntexture " + name + ".tga\ncell 4 6\ncolumns 8\norigin 1 2\n";
    for (char c = ' '; c <= 'Z'; ++c) {
        text += std::string("glyph ") + std::to_string(int(c)) + " advance 5\n";
        for (int row = 0; row < 6; ++row) {
            text += c == ' ' ? "....\n" : "####\n";
        }
    }
    return text;
}

class font_slots_test : public content_dir_test {
protected:
    static void SetUpTestSuite()
    {
        s_block = heap_alloc_locked(k_permanent_bytes, 16);
        s_permanent.init(s_block, k_permanent_bytes, "font slots permanent", 16, 0);
        memory_create_game_pools(&s_permanent);
    }
    static void TearDownTestSuite()
    {
        memory_release_game_pools();
        heap_free_locked(s_block);
    }

    void SetUp() override
    {
        content_dir_test::SetUp();
        bitmap_block.resize(1 << 20);
        bitmap_pool.init(bitmap_block.data(), bitmap_block.size(), "font slots bitmaps", 16, 0);
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, &bitmap_pool, 64, nullptr));
        for (const char* name : {"ug-debug", "font_body", "font_header_pc", "jap", "font_sk", "fnt_chinese"}) {
            vf3_source source;
            vf3_built built;
            std::string error;
            ASSERT_TRUE(vf3_parse_source(font_slots_source(name), &source, &error)) << error;
            ASSERT_TRUE(vf3_build(source, &built, &error)) << error;
            write_file(built.font_file, built.font);
            write_file(built.texture_cpu_file, built.texture.cpu);
            write_file(built.texture_gpu_file, built.texture.gpu);
        }
        spy = spy_primitive_renderer::install();
        ASSERT_NE(spy, nullptr);
        localization_set_initialized(true);
        text_transform_cache_clear();
        draw_set_color_components(255, 255, 255, 255);
    }
    void TearDown() override
    {
        localization_set_language("US");  // unloads the fonts and empties the slots
        bmpman_shutdown();
        content_dir_test::TearDown();
    }

    void load(const char* language)
    {
        localization_set_language(language);
        ASSERT_TRUE(font_slots_load());
        spy->draws.clear();
    }

    static constexpr uint64_t k_permanent_bytes = 64ull << 20;
    static inline void* s_block = nullptr;
    static inline mempool s_permanent{"font slots permanent"};
    rl_test_renderer renderer;
    std::vector<uint8_t> bitmap_block;
    mempool bitmap_pool{"font slots bitmaps"};
    spy_primitive_renderer* spy = nullptr;
    const float identity0[3] = {1.0f, 0.0f, 0.0f};
    const float identity1[3] = {0.0f, 1.0f, 0.0f};
};

TEST_F(font_slots_test, languages_choose_their_sets_and_slots_find_by_name)
{
    load("JP");
    ASSERT_EQ(font_slot_count(), 6);
    const int32_t header = font_slot_get_font(font_slot_find("header_n"));
    EXPECT_FLOAT_EQ(font_get_scale(header), 2.35f);
    EXPECT_FLOAT_EQ(font_get_draw_offset(header), -5.0f);
    EXPECT_FLOAT_EQ(font_get_line_adjustment(header), -11.0f);
    EXPECT_FLOAT_EQ(font_get_scale(font_slot_get_overlay(font_slot_find("bodyital_overlay"))), 1.02f);

    load("DE");
    // Other languages: font_body (0) and font_header_pc (1), then the debug
    // font (2), which is the default.
    EXPECT_EQ(font_slot_get_font(font_slot_find("thin")), 0);
    EXPECT_EQ(font_slot_get_font(font_slot_find("header_n")), 1);
    EXPECT_EQ(font_slot_get_overlay(font_slot_find("header_n_overlay")), 1);
    EXPECT_EQ(font_slot_get_font(font_slot_find("debug")), 2);
    EXPECT_EQ(font_get(FONT_DEFAULT), font_get(2));
    EXPECT_EQ(font_slot_find("THIN"), font_slot_find("thin"));
    EXPECT_EQ(font_slot_find(""), -1);
    EXPECT_EQ(font_slot_find(nullptr), -1);
    EXPECT_EQ(font_slot_find("bold"), -1);
    EXPECT_EQ(font_slot_get_font(7), 0);
    EXPECT_EQ(font_slot_get_font(-1), 0);
}

TEST_F(font_slots_test, short_strings_are_cached_and_replayed_where_the_pen_moved)
{
    load("US");
    const int32_t thin = font_slot_find("thin");
    const std::u16string text64(64, u'A');
    text_draw_transformed(10.0f, 20.0f, text64.c_str(), 64, identity0, identity1, thin, 0, 0);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_FALSE(text_transform_cache_hit());
    const std::vector<rl_prim_vertex_2d> first = spy->vertices_2d(0);
    ASSERT_EQ(first.size(), 384u);

    // Same string elsewhere in another colour: the cached glyphs, shifted.
    draw_set_color_components(0, 255, 0, 255);
    text_draw_transformed(15.0f, 17.0f, text64.c_str(), 64, identity0, identity1, thin, 0, 0);
    EXPECT_TRUE(text_transform_cache_hit());
    ASSERT_EQ(spy->draws.size(), 2u);
    const std::vector<rl_prim_vertex_2d> again = spy->vertices_2d(1);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_FLOAT_EQ(again[i].x, first[i].x + 5.0f);
        EXPECT_FLOAT_EQ(again[i].y, first[i].y - 3.0f);
        EXPECT_EQ(again[i].u, first[i].u);
        EXPECT_EQ(again[i].color[1], 255);
        EXPECT_EQ(again[i].color[2], 0);
    }

    // 65 characters: two batches, and the cache keeps the 64.
    const std::u16string text65(65, u'A');
    spy->draws.clear();
    text_draw_transformed(0.0f, 0.0f, text65.c_str(), 65, identity0, identity1, thin, 0, 0);
    ASSERT_EQ(spy->draws.size(), 2u);
    EXPECT_EQ(spy->vertices_2d(1).size(), 6u);
    text_draw_transformed(0.0f, 0.0f, text65.c_str(), 65, identity0, identity1, thin, 0, 0);
    EXPECT_FALSE(text_transform_cache_hit());
    text_draw_transformed(1.0f, 1.0f, text64.c_str(), 64, identity0, identity1, thin, 0, 0);
    EXPECT_TRUE(text_transform_cache_hit());
}

TEST_F(font_slots_test, glyph_quads_step_along_the_rows_and_control_characters_stay_put)
{
    load("US");
    const int32_t thin = font_slot_find("thin");
    const int32_t font = font_slot_get_font(thin);
    const float w = 1024.0f;  // not needed exactly: the texture's size is read back
    (void)w;
    text_draw_transformed(100.0f, 50.0f, u"A\tB", 3, identity0, identity1, thin, 0, 2);
    ASSERT_EQ(spy->draws.size(), 1u);
    const std::vector<rl_prim_vertex_2d> v = spy->vertices_2d(0);
    ASSERT_EQ(v.size(), 18u);
    // The pen starts at the origin offset (1, 2); 'A' spans its cell.
    EXPECT_FLOAT_EQ(v[0].x, 101.0f);
    EXPECT_FLOAT_EQ(v[0].y, 52.0f);
    EXPECT_FLOAT_EQ(v[1].x, 105.0f);  // top right: + cell width 4
    EXPECT_FLOAT_EQ(v[2].y, 58.0f);   // bottom left: + cell height 6
    EXPECT_FLOAT_EQ(v[5].x, 105.0f);
    EXPECT_FLOAT_EQ(v[5].y, 58.0f);
    // Only the left and top edges are inset by half a texel.
    uint16_t tw = 0;
    uint16_t th = 0;
    ASSERT_TRUE(bmpman_get_size(font_get(font)->bitmap_handle, &tw, &th));
    const float tx = float(font_get(font)->x_positions['A' - ' ']);
    EXPECT_FLOAT_EQ(v[0].u, (tx + 0.5f) / float(tw));
    EXPECT_FLOAT_EQ(v[1].u, (tx + 4.0f) / float(tw));
    // The tab: six vertices at the pen after 'A' (advance 5 + spacing 2),
    // no texture, and 'B' starts there.
    for (int i = 6; i < 12; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, 108.0f);
        EXPECT_FLOAT_EQ(v[i].y, 52.0f);
        EXPECT_EQ(v[i].u, 0.0f);
    }
    EXPECT_FLOAT_EQ(v[12].x, 108.0f);

    // A translation in the rows is added to every step: the UI carries the
    // position in the pen, not in the rows.
    spy->draws.clear();
    const float moved0[3] = {1.0f, 0.0f, 10.0f};
    text_draw_transformed(0.0f, 0.0f, u"AA", 2, moved0, identity1, thin, 0, 0);
    const std::vector<rl_prim_vertex_2d> m = spy->vertices_2d(0);
    ASSERT_EQ(m.size(), 12u);
    // X = (1 + 10, 0), Y = (0 + 10, 1): the pen starts at 1 X + 2 Y.
    EXPECT_FLOAT_EQ(m[0].x, 11.0f + 20.0f);
    EXPECT_FLOAT_EQ(m[6].x - m[0].x, 5.0f * 11.0f);
}

TEST_F(font_slots_test, nothing_is_drawn_for_empty_text_or_length_and_a_long_length_stops_at_the_end)
{
    load("US");
    text_draw_transformed(0.0f, 0.0f, u"", 4, identity0, identity1, 0, 0, 0);
    text_draw_transformed(0.0f, 0.0f, u"AB", 0, identity0, identity1, 0, 0, 0);
    text_draw_transformed(0.0f, 0.0f, nullptr, 4, identity0, identity1, 0, 0, 0);
    EXPECT_TRUE(spy->draws.empty());
    // Slot 9 of six: slot 0 (the debug font); the text ends at its terminator.
    text_draw_transformed(0.0f, 0.0f, u"AB", 1000, identity0, identity1, 9, 0, 0);
    ASSERT_EQ(spy->draws.size(), 1u);
    EXPECT_EQ(spy->vertices_2d(0).size(), size_t(FONT_TEXT_BATCH) * 6);
}

}  // namespace
