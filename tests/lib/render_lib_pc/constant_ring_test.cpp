#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_ring.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "support/debug_capture.h"

namespace {

rl_test_options without_no_overwrite()
{
    rl_test_options options;
    options.config.no_overwrite_constant_buffers = false;
    return options;
}

// The constant range each kind had bound at slot `buffer` in a draw.
struct bound {
    gpu::NullConstantRange vs, ps, cs;
};

bound draw_and_read(rl_test_renderer& renderer, int32_t buffer)
{
    renderer.platform.clear_calls();
    rl_get_immediate_context()->Draw(3, 0);
    const gpu::NullCall call = renderer.platform.calls().back();
    return {call.vs_constants[buffer], call.ps_constants[buffer], call.cs_constants[buffer]};
}

TEST(constant_ring, one_register_takes_a_block_and_binds_sixteen_constants)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_constant_ring* const ring = rl_constant_ring_get();
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->no_overwrite, 1);
    rl_constant_ring_next_frame(ring);
    const uint32_t ring_id = gpu::null_object_id(ring->rings[ring->ring]);
    rl_constant_block* const block = rl_state_manager_constants(rl_get_state_manager());
    const float value[4] = {1, 2, 3, 4};
    EXPECT_EQ(rl_set_shader_constants(block, 3, 5, 1, value, false), 0u) << "the frame's first block";
    EXPECT_EQ(rl_set_shader_constants(block, 3, 5, 1, value, false), 1u);
    EXPECT_EQ(block->buffers[3].ring_block, 1);
    const bound b3 = draw_and_read(renderer, 3);
    EXPECT_EQ(b3.ps.buffer, ring_id);
    EXPECT_EQ(b3.ps.first, 16u) << "block 1 starts at constant 16";
    EXPECT_EQ(b3.ps.num, 16u) << "buffer 3's 14 registers padded to 16";
    EXPECT_EQ(b3.vs.buffer, 0u) << "buffer 3 is a pixel buffer";

    // Each buffer is bound to its kinds at its range.
    const std::vector<float> big(768 * 4, 0.5f);
    const uint32_t kinds[RL_ENGINE_BUFFERS] = {3, 3, 1, 2, 1, 1, 3, 3, 2, 3, 7};
    uint32_t next_block = 2;
    for (int32_t b = 0; b < RL_ENGINE_BUFFERS; ++b) {
        SCOPED_TRACE(b);
        const uint32_t registers = rl_engine_buffer_registers[b];
        EXPECT_EQ(rl_engine_buffer_kinds(b), kinds[b]);
        EXPECT_EQ(rl_set_shader_constants(block, b, 0, int32_t(registers), big.data(), false), next_block);
        const bound got = draw_and_read(renderer, b);
        const uint32_t padded = (registers + 15) / 16 * 16;
        for (const auto& [kind, range] : {std::pair{1u, got.vs}, {2u, got.ps}, {4u, got.cs}}) {
            if ((kinds[b] & kind) != 0) {
                EXPECT_EQ(range.buffer, ring_id);
                EXPECT_EQ(range.first, next_block * 16);
                EXPECT_EQ(range.num, padded);
            } else {
                EXPECT_EQ(range.buffer, 0u);
            }
        }
        next_block += (registers * 16 + 255) / 256;
    }
}

TEST(constant_ring, buffer_4_binds_the_registers_its_writer_set)
{
    rl_test_renderer renderer;
    rl_constant_ring* const ring = rl_constant_ring_get();
    ASSERT_NE(ring, nullptr);
    rl_constant_block* const block = rl_state_manager_constants(rl_get_state_manager());
    const std::vector<float> bones(768 * 4, 0.25f);
    struct row {
        uint32_t size;
        uint32_t bound;
    };
    // 0 and sizes past the buffer's 768 registers stand for all of it.
    for (const row r : {row{96, 96}, row{20, 32}, row{0, 768}, row{96, 96}, row{769, 768}}) {
        rl_set_constant_buffer_4_size(r.size);
        rl_set_shader_constants(block, 4, 0, 96, bones.data(), false);
        EXPECT_EQ(draw_and_read(renderer, 4).vs.num, r.bound) << r.size;
    }
    rl_set_constant_buffer_4_size(0);
}

TEST(constant_ring, a_full_ring_drops_until_the_next_frame)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_constant_ring* const ring = rl_constant_ring_get();
    rl_constant_ring_next_frame(ring);
    gpu::DeviceContext* const context = rl_get_immediate_context();
    const float value[4] = {9, 8, 7, 6};
    for (uint32_t i = 0; i < RL_CONSTANT_RING_BYTES / RL_CONSTANT_BLOCK_BYTES; ++i) {
        ASSERT_EQ(rl_constant_ring_upload(ring, context, 1, value, 16), i);
    }
    const bound before = draw_and_read(renderer, 1);
    debug_error_capture capture;
    EXPECT_EQ(rl_constant_ring_upload(ring, context, 1, value, 16), 0u) << "the 32,769th is dropped";
    const bound after = draw_and_read(renderer, 1);
    EXPECT_EQ(after.vs.first, before.vs.first) << "the slot keeps what it held";
#ifndef NDEBUG
    // Debug builds report the first drop of a frame only.
    EXPECT_NE(capture.lines.find("constant ring full"), std::string::npos);
    const size_t reported = capture.lines.size();
    EXPECT_EQ(rl_constant_ring_upload(ring, context, 1, value, 16), 0u);
    EXPECT_EQ(capture.lines.size(), reported);
#endif
    // Dirty flags are cleared all the same.
    rl_constant_block* const block = rl_state_manager_constants(rl_get_state_manager());
    rl_state_manager_set_constant4(rl_get_state_manager(), 42, 1, 1, 1, 1);
    ASSERT_EQ(block->buffers[3].dirty, 1);
    rl_constant_ring_upload_dirty(block);
    EXPECT_EQ(block->buffers[3].dirty, 0);

    const int32_t ring_before = ring->ring;
    rl_constant_ring_next_frame(ring);
    EXPECT_EQ(ring->ring, (ring_before + 1) % 3);
    EXPECT_EQ(rl_constant_ring_upload(ring, context, 1, value, 16), 0u);
    EXPECT_EQ(rl_constant_ring_upload(ring, context, 1, value, 16), 1u) << "uploads succeed again";
    // The bytes landed at the block's offset of the frame's ring.
    EXPECT_EQ(draw_and_read(renderer, 1).vs.buffer, gpu::null_object_id(ring->rings[ring->ring]));
}

TEST(constant_ring, dirty_buffers_upload_in_order_and_blocks_rebind)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_constant_ring* const ring = rl_constant_ring_get();
    rl_constant_ring_next_frame(ring);
    rl_state_manager* const manager = rl_get_state_manager();
    rl_constant_block* const block = rl_state_manager_constants(manager);
    rl_constant_ring_upload_dirty(block);                     // whatever start-up left dirty
    rl_state_manager_set_constant4(manager, 83, 1, 0, 0, 0);  // buffer 9
    rl_state_manager_set_constant4(manager, 0, 1, 0, 0, 0);   // buffer 0
    const uint32_t start = ring->write_offset.load() / RL_CONSTANT_BLOCK_BYTES;
    rl_constant_ring_upload_dirty(block);
    EXPECT_EQ(block->buffers[0].ring_block, int32_t(start)) << "buffer 0 first";
    EXPECT_EQ(block->buffers[9].ring_block, int32_t(start + 2)) << "buffer 0 takes two blocks (480 bytes)";
    EXPECT_EQ(block->buffers[0].dirty, 0);

    rl_bind_constant_block(block, 0, 0);
    EXPECT_EQ(block->buffers[0].ring_block, 0);
    EXPECT_EQ(draw_and_read(renderer, 0).vs.first, 0u) << "an earlier block bound again";
}

TEST(constant_ring, ids_4_and_25_name_the_same_register)
{
    rl_test_renderer renderer;
    rl_state_manager* const manager = rl_get_state_manager();
    rl_constant_block* const block = rl_state_manager_constants(manager);
    rl_state_manager_set_constant4(manager, 25, 5, 6, 7, 8);
    EXPECT_EQ(rl_constant_block_read(block, 4)[2], 7.0f);
    rl_state_manager_set_constant4(manager, 4, 1, 2, 3, 4);
    EXPECT_EQ(rl_constant_block_read(block, 25)[0], 1.0f);
}

TEST(constant_ring, without_no_overwrite_every_upload_is_block_zero)
{
    rl_test_renderer renderer(without_no_overwrite());
    ASSERT_TRUE(rl_is_started());
    rl_constant_ring* const ring = rl_constant_ring_get();
    EXPECT_EQ(ring->no_overwrite, 0);
    EXPECT_EQ(ring->rings[0], nullptr);
    rl_constant_block* const block = rl_state_manager_constants(rl_get_state_manager());
    const std::vector<float> data(52 * 4, 0.25f);
    for (int32_t b = 0; b < RL_ENGINE_BUFFERS; ++b) {
        ASSERT_NE(ring->buffers[b], nullptr);
        EXPECT_EQ(rl_set_shader_constants(block, b, 0, 1, data.data(), false), 0u);
        EXPECT_EQ(rl_set_shader_constants(block, b, 0, 1, data.data(), false), 0u);
    }
    const bound b10 = draw_and_read(renderer, 10);
    EXPECT_EQ(b10.cs.buffer, gpu::null_object_id(ring->buffers[10])) << "each buffer its own";
}

}  // namespace
