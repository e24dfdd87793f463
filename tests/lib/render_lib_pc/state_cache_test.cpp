#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_data.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_samplers.h"
#include "lib/render_lib_pc/rl_test_programs.h"
#include "support/counting_context.h"
#include "support/debug_capture.h"
#include "support/small_texture.h"

namespace {

// A 4 x 4 RGBA texture with the given binds; null when refused.
gpu::Texture2D* make_texture(uint32_t bind_flags)
{
    return make_small_texture(rl_get_device(), bind_flags);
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
        rl_resource_manager_set_device(rl_get_device(), rl_get_immediate_context());
        if (m != nullptr) {
            rl_state_manager_set_shader(m, nullptr, 0);
            m->context = nullptr;
        }
    }

    // Program binds go to the resource manager's context: count them too.
    void count_program_binds() { rl_resource_manager_set_device(rl_get_device(), &counted); }

    int32_t format_of_kind(int32_t kind)
    {
        return static_cast<rl_generic_vertex_format_library*>(rl_vertex_format_library::instance())->kind_map[kind];
    }

    void set_states(std::initializer_list<std::pair<uint32_t, uint32_t>> state_pairs)
    {
        rl_state_list list;
        for (const auto& [state, value] : state_pairs) {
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

TEST_F(state_cache, set_shader_binds_programs_on_change_and_follows_the_selection_flags)
{
    rl_test_programs programs;
    rl_fixed_shader shader;
    shader.programs = {programs.make(1, k_test_vertex_position), nullptr, programs.make(2, k_test_pixel),
                       programs.make(4, k_test_compute)};
    count_program_binds();
    struct row {
        const char* what;
        uint8_t flag_c, flag_d;
        int32_t pass;
        int vs, ps, cs;  // calls expected
        bool pixel_bound;
    };
    const row rows[] = {
        {"first bind", 0, 0, 0, 1, 1, 1, true},      {"same again", 0, 0, 0, 0, 0, 0, true},
        {"another pass", 0, 0, 1, 1, 1, 1, true},    {"depth only", 1, 0, 1, 1, 1, 1, false},
        {"depth only kept", 1, 1, 1, 1, 1, 1, true},
    };
    for (const row& r : rows) {
        counted.clear();
        m->render_states.dirty = 0;
        m->setting_c = r.flag_c;
        m->setting_d = r.flag_d;
        rl_state_manager_set_shader(m, &shader, r.pass);
        EXPECT_EQ(counted.count("VSSetShader"), r.vs) << r.what;
        EXPECT_EQ(counted.count("PSSetShader"), r.ps) << r.what;
        EXPECT_EQ(counted.count("CSSetShader"), r.cs) << r.what;
        EXPECT_EQ(m->render_states.dirty, r.vs != 0 ? RL_DIRTY_VERTEX_FORMAT : 0u) << r.what;
        rl_get_immediate_context()->Draw(3, 0);
        EXPECT_EQ(renderer.platform.calls().back().ps != 0, r.pixel_bound) << r.what;
    }
    m->setting_c = m->setting_d = 0;

    // No shader: all three unbound once; record-only mode binds nothing.
    counted.clear();
    rl_state_manager_set_shader(m, nullptr, 0);
    rl_state_manager_set_shader(m, nullptr, 0);
    EXPECT_EQ(counted.total(), 3);
    m->set_deferred(RL_CONTEXT_RECORD_ONLY);
    rl_state_manager_set_shader(m, &shader, 0);
    EXPECT_EQ(counted.total(), 3);
    m->set_deferred(0);
}

TEST_F(state_cache, flush_applies_the_input_layout_of_the_pass_and_format_first)
{
    rl_test_programs programs;
    rl_fixed_shader position_only;
    position_only.programs = {programs.make(1, k_test_vertex_position), nullptr, programs.make(2, k_test_pixel),
                              nullptr};
    rl_fixed_shader with_color;
    with_color.programs = {programs.make(1, k_test_vertex_color, "needs_color"), nullptr, position_only.programs.pixel,
                           nullptr};
    rl_vertex_format_library* const library = rl_vertex_format_library::instance();
    const int32_t position_format = format_of_kind(10);  // one element: the position
    ASSERT_GE(position_format, 0);

    rl_state_manager_set_shader(m, &position_only, 0);
    rl_set_vertex_format(library, position_format);
    counted.clear();
    set_states({{RL_RS_BLEND_ENABLE, 1},
                {RL_RS_ALPHA_TEST_ENABLE, 1},
                {RL_RS_ALPHA_FUNCTION, 3},
                {RL_RS_ALPHA_REFERENCE, 128}});
    ASSERT_TRUE(rl_state_manager_flush(m));
    // Layout first, the blend object last (the constants go through the
    // ring in between).
    EXPECT_EQ(counted.calls(), (std::vector<std::string>{"IASetInputLayout", "OMSetBlendState"}));
    EXPECT_FLOAT_EQ(alpha_threshold(), 128.0f / 255.0f + 0.0001f);
    EXPECT_NE(m->input_layout, nullptr);

    // The same layout again binds nothing; selecting the format it holds
    // raises nothing.
    counted.clear();
    rl_set_vertex_format(library, position_format);
    EXPECT_EQ(m->render_states.dirty, 0u);
    rl_state_manager_set_shader(m, &with_color, 0);
    {
        // A format that lacks COLOR0: the draw is skipped, logged once.
        debug_error_capture errors;
        set_states({{RL_RS_CULL_MODE, 1}});
        EXPECT_FALSE(rl_state_manager_flush(m));
        EXPECT_FALSE(rl_state_manager_flush(m));
        EXPECT_EQ(m->render_states.dirty & (RL_DIRTY_VERTEX_FORMAT | RL_DIRTY_RASTERIZER),
                  RL_DIRTY_VERTEX_FORMAT | RL_DIRTY_RASTERIZER);
        const std::string header = "Creating input layout error for vertex shader [needs_color]";
        const size_t first = errors.lines.find(header);
        EXPECT_NE(first, std::string::npos) << errors.lines;
        EXPECT_EQ(errors.lines.find(header, first + 1), std::string::npos) << errors.lines;
        EXPECT_NE(errors.lines.find("\tPOSITION0\tOffs: 0\tFmt: "), std::string::npos) << errors.lines;
        EXPECT_EQ(counted.total(), 0);
    }
    // Clearing the selection draws without vertex input: no layout.
    rl_set_vertex_format(library, -1);
    ASSERT_TRUE(rl_state_manager_flush(m));
    EXPECT_EQ(counted.count("IASetInputLayout"), 1);
    EXPECT_EQ(m->input_layout, nullptr);
}

TEST_F(state_cache, samplers_viewport_and_scissor_reach_the_context)
{
    ASSERT_TRUE(rl_samplers_build(1));
    int built = 0;
    for (int32_t i = 0; i < RL_SAMPLERS; ++i) {
        built += rl_sampler_get(i) != nullptr ? 1 : 0;
    }
    rl_state_manager_bind_samplers(m);
    EXPECT_EQ(counted.count("PSSetSamplers"), built);
    EXPECT_EQ(counted.count("VSSetSamplers"), built);
    EXPECT_EQ(counted.count("CSSetSamplers"), built);

    counted.clear();
    m->set_viewport({0, 0, 640, 360});
    m->set_depth_range(0.25f, 0.5f);
    m->set_scissor_rect({1, 2, 3, 4});
    EXPECT_EQ(counted.count("RSSetViewports"), 2);
    EXPECT_EQ(counted.count("RSSetScissorRects"), 1);
    rl_get_immediate_context()->Draw(3, 0);
    const gpu::NullCall draw = renderer.platform.calls().back();
    EXPECT_FLOAT_EQ(draw.viewport.width, 640.0f);
    EXPECT_FLOAT_EQ(draw.viewport.min_depth, 0.25f);
    EXPECT_EQ(draw.scissor.right, 3);

    m->set_deferred(RL_CONTEXT_RECORD_ONLY);
    counted.clear();
    m->set_viewport({0, 0, 8, 8});
    rl_state_manager_bind_samplers(m);
    EXPECT_EQ(counted.total(), 0);
    EXPECT_EQ(rl_state_manager_get_viewport_rect(m).x1, 8);  // stored all the same
    m->set_deferred(0);
}

TEST_F(state_cache, camera_constants_place_the_object_relative_to_the_eye)
{
    m->render_origin = {100.0f, 0.0f, 0.0f};
    m->set_camera_offset({1.0f, 2.0f, 3.0f});  // eye at (101, 2, 3)
    const matrix44 view = rl_matrix44(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    const matrix44 projection = rl_matrix44(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0);
    m->set_camera(view, projection);
    matrix43 object = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {110.0f, 20.0f, 30.0f}};
    rl_state_manager_set_object_transform(m, object);

    const float* const eye = rl_constant_block_read(&m->constants, 21);
    EXPECT_EQ((std::vector<float>(eye, eye + 3)), (std::vector<float>{101.0f, 2.0f, 3.0f}));
    // Register i of 28 is column i with the eye-relative translation:
    // dot(register, (p, 1)) places p.
    const float* const rows = rl_constant_block_read(&m->constants, 28);
    const float expected_rows[12] = {0, -1, 0, 9, 1, 0, 0, 18, 0, 0, 1, 27};
    for (int i = 0; i < 12; ++i) {
        EXPECT_FLOAT_EQ(rows[i], expected_rows[i]) << i;
    }
    // 19 and 18: the view-projection and view matrices, transposed.
    const float* const vp = rl_constant_block_read(&m->constants, 19);
    const float* const v = rl_constant_block_read(&m->constants, 18);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(vp[r * 4 + c], rl_get(m->view_projection, c, r)) << r << c;
            EXPECT_FLOAT_EQ(v[r * 4 + c], rl_get(view, c, r)) << r << c;
        }
    }
    // Record-only mode writes nothing.
    m->set_deferred(RL_CONTEXT_RECORD_ONLY);
    object.pos = {0.0f, 0.0f, 0.0f};
    rl_state_manager_set_object_transform(m, object);
    EXPECT_FLOAT_EQ(rl_constant_block_read(&m->constants, 28)[3], 9.0f);
    m->set_deferred(0);
}

TEST_F(state_cache, texture_views_are_cached_per_id_only_while_caching_is_on)
{
    gpu::Texture2D* texture = make_texture(gpu::D3D11_BIND_SHADER_RESOURCE);
    ASSERT_NE(texture, nullptr);
    gpu::ShaderResourceView* view = nullptr;
    ASSERT_EQ(rl_get_device()->CreateShaderResourceView(texture, nullptr, &view), gpu::S_OK);
    ASSERT_TRUE(bmpman_init(nullptr, nullptr, nullptr, 64, nullptr));

    // Caching on: the first lookup resolves (no bitmap: no view) and is
    // remembered, so a view planted for the id is what later lookups give.
    m->set_setting_a(1);
    EXPECT_EQ(rl_get_texture_view(m, 5), nullptr);
    EXPECT_EQ(m->view_cache.ids[5], 5);
    m->view_cache.views[5] = view;
    EXPECT_EQ(rl_get_texture_view(m, 5), view);
    rl_state_manager_set_engine_texture(m, 0, 5);
    EXPECT_EQ(m->ps_textures.views[14], view);
    EXPECT_EQ(m->ps_textures.ids[14], 5);
    EXPECT_EQ(rl_get_texture_view(m, -1), nullptr);

    // Caching off: every lookup resolves again, and the switch unbound the
    // textures.
    m->set_setting_a(0);
    EXPECT_EQ(m->ps_textures.views[14], nullptr);
    m->view_cache.ids[5] = 5;
    m->view_cache.views[5] = view;
    EXPECT_EQ(rl_get_texture_view(m, 5), nullptr);
    m->set_setting_a(1);
    bmpman_shutdown();
    view->Release();
    texture->Release();
}

TEST_F(state_cache, a_recording_replays_into_another_cache)
{
    rl_generic_state_manager* const other = rl_generic_state_manager_create();
    ASSERT_NE(other, nullptr);
    other->set_deferred(RL_CONTEXT_RECORD_ONLY);
    // Right after creation the recorder copy matches nothing: every value
    // and the sampler pair go into the record.
    set_states({{RL_RS_BLEND_ENABLE, 1}, {RL_RS_CULL_MODE, 3}});
    rl_state_list samplers;
    rl_state_list_add_sampler(&samplers, 0, 0, 7);
    rl_state_manager_apply_state_data(m, samplers);
    const matrix43 object = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {4.0f, 5.0f, 6.0f}};
    rl_state_manager_set_object_transform(m, object);
    const float tint[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    rl_state_manager_set_tint_color(m, tint);
    EXPECT_EQ(rl_state_manager_record_size(m), RL_STATE_DATA_RECORD_BYTES + 56 + 8 * 52);

    // Too small by one byte: false, and the recorder copy is unchanged.
    std::vector<uint8_t> buffer(2048, 0);
    const size_t needed = RL_STATE_DATA_RECORD_BYTES + 48 + 4 + 8 * 52;
    size_t position = 2;  // the record starts at the next multiple of 4
    EXPECT_FALSE(rl_state_manager_record_state(m, buffer.data(), &position, 4 + needed - 1));
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(rl_state_manager_record_size(m), RL_STATE_DATA_RECORD_BYTES + 56 + 8 * 52);

    ASSERT_TRUE(rl_state_manager_record_state(m, buffer.data(), &position, buffer.size()));
    EXPECT_EQ(position, 4 + needed);
    EXPECT_EQ(rl_state_manager_record_size(m), RL_STATE_DATA_RECORD_BYTES + 56);  // nothing changed since

    other->render_states.dirty = 0;
    size_t read = 2;
    ASSERT_TRUE(rl_state_manager_replay_state(other, buffer.data(), &read, position));
    EXPECT_EQ(read, position);
    EXPECT_EQ(std::memcmp(other->render_states.values, m->render_states.values, sizeof m->render_states.values), 0);
    EXPECT_EQ(other->render_states.sampler_a[0], 7u);
    EXPECT_EQ(other->render_states.sampler_a_dirty & 1u, 1u);
    EXPECT_EQ(other->render_states.dirty,
              RL_DIRTY_ALPHA_TEST | RL_DIRTY_BLEND | RL_DIRTY_DEPTH_STENCIL | RL_DIRTY_RASTERIZER);
    EXPECT_FLOAT_EQ(other->state_data->tint_color[1], 0.25f);
    EXPECT_FLOAT_EQ(rl_state_manager_get_transform(other).pos.y, 5.0f);

    // A second recording holds only what changed; a record cut short is
    // refused whole.
    set_states({{RL_RS_CULL_MODE, 1}});
    size_t second = 0;
    ASSERT_TRUE(rl_state_manager_record_state(m, buffer.data(), &second, buffer.size()));
    EXPECT_EQ(second, RL_STATE_DATA_RECORD_BYTES + 48 + 4 + 8u);
    size_t cut = 0;
    EXPECT_FALSE(rl_state_manager_replay_state(other, buffer.data(), &cut, second - 1));
    EXPECT_EQ(cut, 0u);
    EXPECT_EQ(other->render_states.values[RL_RS_CULL_MODE], 3u);
    other->release();
}
}  // namespace
