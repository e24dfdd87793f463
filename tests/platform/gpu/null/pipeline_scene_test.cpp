// The scene the GL image tests render, run on the null backend: its call log
// holds the same draws and dispatch, in order, with the state each saw.
#include "platform/gpu/pipeline_scene.h"

#include <gtest/gtest.h>

#include "platform/gpu/null/gpu_null.h"

namespace gpu {
namespace {

TEST(null_pipeline_scene, LogsTheScenesCallsInOrderWithTheirState)
{
    NullPlatform platform;
    Factory* factory = nullptr;
    Adapter* adapter = nullptr;
    Device* device = nullptr;
    DeviceContext* context = nullptr;
    ASSERT_EQ(CreateDXGIFactory(platform, &factory), S_OK);
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    const uint32_t level = D3D_FEATURE_LEVEL_11_0;
    ASSERT_EQ(D3D11CreateDevice(adapter, 0, &level, 1, &device, nullptr, &context), S_OK);
    {
        scene::Scene s;
        ASSERT_TRUE(scene::build(device, &s));
        platform.clear_calls();
        scene::run(context, s);
        const std::vector<NullCall> calls = platform.calls();
        ASSERT_EQ(calls.size(), 4u);

        struct Expected {
            NullCallKind kind;
            uint32_t topology, count, instances, start;
            int32_t base_vertex;
        };
        const Expected expected[3] = {
            {NullCallKind::draw_indexed_instanced, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, 6, 3, 0, 0},
            {NullCallKind::draw_indexed, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, 9, 1, 6, 4},
            {NullCallKind::draw, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, 2, 1, 12, 0},
        };
        for (int i = 0; i < 3; ++i) {
            const NullCall& c = calls[static_cast<size_t>(i)];
            const Expected& e = expected[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(c.kind, e.kind);
            EXPECT_EQ(c.topology, e.topology);
            EXPECT_EQ(c.count, e.count);
            EXPECT_EQ(c.instance_count, e.instances);
            EXPECT_EQ(c.start, e.start);
            EXPECT_EQ(c.base_vertex, e.base_vertex);
            EXPECT_EQ(c.vs, null_object_id(s.vs));
            EXPECT_EQ(c.ps, null_object_id(s.ps));
            EXPECT_EQ(c.input_layout, null_object_id(s.layout));
            EXPECT_EQ(c.render_targets[0], null_object_id(s.rtv));
            EXPECT_EQ(c.vertex_buffers[0], null_object_id(s.vertices));
            EXPECT_EQ(c.vertex_buffers[1], null_object_id(s.instances));
            EXPECT_EQ(c.vertex_strides[0], sizeof(scene::SceneVertex));
            EXPECT_EQ(c.index_buffer, null_object_id(s.indices));
            EXPECT_EQ(c.index_format, static_cast<uint32_t>(DXGI_FORMAT_R16_UINT));
            EXPECT_EQ(c.viewport.width, 16.0f);
        }
        EXPECT_EQ(calls[3].kind, NullCallKind::dispatch);
        EXPECT_EQ(calls[3].cs, null_object_id(s.cs));
        EXPECT_EQ(calls[3].groups[0], 1u);
        EXPECT_EQ(calls[3].groups[1], 1u);
        EXPECT_EQ(calls[3].groups[2], 1u);
        context->ClearState();
    }
    context->Release();
    device->Release();
    adapter->Release();
    factory->Release();
}

}  // namespace
}  // namespace gpu
