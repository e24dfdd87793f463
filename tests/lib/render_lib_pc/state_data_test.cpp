#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

// Every field the record carries, set to a distinct value.
void fill(rl_state_data* d)
{
    const int32_t scissor[4] = {1, 2, 3, 4};
    std::memcpy(d->scissor, scissor, sizeof scissor);
    float v = 10.0f;
    for (float* f : {d->tint_color, d->vector_c, d->base_color, d->color_d, d->color_e, d->vector_f, d->draw_color}) {
        for (int i = 0; i < 4; ++i) {
            f[i] = v++;
        }
    }
    d->scalar_i = 0.5f;
    d->scalar_j = 0.25f;
    d->scalar_k = 0.125f;
    d->parameter_a[0] = 7.0f;
    d->parameter_a[1] = 8.0f;
    d->parameter_a[2] = 9.0f;
    d->parameter_a_w = 0xABCDu;
    for (uint32_t i = 0; i < 4; ++i) {
        d->parameter_b[i] = 0x1000u + i;
        d->vector_h[i] = 100.0f + float(i);
    }
    d->vector_g[0] = -1.0f;
    d->vector_g[1] = -2.0f;
    d->vector_g[2] = -3.0f;
    d->primitive_texture_id = 55;
    d->primitive_texture_ids[0] = 56;
    d->primitive_texture_ids[1] = 57;
    d->primitive_texture_ids[2] = 58;
    d->primitive_material_id = 0x1234;
}

class state_data : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rl_is_started());
        a = rl_generic_state_data_create();
        b = rl_generic_state_data_create();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        a->release();
        b->release();
    }
    rl_test_renderer renderer;
    rl_generic_state_data* a = nullptr;
    rl_generic_state_data* b = nullptr;
};

TEST_F(state_data, a_record_reads_back_every_field)
{
    fill(a);
    std::vector<uint8_t> buffer(300, 0xEE);
    size_t position = 8;
    ASSERT_TRUE(rl_state_data_write_record(a, buffer.data(), &position, buffer.size()));
    EXPECT_EQ(position, 8 + RL_STATE_DATA_RECORD_BYTES);
    // Offsets of the record: the magic, then the scissor, ..., the draw
    // colour at 188.
    uint32_t word = 0;
    std::memcpy(&word, &buffer[8], 4);
    EXPECT_EQ(word, 0x21436587u);
    std::memcpy(&word, &buffer[8 + 4], 4);
    EXPECT_EQ(word, 1u);
    std::memcpy(&word, &buffer[8 + 124], 4);
    EXPECT_EQ(word, 0x1000u) << "parameter vector B at 124";
    std::memcpy(&word, &buffer[8 + 184], 4);
    EXPECT_EQ(word, 0x1234u) << "material id at 184";
    EXPECT_EQ(buffer[8 + 204], 0xEE) << "nothing past the record";

    size_t read_at = 8;
    ASSERT_TRUE(rl_state_data_read_record(b, buffer.data(), &read_at, buffer.size()));
    EXPECT_EQ(read_at, position);
    EXPECT_EQ(std::memcmp(b->scissor, a->scissor, sizeof a->scissor), 0);
    EXPECT_EQ(std::memcmp(b->tint_color, a->tint_color, sizeof a->tint_color), 0);
    EXPECT_EQ(std::memcmp(b->vector_c, a->vector_c, sizeof a->vector_c), 0);
    EXPECT_EQ(std::memcmp(b->base_color, a->base_color, sizeof a->base_color), 0);
    EXPECT_EQ(std::memcmp(b->color_d, a->color_d, sizeof a->color_d), 0);
    EXPECT_EQ(std::memcmp(b->color_e, a->color_e, sizeof a->color_e), 0);
    EXPECT_EQ(b->scalar_i, a->scalar_i);
    EXPECT_EQ(b->scalar_j, a->scalar_j);
    EXPECT_EQ(std::memcmp(b->parameter_a, a->parameter_a, sizeof a->parameter_a), 0);
    EXPECT_EQ(b->parameter_a_w, a->parameter_a_w);
    EXPECT_EQ(std::memcmp(b->parameter_b, a->parameter_b, sizeof a->parameter_b), 0);
    EXPECT_EQ(std::memcmp(b->vector_f, a->vector_f, sizeof a->vector_f), 0);
    EXPECT_EQ(std::memcmp(b->vector_g, a->vector_g, sizeof a->vector_g), 0);
    EXPECT_EQ(b->primitive_texture_id, 55);
    EXPECT_EQ(std::memcmp(b->primitive_texture_ids, a->primitive_texture_ids, sizeof a->primitive_texture_ids), 0);
    EXPECT_EQ(b->primitive_material_id, 0x1234u);
    EXPECT_EQ(std::memcmp(b->draw_color, a->draw_color, sizeof a->draw_color), 0);
}

TEST_F(state_data, short_buffers_and_bad_magic_change_nothing)
{
    fill(a);
    std::vector<uint8_t> buffer(RL_STATE_DATA_RECORD_BYTES + 3, 0);
    size_t position = 4;
    EXPECT_FALSE(rl_state_data_write_record(a, buffer.data(), &position, buffer.size()));
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(buffer.size(), 0)) << "nothing written";
    position = 0;
    ASSERT_TRUE(rl_state_data_write_record(a, buffer.data(), &position, buffer.size()));

    const int32_t scissor_before = b->scissor[0];
    size_t at = 0;
    EXPECT_FALSE(rl_state_data_read_record(b, buffer.data(), &at, RL_STATE_DATA_RECORD_BYTES - 1));
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(b->scissor[0], scissor_before);
    buffer[0] ^= 1;
    EXPECT_FALSE(rl_state_data_read_record(b, buffer.data(), &at, buffer.size()));
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(b->scissor[0], scissor_before);
    at = buffer.size() + 1;
    EXPECT_FALSE(rl_state_data_read_record(b, buffer.data(), &at, buffer.size())) << "a position past the end";
}

TEST_F(state_data, the_depth_offset_narrows_the_viewport)
{
    const int32_t rect[4] = {10, 20, 110, 70};
    std::memcpy(a->viewport, rect, sizeof rect);
    gpu::Viewport v;
    rl_state_data_viewport(a, &v);
    EXPECT_EQ(v.top_left_x, 10.0f);
    EXPECT_EQ(v.top_left_y, 20.0f);
    EXPECT_EQ(v.width, 100.0f);
    EXPECT_EQ(v.height, 50.0f);
    EXPECT_EQ(v.min_depth, 0.0f);
    EXPECT_EQ(v.max_depth, 1.0f);
    a->viewport_depth_offset = 65536;
    rl_state_data_viewport(a, &v);
    EXPECT_EQ(v.min_depth, 0.0f);
    EXPECT_EQ(v.max_depth, 0.0f);
    a->viewport_depth_offset = 16384;
    a->viewport_min_depth = 0.5f;
    rl_state_data_viewport(a, &v);
    EXPECT_EQ(v.min_depth, 0.25f);
    EXPECT_EQ(v.max_depth, 0.75f);

    renderer.platform.clear_calls();
    rl_state_data_apply_viewport(a, rl_get_immediate_context());
    rl_state_data_apply_scissor(a, rl_get_immediate_context());
    rl_get_immediate_context()->Draw(3, 0);
    const gpu::NullCall call = renderer.platform.calls().back();
    EXPECT_EQ(call.viewport.min_depth, 0.25f);
    EXPECT_EQ(call.scissor.right, a->scissor[2]);
}

TEST_F(state_data, a_clone_leaves_out_b_h_j_and_k)
{
    fill(a);
    const int32_t viewport[4] = {5, 6, 7, 8};
    std::memcpy(a->viewport, viewport, sizeof viewport);
    a->viewport_depth_offset = 9;
    a->tint_factor_1 = 2.0f;
    rl_state_data* const copy = a->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy->viewport, viewport, sizeof viewport), 0);
    EXPECT_EQ(std::memcmp(copy->scissor, a->scissor, sizeof a->scissor), 0);
    EXPECT_EQ(copy->viewport_depth_offset, 9);
    EXPECT_EQ(copy->tint_factor_1, 2.0f);
    EXPECT_EQ(copy->scalar_i, a->scalar_i);
    EXPECT_EQ(copy->primitive_material_id, a->primitive_material_id);
    EXPECT_EQ(copy->parameter_b[0], 0u);
    EXPECT_EQ(copy->vector_h[0], 0.0f);
    EXPECT_EQ(copy->scalar_j, 0.0f);
    EXPECT_EQ(copy->scalar_k, 0.0f);
    copy->release();
}

TEST_F(state_data, replay_writes_its_constants_and_the_tint_follows_its_factors)
{
    fill(a);
    a->tint_factor_1 = 2.0f;
    a->tint_factor_2 = 0.5f;
    std::vector<uint8_t> buffer(RL_STATE_DATA_RECORD_BYTES);
    size_t position = 0;
    ASSERT_TRUE(rl_state_data_write_record(a, buffer.data(), &position, buffer.size()));
    rl_constant_block constants;
    rl_constant_block_init(&constants);
    b->tint_factor_1 = 3.0f;
    b->tint_factor_2 = 1.0f;
    position = 0;
    ASSERT_TRUE(rl_state_data_replay_record(b, nullptr, &constants, buffer.data(), &position, buffer.size()));
    std::vector<int32_t> dirty;
    for (int32_t i = 0; i < RL_ENGINE_BUFFERS; ++i) {
        if (constants.buffers[i].dirty != 0) {
            dirty.push_back(i);
        }
    }
    EXPECT_EQ(dirty, (std::vector<int32_t>{1, 3})) << "ids 4, 5, 6, 22 in buffer 1; 40-43 in buffer 3";
    const float* const tint = rl_constant_block_read(&constants, 42);
    // tint x base x 3 (the block's factors), alpha without them.
    EXPECT_EQ(tint[0], a->tint_color[0] * a->base_color[0] * 3.0f);
    EXPECT_EQ(tint[3], a->tint_color[3] * a->base_color[3]);
    EXPECT_EQ(rl_constant_block_read(&constants, 40)[3], 1.0f);
    EXPECT_EQ(rl_constant_block_read(&constants, 40)[0], a->color_d[0]);
    EXPECT_EQ(rl_constant_block_read(&constants, 41)[1], a->color_e[1]);
    EXPECT_EQ(rl_constant_block_read(&constants, 22)[2], -3.0f);
    EXPECT_EQ(rl_constant_block_read(&constants, 22)[3], 0.0f);
    EXPECT_EQ(rl_constant_block_read(&constants, 6)[0], a->vector_f[0]);
    EXPECT_EQ(rl_constant_block_read(&constants, 43)[0], 0.25f);
    uint32_t word = 0;
    std::memcpy(&word, &rl_constant_block_read(&constants, 5)[3], 4);
    EXPECT_EQ(word, 0xABCDu);
    std::memcpy(&word, rl_constant_block_read(&constants, 4), 4);
    EXPECT_EQ(word, 0x1000u);
    EXPECT_EQ(rl_constant_block_read(&constants, 44)[0], 0.0f) << "K is not replayed";
    EXPECT_EQ(rl_constant_block_read(&constants, 37)[0], 0.0f) << "C is not replayed";

    // Through the state manager, constant 42 follows every factor.
    rl_state_manager* const manager = rl_get_state_manager();
    const float base[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    manager->set_base_color(base);
    manager->set_scale_a(4.0f);
    manager->set_scale_b(0.5f);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    rl_state_manager_set_tint_color(manager, white);
    const float* const c42 = rl_constant_block_read(rl_state_manager_constants(manager), 42);
    EXPECT_EQ(c42[0], 1.0f);  // 1 x 0.5 x 4 x 0.5
    EXPECT_EQ(c42[3], 0.5f);
}

}  // namespace
