#include <gtest/gtest.h>

#include <vector>

#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_vertex_buffer.h"

namespace {

TEST(quad_indices, pattern_repeats_every_four_vertices)
{
    const int32_t pattern[6] = {0, 1, 2, 2, 1, 3};
    std::vector<uint16_t> indices(12);
    build_quad_indices(indices.data(), 12, pattern);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
}

TEST(vertex_buffers, maps_stay_inside_the_buffer)
{
    rl_test_renderer renderer;
    rl_vertex_buffer vertices;
    rl_vertex_buffer_clear(&vertices);
    ASSERT_TRUE(rl_vertex_buffer_create(&vertices, 64, nullptr, true));
    EXPECT_EQ(rl_vertex_buffer_map(&vertices, 60, 8, true), nullptr);
    EXPECT_EQ(rl_vertex_buffer_map(&vertices, 65, 0, true), nullptr);
    auto* const start = static_cast<uint8_t*>(rl_vertex_buffer_map(&vertices, 0, 64, true));
    ASSERT_NE(start, nullptr);
    start[63] = 1;
    rl_vertex_buffer_unmap(&vertices);
    auto* const at = static_cast<uint8_t*>(rl_vertex_buffer_map(&vertices, 16, 48, false));
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at[47], 1);  // no-overwrite keeps the contents
    rl_vertex_buffer_unmap(&vertices);
    vertices.buffer->Release();

    rl_index_buffer indices;
    rl_index_buffer_clear(&indices);
    ASSERT_TRUE(rl_index_buffer_create(&indices, 6, 1, nullptr, true));
    auto* const first = static_cast<uint8_t*>(rl_index_buffer_map(&indices, 0, true));
    rl_index_buffer_unmap(&indices);
    auto* const third = static_cast<uint8_t*>(rl_index_buffer_map(&indices, 2, false));
    rl_index_buffer_unmap(&indices);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(third - first, 8);  // 32-bit indices
    EXPECT_EQ(rl_index_buffer_map(&indices, 7, false), nullptr);
    rl_index_buffer_release(&indices);
    EXPECT_EQ(indices.buffer, nullptr);
    EXPECT_EQ(indices.count, 0u);
}

}  // namespace
