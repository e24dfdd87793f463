#include <gtest/gtest.h>

#include <cmath>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "support/counting_context.h"

namespace {

// A 4 x 4 RGBA texture with the given binds; null when refused.
gpu::Texture2D* make_texture(uint32_t bind_flags)
{
    gpu::Texture2DDesc desc = {};
    desc.width = desc.height = 4;
    desc.mip_levels = desc.array_size = 1;
    desc.format = gpu::DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.sample_count = 1;
    desc.usage = gpu::D3D11_USAGE_DEFAULT;
    desc.bind_flags = bind_flags;
    gpu::Texture2D* texture = nullptr;
    return rl_get_device()->CreateTexture2D(&desc, nullptr, &texture) == gpu::S_OK ? texture : nullptr;
}

class state_cache : public ::testing::Test {
protected:
    void SetUp() override
    {
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        ASSERT_NE(m, nullptr);
        m->context = &counted;
        m->reset();
        ASSERT_TRUE(rl_state_manager_flush(m));
        counted.clear();
    }
    void TearDown() override
    {
        if (m != nullptr) {
            m->context = nullptr;
        }
    }

    void set_states(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs)
    {
        rl_state_list list;
        for (const auto& [state, value] : pairs) {
            rl_state_list_add(&list, state, value);
        }
        rl_state_manager_apply_state_data(m, list);
    }

    float alpha_threshold() { return rl_constant_block_read(&m->constants, 32)[0]; }

    rl_test_renderer renderer;
    counting_context counted{rl_get_immediate_context()};
    rl_generic_state_manager* m = nullptr;
};

TEST_F(state_cache, flush_binds_each_state_object_only_when_it_changes)
{
    set_states({{RL_RS_BLEND_ENABLE, 1}, {RL_RS_SOURCE_BLEND, 2}, {RL_RS_DEST_BLEND, 4}});
    ASSERT_TRUE(rl_state_manager_flush(m));
    EXPECT_EQ(counted.count("OMSetBlendState"), 1);
    EXPECT_EQ(counted.count("OMSetDepthStencilState"), 0);
    EXPECT_EQ(counted.count("RSSetState"), 0);
    EXPECT_EQ(m->render_states.dirty, 0u);

    // Nothing dirty, and a value set back to what it was: no call.
    counted.clear();
    ASSERT_TRUE(rl_state_manager_flush(m));
    set_states({{RL_RS_BLEND_ENABLE, 1}});
    ASSERT_TRUE(rl_state_manager_flush(m));
    EXPECT_EQ(counted.total(), 0);

    // A change that leads back to the applied object binds nothing either.
    set_states({{RL_RS_DEPTH_WRITE, 0}});
    set_states({{RL_RS_DEPTH_WRITE, 1}});
    counted.clear();
    ASSERT_TRUE(rl_state_manager_flush(m));
    EXPECT_EQ(counted.count("OMSetDepthStencilState"), 0);

    // The blend factor and the stencil reference rebind the same objects.
    set_states({{34, 0x80FF0000u}, {18, 5}, {RL_RS_CULL_MODE, 2}});
    ASSERT_TRUE(rl_state_manager_flush(m));
    EXPECT_EQ(counted.count("OMSetBlendState"), 1);
    EXPECT_EQ(counted.count("OMSetDepthStencilState"), 1);
    EXPECT_EQ(counted.count("RSSetState"), 1);

    gpu::DeviceContext* const immediate = rl_get_immediate_context();
    immediate->Draw(3, 0);
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_FALSE(calls.empty());
    const gpu::NullCall& draw = calls.back();
    EXPECT_FLOAT_EQ(draw.blend_factor[0], 1.0f);
    EXPECT_FLOAT_EQ(draw.blend_factor[1], 0.0f);
    EXPECT_FLOAT_EQ(draw.blend_factor[2], 0.0f);
    EXPECT_NEAR(draw.blend_factor[3], 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(draw.stencil_ref, 5u);
}

TEST_F(state_cache, alpha_threshold_follows_the_test_function)
{
    struct row {
        uint32_t enable, function, reference;
        float threshold;
    };
    const row rows[] = {
        {1, 3, 128, 128.0f / 255.0f + 0.0001f},  // greater
        {1, 4, 51, 51.0f / 255.0f},              // greater-equal
        {1, 2, 128, -1.0f},                      // any other function
        {0, 4, 128, -1.0f},                      // test off
    };
    for (const row& r : rows) {
        set_states({{RL_RS_ALPHA_TEST_ENABLE, r.enable},
                    {RL_RS_ALPHA_FUNCTION, r.function},
                    {RL_RS_ALPHA_REFERENCE, r.reference}});
        m->render_states.dirty |= RL_DIRTY_ALPHA_TEST;
        ASSERT_TRUE(rl_state_manager_flush(m));
        EXPECT_FLOAT_EQ(alpha_threshold(), r.threshold) << r.function << " " << r.enable;
    }
}

TEST_F(state_cache, streams_and_index_buffer_bind_on_change_only)
{
    gpu::BufferDesc desc = {};
    desc.byte_width = 256;
    desc.usage = gpu::D3D11_USAGE_DEFAULT;
    desc.bind_flags = gpu::D3D11_BIND_VERTEX_BUFFER | gpu::D3D11_BIND_INDEX_BUFFER;
    gpu::Buffer* buffer = nullptr;
    ASSERT_EQ(rl_get_device()->CreateBuffer(&desc, nullptr, &buffer), gpu::S_OK);

    rl_state_manager_set_vertex_stream(m, 2, {buffer, 0, 28});
    rl_state_manager_set_vertex_stream(m, 2, {buffer, 0, 28});
    rl_state_manager_set_vertex_stream(m, 2, {buffer, 28, 28});
    rl_state_manager_set_vertex_stream(m, 16, {buffer, 0, 28});  // out of range
    EXPECT_EQ(counted.count("IASetVertexBuffers"), 2);

    rl_state_manager_set_index_buffer(m, {buffer, 0, RL_INDEX_FORMAT_R16_UINT});
    rl_state_manager_set_index_buffer(m, {buffer, 0, RL_INDEX_FORMAT_R16_UINT});
    EXPECT_EQ(counted.count("IASetIndexBuffer"), 1);

    // The clear unbinds the one bound stream and the index buffer.
    counted.clear();
    rl_state_manager_clear_vertex_streams(m);
    EXPECT_EQ(counted.count("IASetVertexBuffers"), 1);
    EXPECT_EQ(counted.count("IASetIndexBuffer"), 1);
    rl_state_manager_clear_vertex_streams(m);
    EXPECT_EQ(counted.total(), 2);
    buffer->Release();
}

TEST_F(state_cache, targets_with_uavs_take_the_combined_call)
{
    gpu::Texture2D* texture = make_texture(gpu::D3D11_BIND_RENDER_TARGET | gpu::D3D11_BIND_UNORDERED_ACCESS);
    ASSERT_NE(texture, nullptr);
    gpu::RenderTargetView* target = nullptr;
    gpu::UnorderedAccessView* uav = nullptr;
    ASSERT_EQ(rl_get_device()->CreateRenderTargetView(texture, nullptr, &target), gpu::S_OK);
    ASSERT_EQ(rl_get_device()->CreateUnorderedAccessView(texture, nullptr, &uav), gpu::S_OK);

    rl_target_binding binding = {};
    binding.colors[0] = target;
    rl_state_manager_set_render_targets(m, binding);
    rl_state_manager_set_render_targets(m, binding);  // always issued
    EXPECT_EQ(counted.count("OMSetRenderTargets"), 2);

    binding.uavs[0] = uav;
    rl_state_manager_set_render_targets(m, binding);
    EXPECT_EQ(counted.count("OMSetRenderTargetsAndUnorderedAccessViews"), 1);
    EXPECT_EQ(rl_state_manager_get_targets(m).uavs[0], uav);
    EXPECT_EQ(renderer.platform.invalid_calls(), 0u);

    rl_state_manager_set_render_targets(m, rl_target_binding{});
    uav->Release();
    target->Release();
    texture->Release();
}

TEST_F(state_cache, engine_texture_slots_map_to_their_registers)
{
    gpu::Texture2D* texture = make_texture(gpu::D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(texture, nullptr);
    gpu::ShaderResourceView* view = nullptr;
    ASSERT_EQ(rl_get_device()->CreateShaderResourceView(texture, nullptr, &view), gpu::S_OK);

    const std::pair<int32_t, int32_t> pixel_slots[] = {{0, 14}, {3, 15}, {12, 8}, {19, 9}, {22, 8}, {25, 13}};
    for (const auto& [slot, reg] : pixel_slots) {
        rl_state_manager_set_engine_texture_view(m, slot, view);
        EXPECT_EQ(m->ps_textures.views[reg], view) << slot;
        rl_state_manager_set_engine_texture_view(m, slot, nullptr);
    }
    rl_state_manager_set_engine_texture_view(m, 23, view);
    EXPECT_EQ(m->vs_textures.views[8], view);
    counted.clear();
    rl_state_manager_set_engine_texture_view(m, 23, view);  // unchanged
    rl_state_manager_set_engine_texture_view(m, 26, view);  // no such slot
    EXPECT_EQ(counted.total(), 0);
    m->unbind_textures();
    EXPECT_EQ(counted.count("VSSetShaderResources"), 1);
    EXPECT_EQ(counted.count("PSSetShaderResources"), 0);
    view->Release();
    texture->Release();
}

TEST_F(state_cache, record_only_mode_reaches_no_device)
{
    m->set_deferred(RL_CONTEXT_RECORD_ONLY);
    set_states({{RL_RS_BLEND_ENABLE, 1}, {RL_RS_CULL_MODE, 1}});
    EXPECT_TRUE(rl_state_manager_flush(m));
    rl_state_manager_set_render_targets(m, rl_target_binding{});
    rl_state_manager_set_index_buffer(m, {nullptr, 4, RL_INDEX_FORMAT_R16_UINT});
    EXPECT_EQ(counted.total(), 0);
    m->set_deferred(0);
}

}  // namespace
