#include <gtest/gtest.h>

#include <cstring>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"

namespace {

class vertex_formats : public ::testing::Test {
protected:
    rl_generic_vertex_format_library* library()
    {
        return static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance());
    }
    const rl_vertex_format_entry& format_of_kind(int32_t kind) { return library()->formats[library()->kind_map[kind]]; }

    rl_test_renderer renderer;
};

TEST_F(vertex_formats, offsets_follow_each_stream_and_skipped_elements_still_mark_the_mask)
{
    const rl_vertex_element elements[] = {
        {0, 2, 0, 255, 0},    // POSITION0, 12 bytes
        {8, 1, 0, 255, 0},    // TEXCOORD0, 8 bytes after it
        {40, 14, 1, 255, 1},  // COLOR0 on its own stream, per instance
        {-1, 3, 0, 255, 0},   // skipped
        {16, 7, 9, 255, 0},   // stream out of range: skipped
        {17, 7, 0, 4, 0},     // NORMAL1 at an explicit offset
    };
    const int32_t index = library()->add_format({elements, 6});
    ASSERT_GE(index, 0);
    const rl_vertex_format_entry& f = library()->formats[index];
    ASSERT_EQ(f.count, 4u);
    EXPECT_STREQ(f.elements[0].semantic_name, "POSITION");
    EXPECT_EQ(f.elements[0].aligned_byte_offset, 0u);
    EXPECT_STREQ(f.elements[1].semantic_name, "TEXCOORD");
    EXPECT_EQ(f.elements[1].aligned_byte_offset, 12u);
    EXPECT_EQ(f.elements[1].format, uint32_t(gpu::DXGI_FORMAT_R32G32_FLOAT));
    EXPECT_EQ(f.elements[2].input_slot, 1u);
    EXPECT_EQ(f.elements[2].aligned_byte_offset, 0u);
    EXPECT_EQ(f.elements[2].input_slot_class, uint32_t(gpu::D3D11_INPUT_PER_INSTANCE_DATA));
    EXPECT_EQ(f.elements[2].instance_data_step_rate, 1u);
    EXPECT_STREQ(f.elements[3].semantic_name, "NORMAL");
    EXPECT_EQ(f.elements[3].semantic_index, 1u);
    EXPECT_EQ(f.elements[3].aligned_byte_offset, 4u);
    EXPECT_TRUE(library()->uses_semantic(index, 63));  // the skipped element
    EXPECT_TRUE(library()->uses_semantic(index, 16));  // the one on stream 9
    EXPECT_FALSE(library()->uses_semantic(index, 24));
}

TEST_F(vertex_formats, reset_registers_the_built_in_kinds_in_order)
{
    // The 109 built-in kinds, then the primitive renderer's 2D and 3D
    // vertices, which it registers at start-up.
    EXPECT_EQ(library()->format_count, 111);
    EXPECT_EQ(library()->kind_map[8], -1);
    EXPECT_EQ(library()->kind_map[28], -1);
    const std::pair<int32_t, int32_t> kinds[] = {{0, 0},   {29, 1},  {32, 4},   {1, 5},    {101, 10}, {2, 15},
                                                 {44, 24}, {4, 30},  {5, 31},   {45, 32},  {14, 43},  {15, 44},
                                                 {20, 69}, {25, 94}, {27, 104}, {100, 108}};
    for (const auto& [kind, format] : kinds) {
        EXPECT_EQ(library()->kind_map[kind], format) << kind;
    }
    EXPECT_EQ(format_of_kind(44).count, 19u);
    EXPECT_EQ(format_of_kind(10).count, 1u);
    for (const int32_t kind : {9, 10}) {
        const rl_vertex_format_entry& f = format_of_kind(kind);
        for (uint32_t i = 0; i < f.count; ++i) {
            EXPECT_EQ(f.elements[i].input_slot_class, uint32_t(gpu::D3D11_INPUT_PER_VERTEX_DATA)) << kind;
        }
    }
    // Kinds 12-14: three formats with one list.
    EXPECT_NE(library()->kind_map[12], library()->kind_map[13]);
    ASSERT_EQ(format_of_kind(12).count, format_of_kind(14).count);
    EXPECT_EQ(std::memcmp(format_of_kind(12).elements, format_of_kind(14).elements,
                          format_of_kind(12).count * sizeof(gpu::InputElementDesc)),
              0);
    // The tail and instance streams start at offset 0 of their own streams.
    const rl_vertex_format_entry& plain = format_of_kind(0);
    ASSERT_EQ(plain.count, 12u);
    EXPECT_EQ(plain.elements[1].aligned_byte_offset, 12u);
    EXPECT_EQ(plain.elements[2].input_slot, 2u);
    EXPECT_EQ(plain.elements[3].aligned_byte_offset, 8u);
    EXPECT_EQ(plain.elements[5].input_slot, 4u);
    EXPECT_EQ(plain.elements[11].aligned_byte_offset, 60u);
}

TEST_F(vertex_formats, position_format_of_each_kind)
{
    const std::pair<int, int32_t> rows[] = {{12, 5},  {14, 5},  {15, 15}, {26, 15},  {49, 15}, {96, 15},
                                            {20, 16}, {27, 16}, {88, 16}, {100, 16}, {0, 2},   {9, 2},
                                            {10, 2},  {8, 2},   {28, 2},  {101, 2},  {255, 2}};
    for (const auto& [kind, format] : rows) {
        EXPECT_EQ(rl_vertex_kind_position_format(uint8_t(kind)), format) << kind;
    }
}

TEST_F(vertex_formats, the_format_table_holds_300)
{
    const rl_vertex_element element = {0, 2, 0, 255, 0};
    while (library()->format_count < RL_MAX_VERTEX_FORMATS) {
        ASSERT_GE(library()->add_format({&element, 1}), 0);
    }
    EXPECT_EQ(library()->add_format({&element, 1}), -1);
    EXPECT_EQ(library()->add_format_kind({&element, 1}, 8), -1);
    EXPECT_EQ(library()->kind_map[8], -1);
}

TEST_F(vertex_formats, selecting_raises_the_dirty_group_on_change_only)
{
    auto* const cache = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
    ASSERT_NE(cache, nullptr);
    rl_set_vertex_format(library(), 3);
    EXPECT_EQ(cache->vertex_format, 3);
    cache->render_states.dirty = 0;
    rl_set_vertex_format(library(), 3);
    rl_set_vertex_format(library(), library()->format_count);  // not registered
    EXPECT_EQ(cache->render_states.dirty, 0u);
    EXPECT_EQ(cache->vertex_format, 3);
    rl_set_vertex_format(library(), -1);
    EXPECT_EQ(cache->vertex_format, -1);
    EXPECT_EQ(cache->render_states.dirty, RL_DIRTY_VERTEX_FORMAT);
}

}  // namespace
