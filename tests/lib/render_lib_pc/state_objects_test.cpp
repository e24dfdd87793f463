#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_query_pool.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_state_objects.h"

namespace {

uint32_t float_bits(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

rl_render_state_block defaults()
{
    rl_render_state_block block{};
    rl_device_state_defaults(&block);
    return block;
}

// The translation tables as the engine's values read (written from the
// table of the state values, once).
TEST(state_objects, blend_factors_operations_and_write_masks_translate)
{
    struct row {
        uint32_t engine;
        uint32_t color;
        uint32_t alpha;
    };
    const row factors[] = {
        {0, gpu::D3D11_BLEND_ZERO, gpu::D3D11_BLEND_ZERO},
        {1, gpu::D3D11_BLEND_ONE, gpu::D3D11_BLEND_ONE},
        {2, gpu::D3D11_BLEND_SRC_ALPHA, gpu::D3D11_BLEND_SRC_ALPHA},
        {3, gpu::D3D11_BLEND_DEST_ALPHA, gpu::D3D11_BLEND_DEST_ALPHA},
        {4, gpu::D3D11_BLEND_INV_SRC_ALPHA, gpu::D3D11_BLEND_INV_SRC_ALPHA},
        {5, gpu::D3D11_BLEND_INV_DEST_ALPHA, gpu::D3D11_BLEND_INV_DEST_ALPHA},
        {6, gpu::D3D11_BLEND_SRC_COLOR, gpu::D3D11_BLEND_SRC_ALPHA},
        {7, gpu::D3D11_BLEND_DEST_COLOR, gpu::D3D11_BLEND_DEST_ALPHA},
        {8, gpu::D3D11_BLEND_INV_SRC_COLOR, gpu::D3D11_BLEND_INV_SRC_ALPHA},
        {9, gpu::D3D11_BLEND_INV_DEST_COLOR, gpu::D3D11_BLEND_INV_DEST_ALPHA},
        {10, gpu::D3D11_BLEND_BLEND_FACTOR, gpu::D3D11_BLEND_BLEND_FACTOR},
    };
    for (const row& r : factors) {
        SCOPED_TRACE(r.engine);
        rl_render_state_block b = defaults();
        b.values[0] = 1;
        b.values[1] = r.engine;
        b.values[2] = r.engine;
        gpu::BlendDesc d;
        rl_blend_desc_from_values(b.values, &d);
        EXPECT_EQ(d.render_target[0].blend_enable, 1);
        EXPECT_EQ(d.render_target[0].src_blend, r.color);
        EXPECT_EQ(d.render_target[0].dest_blend, r.color);
        EXPECT_EQ(d.render_target[0].src_blend_alpha, r.alpha) << "without separate alpha, the colour factors";
        EXPECT_EQ(d.render_target[0].dest_blend_alpha, r.alpha);
    }
    const uint32_t ops[] = {gpu::D3D11_BLEND_OP_ADD, gpu::D3D11_BLEND_OP_SUBTRACT, gpu::D3D11_BLEND_OP_REV_SUBTRACT,
                            gpu::D3D11_BLEND_OP_MIN};
    for (uint32_t op = 0; op < 4; ++op) {
        rl_render_state_block b = defaults();
        b.values[3] = op;
        gpu::BlendDesc d;
        rl_blend_desc_from_values(b.values, &d);
        EXPECT_EQ(d.render_target[0].blend_op, ops[op]);
        EXPECT_EQ(d.render_target[0].blend_op_alpha, ops[op]);
    }
    // Engine bit 1 is blue and bit 2 green: the device's are the other way.
    const uint8_t masks[][2] = {{0, 0}, {1, 1}, {2, 4}, {4, 2}, {8, 8}, {6, 6}, {15, 15}, {9, 9}};
    for (const auto& m : masks) {
        rl_render_state_block b = defaults();
        b.values[29] = m[0];
        gpu::BlendDesc d;
        rl_blend_desc_from_values(b.values, &d);
        EXPECT_EQ(d.render_target[0].render_target_write_mask, m[1]) << int(m[0]);
    }
}

TEST(state_objects, separate_alpha_and_the_other_targets)
{
    rl_render_state_block b = defaults();
    b.values[31] = 1;
    b.values[32] = 7;  // read through the alpha table
    b.values[33] = 0;
    gpu::BlendDesc d;
    rl_blend_desc_from_values(b.values, &d);
    EXPECT_EQ(d.render_target[0].src_blend_alpha, gpu::D3D11_BLEND_DEST_ALPHA);
    EXPECT_EQ(d.render_target[0].dest_blend_alpha, gpu::D3D11_BLEND_ZERO);
    EXPECT_EQ(d.independent_blend_enable, 0);
    EXPECT_EQ(d.render_target[1].src_blend, 0u) << "targets 1 and 2 stay zero without independent blend";

    b.values[35] = 1;
    b.values[36] = 1;
    b.values[37] = 2;
    b.values[38] = 4;
    b.values[39] = 1;
    b.values[41] = 6;
    b.values[42] = 9;
    b.values[49] = 2;
    b.values[43] = 1;
    b.values[44] = 10;
    b.values[50] = 4;
    rl_blend_desc_from_values(b.values, &d);
    EXPECT_EQ(d.independent_blend_enable, 1);
    const gpu::RenderTargetBlendDesc& t1 = d.render_target[1];
    EXPECT_EQ(t1.blend_enable, 1);
    EXPECT_EQ(t1.src_blend, gpu::D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(t1.dest_blend, gpu::D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(t1.blend_op, gpu::D3D11_BLEND_OP_SUBTRACT);
    EXPECT_EQ(t1.blend_op_alpha, gpu::D3D11_BLEND_OP_SUBTRACT);
    EXPECT_EQ(t1.src_blend_alpha, gpu::D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(t1.dest_blend_alpha, gpu::D3D11_BLEND_INV_DEST_ALPHA);
    EXPECT_EQ(t1.render_target_write_mask, 4);
    EXPECT_EQ(d.render_target[2].src_blend, gpu::D3D11_BLEND_BLEND_FACTOR);
    EXPECT_EQ(d.render_target[2].render_target_write_mask, 2);
    EXPECT_EQ(d.render_target[3].src_blend, 0u);
}

TEST(state_objects, depth_stencil_translation)
{
    const uint32_t comparisons[] = {gpu::D3D11_COMPARISON_LESS,          gpu::D3D11_COMPARISON_EQUAL,
                                    gpu::D3D11_COMPARISON_LESS_EQUAL,    gpu::D3D11_COMPARISON_GREATER,
                                    gpu::D3D11_COMPARISON_GREATER_EQUAL, gpu::D3D11_COMPARISON_NOT_EQUAL,
                                    gpu::D3D11_COMPARISON_ALWAYS,        gpu::D3D11_COMPARISON_NEVER};
    for (uint32_t c = 0; c < 8; ++c) {
        rl_render_state_block b = defaults();
        b.values[9] = c;
        b.values[14] = c;
        gpu::DepthStencilDesc d;
        rl_depth_stencil_desc_from_values(b.values, &d);
        EXPECT_EQ(d.depth_func, comparisons[c]);
        EXPECT_EQ(d.front_face.stencil_func, comparisons[c]);
        EXPECT_EQ(d.back_face.stencil_func, comparisons[c]) << "the back face copies the front";
    }
    const uint32_t ops[] = {gpu::D3D11_STENCIL_OP_KEEP, gpu::D3D11_STENCIL_OP_REPLACE, gpu::D3D11_STENCIL_OP_INCR,
                            gpu::D3D11_STENCIL_OP_DECR, gpu::D3D11_STENCIL_OP_ZERO};
    for (uint32_t op = 0; op < 5; ++op) {
        rl_render_state_block b = defaults();
        b.values[15] = op;
        b.values[16] = op;
        b.values[17] = op;
        gpu::DepthStencilDesc d;
        rl_depth_stencil_desc_from_values(b.values, &d);
        EXPECT_EQ(d.front_face.stencil_fail_op, ops[op]);
        EXPECT_EQ(d.front_face.stencil_pass_op, ops[op]);
        EXPECT_EQ(d.front_face.stencil_depth_fail_op, ops[op]);
    }
    rl_render_state_block b = defaults();
    b.values[7] = 1;
    b.values[8] = 0;
    b.values[12] = 1;
    b.values[13] = 0;
    b.values[19] = 0x3C;
    b.values[20] = 0xA5;
    b.values[21] = 1;
    b.values[22] = 3;
    b.values[23] = 1;
    b.values[24] = 2;
    b.values[25] = 3;
    gpu::DepthStencilDesc d;
    rl_depth_stencil_desc_from_values(b.values, &d);
    EXPECT_EQ(d.depth_enable, 1);
    EXPECT_EQ(d.depth_write_mask, gpu::D3D11_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(d.stencil_enable, 1);
    EXPECT_EQ(d.stencil_read_mask, 0x3C);
    EXPECT_EQ(d.stencil_write_mask, 0) << "stencil write off masks every bit, whatever value 20 holds";
    EXPECT_EQ(d.back_face.stencil_func, gpu::D3D11_COMPARISON_GREATER);
    EXPECT_EQ(d.back_face.stencil_fail_op, gpu::D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(d.back_face.stencil_pass_op, gpu::D3D11_STENCIL_OP_INCR);
    EXPECT_EQ(d.back_face.stencil_depth_fail_op, gpu::D3D11_STENCIL_OP_DECR);
    b.values[13] = 1;
    b.values[8] = 1;
    rl_depth_stencil_desc_from_values(b.values, &d);
    EXPECT_EQ(d.stencil_write_mask, 0xA5);
    EXPECT_EQ(d.depth_write_mask, gpu::D3D11_DEPTH_WRITE_MASK_ALL);
}

TEST(state_objects, rasterizer_translation)
{
    struct cull_row {
        uint32_t mode, direction, expected;
    };
    const cull_row culls[] = {
        {0, 0, gpu::D3D11_CULL_BACK}, {1, 0, gpu::D3D11_CULL_FRONT}, {2, 1, gpu::D3D11_CULL_NONE},
        {3, 1, gpu::D3D11_CULL_BACK}, {3, 0, gpu::D3D11_CULL_NONE},  {4, 1, gpu::D3D11_CULL_FRONT},
        {4, 2, gpu::D3D11_CULL_NONE},
    };
    for (const cull_row& c : culls) {
        rl_render_state_block b = defaults();
        b.values[26] = c.mode;
        b.values[27] = c.direction;
        gpu::RasterizerDesc d;
        rl_rasterizer_desc_from_values(b.values, &d);
        EXPECT_EQ(d.cull_mode, c.expected) << c.mode << "/" << c.direction;
    }
    const uint32_t fills[] = {gpu::D3D11_FILL_WIREFRAME, gpu::D3D11_FILL_WIREFRAME, gpu::D3D11_FILL_SOLID};
    for (uint32_t f = 0; f < 3; ++f) {
        rl_render_state_block b = defaults();
        b.values[28] = f;
        gpu::RasterizerDesc d;
        rl_rasterizer_desc_from_values(b.values, &d);
        EXPECT_EQ(d.fill_mode, fills[f]);
    }
    rl_render_state_block b = defaults();
    b.values[10] = float_bits(-3.75f);
    b.values[11] = float_bits(1.5f);
    b.values[30] = 1;
    gpu::RasterizerDesc d;
    rl_rasterizer_desc_from_values(b.values, &d);
    EXPECT_EQ(d.depth_bias, -3) << "truncated";
    EXPECT_EQ(d.slope_scaled_depth_bias, 1.5f);
    EXPECT_EQ(d.scissor_enable, 1);
    EXPECT_EQ(d.front_counter_clockwise, 0);
    EXPECT_EQ(d.depth_clip_enable, 1);
    EXPECT_EQ(d.multisample_enable, 1);
    EXPECT_EQ(d.antialiased_line_enable, 0);
    EXPECT_EQ(d.depth_bias_clamp, 0.0f);
    b.values[10] = float_bits(1e30f);
    rl_rasterizer_desc_from_values(b.values, &d);
    EXPECT_EQ(d.depth_bias, INT32_MAX) << "out-of-range biases stop at the ends";
}

TEST(state_objects, the_key_follows_the_described_hash)
{
    const uint32_t words[3] = {1, 2, 3};
    // ((1 * 17 + 2) * 17 + 3) * 23
    EXPECT_EQ(rl_state_desc_key(words, 3), uint32_t(((1 * 17 + 2) * 17 + 3) * 23));
    // Every length up to a blend description's against the word-by-word
    // form, over words that overflow.
    uint32_t many[66];
    for (uint32_t i = 0; i < 66; ++i) {
        many[i] = 0x9E3779B9u * (i + 1);
    }
    uint32_t h = 0;
    for (uint32_t n = 0; n <= 66; ++n) {
        EXPECT_EQ(rl_state_desc_key(many, n), h * 23u) << n << " words";
        if (n < 66) {
            h = h * 17u + many[n];
        }
    }
    rl_render_state_block a = defaults();
    rl_render_state_block b = defaults();
    b.values[29] = 7;
    gpu::BlendDesc da;
    gpu::BlendDesc db;
    rl_blend_desc_from_values(a.values, &da);
    rl_blend_desc_from_values(b.values, &db);
    EXPECT_NE(rl_state_desc_key(da), rl_state_desc_key(db)) << "only RT0's write mask differs";
}

TEST(state_objects, one_object_per_description_and_colliding_keys_are_told_apart)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    rl_state_objects_release_all();
    const rl_render_state_block a = defaults();
    gpu::BlendState* const first = rl_blend_state_get(&a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rl_blend_state_get(&a), first);
    EXPECT_EQ(rl_state_object_count(0), 1);

    rl_render_state_block front = defaults();
    front.values[26] = 1;
    EXPECT_NE(rl_blend_state_get(&front), nullptr);
    EXPECT_EQ(rl_blend_state_get(&front), first) << "the blend values did not change";
    EXPECT_NE(rl_rasterizer_state_get(&front), rl_rasterizer_state_get(&a));

    // Two descriptions built to share a key: one word up by 1 and the next
    // down by 17 leave h x 17 + word unchanged. Each gets its own object,
    // and each lookup finds its own again.
    gpu::RasterizerDesc d1;
    rl_rasterizer_desc_from_values(a.values, &d1);
    gpu::RasterizerDesc d2 = d1;
    d2.cull_mode += 1;
    d2.front_counter_clockwise -= 17;
    ASSERT_EQ(rl_state_desc_key(d1), rl_state_desc_key(d2));
    gpu::RasterizerState* const one = rl_rasterizer_state_for(d1);
    gpu::RasterizerState* const two = rl_rasterizer_state_for(d2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(rl_rasterizer_state_for(d1), one);
    EXPECT_EQ(rl_rasterizer_state_for(d2), two);
    gpu::RasterizerDesc got;
    two->GetDesc(&got);
    EXPECT_EQ(got.cull_mode, d2.cull_mode);
    rl_state_objects_release_all();
    EXPECT_EQ(rl_state_object_count(0), 0);
}

TEST(state_values, a_fifth_push_is_dropped_and_bank_b_pops_leave_bank_a)
{
    rl_render_state_block b = defaults();
    rl_state_stacks stacks;
    rl_state_stacks_init(&stacks);
    for (uint32_t v = 1; v <= 5; ++v) {
        b.values[29] = v;
        rl_state_push(&stacks, &b, 0x80, 0);
    }
    b.values[29] = 9;
    rl_state_pop(&stacks, &b, 0x80, 0);
    EXPECT_EQ(b.values[29], 4u) << "the fifth value was never saved";

    b.sampler_a[3] = 11;
    b.sampler_b[3] = 22;
    rl_state_push(&stacks, &b, RL_STACK_SAMPLERS, 0xFFFFFFFFu);
    b.sampler_a[3] = 33;
    b.sampler_b[3] = 44;
    b.sampler_a_dirty = 0;
    b.sampler_b_dirty = 0;
    rl_state_pop(&stacks, &b, RL_STACK_SAMPLERS, 1u << (16 + 3));
    EXPECT_EQ(b.sampler_b[3], 22u);
    EXPECT_EQ(b.sampler_a[3], 33u) << "a bank-B pop never touches bank A";
    EXPECT_EQ(b.sampler_a_dirty, 0u);
    EXPECT_EQ(b.sampler_b_dirty, 1u << 3);
}

TEST(samplers, sixteen_fixed_entries_at_the_anisotropy_level)
{
    struct row {
        uint32_t filter, u, v, w;
    };
    constexpr uint32_t W = gpu::D3D11_TEXTURE_ADDRESS_WRAP;
    constexpr uint32_t C = gpu::D3D11_TEXTURE_ADDRESS_CLAMP;
    constexpr uint32_t B = gpu::D3D11_TEXTURE_ADDRESS_BORDER;
    constexpr uint32_t lin = gpu::D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    constexpr uint32_t ani = gpu::D3D11_FILTER_ANISOTROPIC;
    constexpr uint32_t pt = gpu::D3D11_FILTER_MIN_MAG_MIP_POINT;
    constexpr uint32_t lmp = gpu::D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    const row rows[16] = {
        {lin, W, W, C}, {ani, W, W, C}, {lin, C, C, C}, {pt, C, C, C},
        {pt, W, W, C},  {pt, B, B, C},  {lmp, W, C, C}, {lmp, W, W, C},
        {lmp, C, C, C}, {lin, W, W, C}, {ani, W, W, C}, {lin, C, C, C},
        {pt, C, C, C},  {ani, B, B, C}, {lin, B, B, B}, {gpu::D3D11_FILTER_COMPARISON_MIN_MAG_MIP_LINEAR, B, B, B}};
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    for (int32_t level = 0; level <= 7; ++level) {
        ASSERT_TRUE(rl_samplers_rebuild(level));
        const uint32_t expected_aniso = 1u << (std::clamp(level, 1, 5) - 1);
        for (int32_t i = 0; i < RL_SAMPLERS; ++i) {
            SCOPED_TRACE(testing::Message() << "level " << level << " entry " << i);
            gpu::SamplerState* const sampler = rl_sampler_get(i);
            ASSERT_NE(sampler, nullptr);
            gpu::SamplerDesc d;
            sampler->GetDesc(&d);
            EXPECT_EQ(d.filter, rows[i].filter);
            EXPECT_EQ(d.address_u, rows[i].u);
            EXPECT_EQ(d.address_v, rows[i].v);
            EXPECT_EQ(d.address_w, rows[i].w);
            EXPECT_EQ(d.mip_lod_bias, 0.0f);
            EXPECT_EQ(d.min_lod, 0.0f);
            EXPECT_EQ(d.max_lod, 15.0f);
            const uint32_t aniso = i < 9 ? 1u : i < 14 ? expected_aniso : 0u;
            EXPECT_EQ(d.max_anisotropy, aniso);
            const float border = i == 15 ? 1.0f : 0.0f;
            EXPECT_EQ(d.border_color[0], border);
            EXPECT_EQ(d.border_color[3], border);
            EXPECT_EQ(d.comparison_func, i == 15 ? gpu::D3D11_COMPARISON_LESS_EQUAL : gpu::D3D11_COMPARISON_NEVER);
        }
    }
    EXPECT_EQ(rl_sampler_get(16), nullptr);
    EXPECT_EQ(rl_sampler_get(-1), nullptr);
}

TEST(query_pool, lists_delays_and_pending_results)
{
    rl_test_renderer renderer;
    ASSERT_TRUE(rl_is_started());
    ASSERT_TRUE(rl_query_pool_create()) << "made at start-up";
    // Every query is free after start-up, in index order.
    rl_query_lists lists = rl_query_pool_lists();
    EXPECT_EQ(lists.free_count, RL_QUERY_POOL_SIZE);
    EXPECT_EQ(lists.used_head, -1);
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < RL_QUERY_POOL_SIZE; ++i) {
        taken.push_back(rl_query_alloc());
        ASSERT_EQ(taken.back(), i);
    }
    EXPECT_EQ(rl_query_alloc(), RL_QUERY_NONE) << "the 8,193rd";
    lists = rl_query_pool_lists();
    EXPECT_EQ(lists.free_count, 0);
    EXPECT_EQ(lists.used_head, 0);
    EXPECT_EQ(lists.used_tail, RL_QUERY_POOL_SIZE - 1);
    rl_query_free(5);
    rl_query_free(7);
    lists = rl_query_pool_lists();
    EXPECT_EQ(lists.free_head, 7) << "freed records go to the free head";
    EXPECT_EQ(rl_query_record(7)->next, 5);
    EXPECT_EQ(rl_query_record(7)->previous, -2);
    EXPECT_EQ(rl_query_record(4)->next, 6) << "unlinked from the in-use list";
    EXPECT_EQ(rl_query_record(6)->previous, 4);
    EXPECT_EQ(rl_query_alloc(), 7);
    EXPECT_EQ(rl_query_pool_lists().used_tail, 7);
    for (int32_t i : taken) {
        rl_query_free(i);
    }
    EXPECT_EQ(rl_query_pool_lists().free_count, RL_QUERY_POOL_SIZE);

    // With a read delay of 2 the result cannot appear before the third poll.
    rl_query_set_read_delay(2);
    const int32_t q = rl_query_alloc();
    renderer.platform.script_occlusion(0, 1234);
    rl_query_begin(q);
    rl_query_end(q);
    rl_query_poll_all();
    EXPECT_EQ(rl_query_result(q, false), -1);
    rl_query_poll_all();
    EXPECT_EQ(rl_query_result(q, false), -1);
    rl_query_poll_all();
    EXPECT_EQ(rl_query_result(q, false), 1234);

    // Pending on the device: no answer without waiting, the data with it.
    rl_query_set_read_delay(0);
    renderer.platform.script_occlusion(3, 77);
    rl_query_begin(q);
    rl_query_end(q);
    rl_query_poll_all();
    EXPECT_EQ(rl_query_result(q, false), -1);
    EXPECT_EQ(rl_query_result(q, true), 77);
    rl_query_free(q);

    // The process-wide occlusion query: made at the first begin, then the
    // same one each time.
    renderer.platform.clear_objects();
    for (int i = 0; i < 3; ++i) {
        rl_occlusion_begin();
        rl_occlusion_end();
    }
    const std::vector<gpu::NullObjectRecord> made = renderer.platform.objects();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].kind, gpu::NullObjectKind::query);
    EXPECT_EQ(renderer.platform.invalid_calls(), 0u);
}

}  // namespace
