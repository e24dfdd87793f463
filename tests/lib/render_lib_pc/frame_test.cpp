// The renderer's frame operations, clears, draws and the dynamic vertex
// buffer on the null device, checked through the device calls the state
// manager's context sees and the null device's call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "support/counting_context.h"
#include "support/small_texture.h"

namespace {

class frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        r = rl_generic_renderer_get();
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        ASSERT_NE(r, nullptr);
        ASSERT_NE(m, nullptr);
        m->context = &counted;
        counted.clear();
        renderer.platform.clear_calls();
    }
    void TearDown() override
    {
        if (m != nullptr) {
            m->context = nullptr;
        }
    }

    int count_in_order(const std::string& name) const
    {
        return int(std::count(counted.calls().begin(), counted.calls().end(), name));
    }

    rl_test_renderer renderer;
    counting_context counted{rl_get_immediate_context()};
    rl_generic_renderer* r = nullptr;
    rl_generic_state_manager* m = nullptr;
};

// A 4 x 4 RGBA8 render target with its view.
struct small_target {
    small_target() : texture(make_small_texture(rl_get_device(), gpu::D3D11_BIND_RENDER_TARGET))
    {
        gpu::ViewDesc view = {};
        view.dimension = gpu::ViewDimension::texture2d;
        rl_get_device()->CreateRenderTargetView(texture, &view, &rtv);
    }
    ~small_target()
    {
        com_release(&rtv);
        com_release(&texture);
    }
    // The RGBA bytes of texel (0, 0), through a staging copy.
    std::vector<uint8_t> first_texel() const
    {
        gpu::Texture2DDesc desc = {};
        texture->GetDesc(&desc);
        desc.usage = gpu::D3D11_USAGE_STAGING;
        desc.bind_flags = 0;
        desc.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
        gpu::Texture2D* staging = nullptr;
        gpu::DeviceContext* const context = rl_get_immediate_context();
        std::vector<uint8_t> bytes;
        if (rl_get_device()->CreateTexture2D(&desc, nullptr, &staging) == gpu::S_OK) {
            context->CopyResource(staging, texture);
            gpu::MappedSubresource mapped = {};
            if (context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &mapped) == gpu::S_OK) {
                const auto* const p = static_cast<const uint8_t*>(mapped.data);
                bytes.assign(p, p + 4);
                context->Unmap(staging, 0);
            }
            staging->Release();
        }
        return bytes;
    }
    gpu::Texture2D* texture = nullptr;
    gpu::RenderTargetView* rtv = nullptr;
};

TEST_F(frames, begin_frame_binds_the_back_buffer_samplers_and_a_triangle_list)
{
    r->current_topology = 0;
    r->begin_frame();
    EXPECT_EQ(count_in_order("IASetPrimitiveTopology"), 1);
    for (const char* stage : {"PSSetSamplers", "VSSetSamplers", "CSSetSamplers"}) {
        EXPECT_GE(count_in_order(stage), 1) << stage;
    }
    EXPECT_EQ(count_in_order("OMSetRenderTargets"), 1);
    EXPECT_EQ(r->current_topology, gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    EXPECT_TRUE(r->light_volume_lookups_done);

    // A list draw sets no topology again and sees the back buffer and depth.
    ASSERT_TRUE(rl_draw_primitives(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 3));
    EXPECT_EQ(count_in_order("IASetPrimitiveTopology"), 1);
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].topology, gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    EXPECT_EQ(calls[0].render_targets[0], gpu::null_object_id(r->main_window_context->back_buffer_view));
    EXPECT_EQ(calls[0].depth_target, gpu::null_object_id(rl_window_context_depth_view(r->main_window_context)));
}

TEST_F(frames, draws_set_the_topology_only_when_it_changes_and_count_into_the_metrics)
{
    r->begin_frame();
    counted.clear();
    const uint32_t before = r->metrics->draw_calls.load();
    const uint32_t strip = gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
    const uint32_t list = gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    ASSERT_TRUE(rl_draw_primitives(strip, 0, 4));
    ASSERT_TRUE(rl_draw_primitives(strip, 0, 4));
    ASSERT_TRUE(rl_draw_primitives(list, 0, 3));
    EXPECT_EQ(count_in_order("IASetPrimitiveTopology"), 2);
    EXPECT_EQ(count_in_order("Draw"), 3);
    EXPECT_EQ(r->metrics->draw_calls.load() - before, 3u);
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].topology, strip);
    EXPECT_EQ(calls[2].topology, list);
}

TEST_F(frames, bind_back_buffer_takes_the_whole_window_and_counts_the_frame)
{
    m->set_viewport({0, 0, 10, 10});
    const uint32_t frame = r->frame_counter;
    r->bind_back_buffer();
    EXPECT_EQ(r->frame_counter, frame + 1);
    EXPECT_EQ(count_in_order("OMSetRenderTargets"), 1);
    const rl_rect viewport = rl_state_manager_get_viewport_rect(m);
    EXPECT_EQ(viewport.x1, 1280);
    EXPECT_EQ(viewport.y1, 720);
    // The cache still knows the back buffer, so a clear reaches it.
    counted.clear();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    r->clear_targets(black, 1, 1.0f, 0);
    EXPECT_EQ(count_in_order("ClearRenderTargetView"), 1);
    // The pending state was committed and the cache reset after: the next
    // draw binds its state objects anew.
    counted.clear();
    ASSERT_TRUE(rl_draw_primitives(gpu::D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 0, 3));
    EXPECT_EQ(count_in_order("OMSetBlendState"), 1);
}

TEST_F(frames, end_frame_rotates_the_dynamic_buffers_flushes_and_presents)
{
    struct row {
        uint8_t flush_each_frame;
        int flushes;
    };
    for (const row& case_ : {row{1, 1}, row{0, 0}}) {
        r->flush_each_frame = case_.flush_each_frame;
        const uint32_t index = r->dynamic_vertex_index;
        const uint32_t ring_frame = r->constant_ring.frame;
        const uint32_t presented = renderer.platform.presented_frames();
        int32_t offset = 0;
        ASSERT_NE(rl_renderer_map_dynamic_buffer(64, &offset), nullptr);
        rl_renderer_unmap_dynamic_buffer();
        counted.clear();
        r->end_frame();
        EXPECT_EQ(r->dynamic_vertex_index, (index + 1) % 3);
        EXPECT_EQ(r->dynamic_vertex_offset.load(), 0u);
        EXPECT_NE(r->constant_ring.frame, ring_frame);
        EXPECT_EQ(count_in_order("Flush"), case_.flushes);
        EXPECT_EQ(renderer.platform.presented_frames(), presented + 1);
        EXPECT_GE(r->metrics->present_time.value, 0.0f);
        EXPECT_EQ(r->metrics->second_time.value, 0.0f);
    }
}

TEST_F(frames, the_dynamic_buffer_reserves_in_blocks_of_16_up_to_its_size)
{
    int32_t offset = -2;
    ASSERT_NE(rl_renderer_map_dynamic_buffer(1, &offset), nullptr);
    rl_renderer_unmap_dynamic_buffer();
    EXPECT_EQ(offset, 0);
    ASSERT_NE(rl_renderer_map_dynamic_buffer(1, &offset), nullptr);
    rl_renderer_unmap_dynamic_buffer();
    EXPECT_EQ(offset, 16) << "a byte count of 1 reserves 16";

    r->end_frame();
    uint8_t* const whole = rl_renderer_map_dynamic_buffer(int32_t(RL_DYNAMIC_VERTEX_BUFFER_BYTES), &offset);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(offset, 0);
    whole[RL_DYNAMIC_VERTEX_BUFFER_BYTES - 1] = 7;  // the last byte is ours
    rl_renderer_unmap_dynamic_buffer();
    EXPECT_EQ(rl_renderer_map_dynamic_buffer(16, &offset), nullptr);
    EXPECT_EQ(offset, -1);
    // Counts beyond the buffer or below 0 are refused outright.
    r->end_frame();
    EXPECT_EQ(rl_renderer_map_dynamic_buffer(int32_t(RL_DYNAMIC_VERTEX_BUFFER_BYTES) + 1, &offset), nullptr);
    EXPECT_EQ(rl_renderer_map_dynamic_buffer(-16, &offset), nullptr);
    EXPECT_EQ(offset, -1);
    ASSERT_NE(rl_renderer_map_dynamic_buffer(16, &offset), nullptr);
    rl_renderer_unmap_dynamic_buffer();
    EXPECT_EQ(offset, 0);
}

TEST_F(frames, clears_take_the_packed_colour_blue_first_and_the_depth_flags)
{
    small_target target;
    ASSERT_NE(target.rtv, nullptr);
    rl_target_binding binding = {};
    binding.colors[0] = target.rtv;
    rl_state_manager_set_render_targets(m, binding);
    counted.clear();
    r->clear_targets_packed(0xFF0000FFu, 1, 1.0f, 0);
    EXPECT_EQ(target.first_texel(), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(count_in_order("ClearRenderTargetView"), 1);
    EXPECT_EQ(count_in_order("ClearDepthStencilView"), 0);

    // Depth flags without a depth view clear nothing; colour flags clear
    // every bound colour target.
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    counted.clear();
    r->clear_targets(green, 6, 1.0f, 0);
    EXPECT_EQ(counted.total(), 0);
    r->clear_targets(green, 1, 1.0f, 0);
    EXPECT_EQ(target.first_texel(), (std::vector<uint8_t>{0, 255, 0, 255}));

    r->begin_frame();  // back buffer and main depth
    counted.clear();
    r->clear_targets(green, 4, 1.0f, 0);
    EXPECT_EQ(count_in_order("ClearDepthStencilView"), 1);
    EXPECT_EQ(count_in_order("ClearRenderTargetView"), 0);
    rl_state_manager_set_render_targets(m, rl_target_binding{});
}

TEST_F(frames, mode_scopes_apply_their_block_once_per_nesting)
{
    struct scope {
        const char* name;
        void (rl_generic_renderer::*begin)();
        void (rl_generic_renderer::*end)();
    };
    const scope scopes[] = {
        {"full", &rl_generic_renderer::begin_full_mode, &rl_generic_renderer::end_full_mode},
        {"simple", &rl_generic_renderer::begin_simple_mode, &rl_generic_renderer::end_simple_mode},
        {"uncached views", &rl_generic_renderer::push_uncached_views, &rl_generic_renderer::pop_uncached_views}};
    for (const scope& s : scopes) {
        m->mode = 0;
        (r->*s.begin)();
        EXPECT_EQ(m->mode, -1) << s.name;
        EXPECT_EQ(m->begin_depth, 1) << s.name;
        const uint32_t values = m->render_states.values[RL_RS_SOURCE_BLEND];
        (r->*s.begin)();
        EXPECT_EQ(m->begin_depth, s.name[0] == 'u' ? 1 : 2) << s.name;
        (r->*s.end)();
        EXPECT_EQ(m->render_states.values[RL_RS_SOURCE_BLEND], values) << s.name;
        (r->*s.end)();
        EXPECT_EQ(m->begin_depth, 0) << s.name;
        EXPECT_EQ(m->mode, 0) << s.name;
    }
    // The uncached scope turns the view cache off and back on.
    r->push_uncached_views();
    EXPECT_EQ(m->setting_a, 0);
    r->pop_uncached_views();
    EXPECT_EQ(m->setting_a, 1);
}

}  // namespace

namespace {

TEST_F(frames, an_aa_level_change_remakes_the_targets_that_follow_it)
{
    call_trace_clear();
    rl_renderer_take_targets_changed();
    ASSERT_NE(m->window_context, nullptr);
    r->set_aa_level(4);
    EXPECT_EQ(m->window_context->aa_level, 4);
    EXPECT_EQ(m->window_context->aa_level_copy, 4);
    EXPECT_EQ(r->aa_level(), 4);
    const std::vector<std::string> expected = {
        "rl_render_texture_manager_recreate_target",
        "rl_render_texture_manager_recreate_target",
        "rl_render_texture_manager_recreate_target",
        "rl_render_texture_manager_recreate_target",
        "rl_light_resources_refresh",
        "rl_light_resources_refresh",
        "rl_shadow_system_recreate_resources",
    };
    EXPECT_EQ(call_trace_get(), expected);
    EXPECT_TRUE(rl_renderer_take_targets_changed());
    EXPECT_FALSE(rl_renderer_take_targets_changed()) << "taking the mark clears it";
}

}  // namespace
