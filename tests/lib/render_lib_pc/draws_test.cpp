// Mesh-part draws, instanced batches, light-volume marking and the
// back-buffer read-back on the null device, checked through its call log
// and the bytes of its textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_static_objects.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_vertex_format_library.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "support/memory_image_writer.h"

namespace {

gpu::Buffer* make_buffer(uint32_t bytes, uint32_t bind)
{
    gpu::BufferDesc desc = {};
    desc.byte_width = bytes;
    desc.usage = gpu::D3D11_USAGE_DEFAULT;
    desc.bind_flags = bind;
    gpu::Buffer* buffer = nullptr;
    return rl_get_device()->CreateBuffer(&desc, nullptr, &buffer) == gpu::S_OK ? buffer : nullptr;
}

// A mesh of two LOD rows and three part columns over one vertex and one
// index buffer, with two material records.
class draws : public ::testing::Test {
protected:
    void SetUp() override
    {
        r = rl_generic_renderer_get();
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
        vertices = make_buffer(4096, gpu::D3D11_BIND_VERTEX_BUFFER);
        indices = make_buffer(4096, gpu::D3D11_BIND_INDEX_BUFFER);
        for (int32_t i = 0; i < 6; ++i) {
            parts[i] = {uint32_t(6 + i), uint32_t(100 * i), uint32_t(i % 2)};
        }
        materials[0] = {32, 3, vertices};
        materials[1] = {24, 200, vertices};
        mesh.parts = parts;
        mesh.lod_count = 2;
        mesh.part_count = 3;
        mesh.materials = materials;
        mesh.material_count = 2;
        mesh.index_buffer = indices;
        r->begin_frame();
        renderer.platform.clear_calls();
    }
    void TearDown() override
    {
        m->instancing = 0;
        r->draw_mode_override = 255;
        vertices->Release();
        indices->Release();
    }

    rl_test_renderer renderer;
    rl_generic_renderer* r = nullptr;
    rl_generic_state_manager* m = nullptr;
    gpu::Buffer* vertices = nullptr;
    gpu::Buffer* indices = nullptr;
    rl_mesh_part parts[6];
    rl_mesh_material materials[2];
    rl_mesh mesh;
};

TEST_F(draws, a_mesh_part_draws_a_strip_or_a_list_from_its_tables)
{
    struct row {
        const char* what;
        uint8_t kind, override_kind;
        uint32_t index_size;
        int32_t lod, part;
        uint32_t topology, format;  // 0: no draw
    };
    const row rows[] = {
        {"kind 0: strip", 0, 255, 2, 1, 2, 5, 57},   {"kind 3: list", 3, 255, 4, 0, 1, 4, 42},
        {"kind 0 overridden", 0, 1, 2, 0, 0, 4, 57}, {"override 0 on a list mesh", 2, 0, 2, 0, 0, 5, 57},
        {"LOD row outside", 0, 255, 2, 2, 0, 0, 0},  {"part column outside", 0, 255, 2, 0, 3, 0, 0},
        {"negative part", 0, 255, 2, 0, -1, 0, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        renderer.platform.clear_calls();
        mesh.kind = c.kind;
        mesh.index_size = c.index_size;
        r->draw_mode_override = c.override_kind;
        rl_draw_mesh_part(&mesh, c.lod, c.part, 1, 0, 0);
        const std::vector<gpu::NullCall> calls = renderer.platform.calls();
        if (c.topology == 0) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        const rl_mesh_part& p = parts[c.lod * 3 + c.part];
        EXPECT_EQ(calls[0].kind, gpu::NullCallKind::draw_indexed);
        EXPECT_EQ(calls[0].topology, c.topology);
        EXPECT_EQ(calls[0].count, p.index_count);
        EXPECT_EQ(calls[0].start, p.first_index);
        EXPECT_EQ(calls[0].index_format, c.format);
        EXPECT_EQ(calls[0].vertex_strides[0], materials[p.material_index].vertex_stride);
    }
    // The second material's vertex-format index, 200, selects no format.
    rl_draw_mesh_part(&mesh, 0, 1, 1, 0, 0);
    EXPECT_EQ(m->vertex_format, -1);
    rl_draw_mesh_part(&mesh, 0, 0, 1, 0, 0);
    EXPECT_EQ(m->vertex_format, rl_vertex_format_library::instance()->kind_map[3]);

    // Instancing: stream 4 from the dynamic buffer; nothing with draw-enable
    // clear.
    renderer.platform.clear_calls();
    m->instancing = 1;
    rl_draw_mesh_part(&mesh, 0, 1, 12, 256, 64);
    m->draw_enabled = 0;
    rl_draw_mesh_part(&mesh, 0, 1, 12, 256, 64);
    m->draw_enabled = 1;
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, gpu::NullCallKind::draw_indexed_instanced);
    EXPECT_EQ(calls[0].instance_count, 12u);
    EXPECT_EQ(calls[0].vertex_buffers[4], gpu::null_object_id(rl_renderer_dynamic_buffer()));
    EXPECT_EQ(calls[0].vertex_offsets[4], 256u);
    EXPECT_EQ(calls[0].vertex_strides[4], 64u);
}

// Entries with equal group keys share a run, also across a skipped entry;
// each run draws from its offset with stride 64.
TEST_F(draws, instanced_batches_draw_one_run_per_group_key)
{
    std::vector<matrix44> matrices(8, rl_identity_matrix44);
    for (int32_t i = 0; i < 8; ++i) {
        matrices[i].row[3] = _mm_setr_ps(float(i), 0.0f, 0.0f, 1.0f);
    }
    const rl_instance_entry entries[] = {
        {0, 7, 10, 30}, {1, 7, 10, 30}, {RL_INSTANCE_SKIP, 9, 0, 3}, {2, 7, 10, 30}, {3, 8, 40, 60}, {5, 7, 10, 30},
    };
    rl_instance_pools_reset();
    rl_instance_draw* const record = rl_instance_draw_alloc();
    ASSERT_NE(record, nullptr);
    rl_instance_draw_fill(record, &mesh, 0, entries, 6, matrices.data());
    ASSERT_EQ(record->ready, 1);
    rl_instance_draw_submit(record);
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    struct run {
        uint32_t instances, start, count, first_matrix;
    };
    const run runs[] = {{3, 10, 30, 0}, {1, 40, 60, 3}, {1, 10, 30, 4}};
    ASSERT_EQ(calls.size(), 3u);
    const uint32_t base = record->first_run->offset;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].kind, gpu::NullCallKind::draw_indexed_instanced);
        EXPECT_EQ(calls[i].instance_count, runs[i].instances);
        EXPECT_EQ(calls[i].start, runs[i].start);
        EXPECT_EQ(calls[i].count, runs[i].count);
        EXPECT_EQ(calls[i].vertex_offsets[4], base + runs[i].first_matrix * 64);
        EXPECT_EQ(calls[i].vertex_strides[4], 64u);
    }

    // Out of dynamic buffer: flag 2, the record stays not ready.
    rl_renderer_metrics* const metrics = r->metrics;
    metrics->warnings = 0;
    int32_t offset = 0;
    while (rl_renderer_map_dynamic_buffer(1 << 20, &offset) != nullptr) {
        rl_renderer_unmap_dynamic_buffer();
    }
    rl_instance_draw* const starved = rl_instance_draw_alloc();
    rl_instance_draw_fill(starved, &mesh, 0, entries, 6, matrices.data());
    EXPECT_EQ(starved->ready, 0);
    EXPECT_EQ(metrics->warnings & RL_METRICS_DYNAMIC_BUFFER_FULL, RL_METRICS_DYNAMIC_BUFFER_FULL);
}

TEST_F(draws, the_run_pool_stops_the_walk_past_19999_runs)
{
    r->end_frame();  // a fresh dynamic buffer
    constexpr int32_t k_entries = 20000;
    std::vector<rl_instance_entry> entries(k_entries);
    for (int32_t i = 0; i < k_entries; ++i) {
        entries[i] = {0, uint32_t(i), 0, 3};  // every entry its own run
    }
    std::vector<matrix44> matrices(1, rl_identity_matrix44);
    r->metrics->warnings = 0;
    rl_instance_pools_reset();
    rl_instance_draw* const record = rl_instance_draw_alloc();
    rl_instance_draw_fill(record, &mesh, 0, entries.data(), k_entries, matrices.data());
    EXPECT_EQ(record->ready, 0);
    EXPECT_EQ(r->metrics->warnings & RL_METRICS_INSTANCE_RUNS_FULL, RL_METRICS_INSTANCE_RUNS_FULL);
    for (int32_t i = 1; i < RL_INSTANCE_DRAWS; ++i) {
        ASSERT_NE(rl_instance_draw_alloc(), nullptr);
    }
    EXPECT_EQ(rl_instance_draw_alloc(), nullptr);
}

// The marking pairs, transcribed once from the table of pairs for each
// (front, second).
TEST_F(draws, light_volume_states_follow_front_and_second)
{
    struct row {
        bool front, second;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> head = {{12, 1}, {14, 6}, {13, 1}, {21, 1}, {22, 6}};
    const std::vector<std::pair<uint32_t, uint32_t>> tail = {{26, 2}, {7, 1}, {8, 0}, {29, 0}, {5, 0}, {0, 0}};
    const row rows[] = {
        {true, true, {{15, 0}, {23, 0}, {17, 0}, {25, 0}, {16, 3}, {24, 2}}},
        {true, false, {{15, 0}, {23, 0}, {17, 0}, {25, 0}, {16, 2}, {24, 3}}},
        {false, false, {{16, 0}, {24, 0}, {15, 0}, {23, 0}, {17, 3}, {25, 2}}},
        {false, true, {{16, 0}, {24, 0}, {15, 0}, {23, 0}, {17, 2}, {25, 3}}},
    };
    for (const row& c : rows) {
        rl_state_list list;
        rl_light_volume_stencil_states(c.front, c.second, &list);
        std::vector<std::pair<uint32_t, uint32_t>> expected = head;
        expected.insert(expected.end(), c.pairs.begin(), c.pairs.end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        std::vector<std::pair<uint32_t, uint32_t>> got;
        for (int32_t i = 0; i < list.count; ++i) {
            got.emplace_back(list.pairs[i].state, list.pairs[i].value);
        }
        EXPECT_EQ(got, expected) << c.front << c.second;
    }
}

TEST_F(draws, light_volume_constants_and_shapes)
{
    struct cone {
        float angle;
        float clamped, segments;
    };
    const float pi = 3.14159265f;
    const cone cones[] = {{pi / 4, pi / 4, 1.0f}, {pi / 8, pi / 8, 0.0f}, {2.0f, 1.5707964f, 5.0f}, {0.5f, 0.5f, 1.0f}};
    for (const cone& c : cones) {
        float out[4];
        rl_light_volume_cone_parameters(c.angle, 1.5f, 20.0f, out);
        EXPECT_FLOAT_EQ(out[0], c.clamped) << c.angle;
        EXPECT_EQ(out[1], 1.5f);
        EXPECT_EQ(out[2], 20.0f);
        EXPECT_EQ(out[3], c.segments) << c.angle;
    }
    float tube[2];
    rl_light_volume_tube_size(1.5f, 4.0f, 9.0f, tube);
    EXPECT_EQ(tube[0], 6.0f);
    EXPECT_EQ(tube[1], 9.0f);

    // Each type draws its shape and every state comes back.
    struct volume : rl_light_volume_object {
        void draw(const matrix43&) override
        {
            ++draws;
            stencil_pass = rl_state_manager_get_render_state(rl_get_state_manager(), 16);
            format = static_cast<rl_generic_state_manager*>(rl_get_state_manager())->vertex_format;
        }
        int32_t draws = 0;
        uint32_t stencil_pass = 0;
        int32_t format = -2;
    };
    rl_light* const light = rl_light_alloc();
    ASSERT_NE(light, nullptr);
    light->outer_radius = 5.0f;
    uint32_t before[RL_RENDER_STATE_COUNT];
    for (int32_t s = 0; s < RL_RENDER_STATE_COUNT; ++s) {
        before[s] = rl_state_manager_get_render_state(m, uint32_t(s));
    }
    const std::pair<int32_t, const char*> shapes[] = {{RL_LIGHT_SPHERE, "rl_light_volume_draw_sphere"},
                                                      {RL_LIGHT_POINT, "rl_light_volume_draw_sphere"},
                                                      {RL_LIGHT_CONE, "rl_light_volume_draw_cone"},
                                                      {RL_LIGHT_TUBE, "rl_light_volume_draw_capsule"}};
    for (const auto& [type, call] : shapes) {
        light->type = type;
        call_trace_clear();
        r->draw_light_volume_stencil(light, true);
        const std::vector<std::string> trace = call_trace_get();
        EXPECT_NE(std::find(trace.begin(), trace.end(), call), trace.end()) << call;
    }
    volume custom;
    volume second;
    light->custom_volume = &custom;
    light->second_volume = &second;
    light->light_flags = RL_LIGHT_SECOND_VOLUME_BLOCK;
    r->draw_light_volume_stencil(light, true);
    EXPECT_EQ(custom.draws, 1);
    EXPECT_EQ(second.draws, 1);
    EXPECT_EQ(second.stencil_pass, 3u) << "front: the extra block's (16, 3)";
    ASSERT_NE(rl_primitive_renderer::instance(), nullptr);
    EXPECT_EQ(custom.format, rl_primitive_renderer::instance()->format_3d) << "the world-space primitive vertex";
    EXPECT_EQ(r->light_volume_counter, 1);
    for (int32_t s = 0; s < RL_RENDER_STATE_COUNT; ++s) {
        EXPECT_EQ(rl_state_manager_get_render_state(m, uint32_t(s)), before[s]) << "state " << s;
    }
    EXPECT_EQ(m->streams[0].buffer, nullptr);
    light->custom_volume = nullptr;
    light->second_volume = nullptr;
    light->release();
}

TEST_F(draws, the_back_buffer_reads_back_clipped_and_scaled)
{
    rl_target_binding binding = {};
    binding.colors[0] = r->main_window_context->back_buffer_view;
    rl_state_manager_set_render_targets(m, binding);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    r->clear_targets(color, 1, 1.0f, 0);
    struct row {
        const char* what;
        bool has_rect;
        rl_capture_rect rect;
        float scale;
        bool ok;
        int32_t width, height;
    };
    const row rows[] = {
        {"whole window", false, {}, 1.0f, true, 1280, 720},
        {"clipped, negative corner", true, {-10, -20, 100, 50}, 1.0f, true, 100, 50},
        {"half size", true, {0, 0, 64, 32}, 0.5f, true, 32, 16},
        {"past the window", true, {1200, 700, 5000, 5000}, 1.0f, true, 80, 20},
        {"empty", true, {10, 10, 10, 40}, 1.0f, false, 0, 0},
        {"inverted", true, {50, 10, 20, 40}, 1.0f, false, 0, 0},
        {"scaled to nothing", true, {0, 0, 3, 3}, 0.2f, false, 0, 0},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        memory_image_writer writer;
        const uint32_t invalid = renderer.platform.invalid_calls();
        EXPECT_EQ(r->capture_back_buffer(&writer, c.has_rect ? &c.rect : nullptr, c.scale), c.ok);
        EXPECT_EQ(renderer.platform.invalid_calls(), invalid);
        if (!c.ok) {
            EXPECT_EQ(writer.width, 0) << "nothing begun";
            continue;
        }
        EXPECT_EQ(writer.width, c.width);
        EXPECT_EQ(writer.height, c.height);
        const size_t last = writer.pixels.size() - 3;
        for (const size_t at : {size_t(0), last}) {
            EXPECT_EQ(writer.pixels[at + 0], 255);
            EXPECT_NEAR(writer.pixels[at + 1], 128, 1);
            EXPECT_EQ(writer.pixels[at + 2], 0);
        }
    }
}

TEST_F(draws, a_decal_places_its_projection_in_constants_50_to_57)
{
    rl_decal decal{};
    decal.color[0] = 1.0f;
    decal.color[1] = 0.5f;
    decal.color[2] = 0.25f;
    decal.color[3] = 0.5f;
    decal.alpha = 0.5f;  // k = 0.25
    decal.box_size = {2.0f, 4.0f, 0.5f};
    const float rect[4] = {0.25f, 0.75f, 1.0f, 0.5f};  // u start, u end, v end, v start
    std::copy(rect, rect + 4, decal.texture_rect);
    decal.position = {1.0f, 2.0f, 3.0f};
    decal.rows[0] = {0.0f, 1.0f, 0.0f};
    decal.rows[1] = {-1.0f, 0.0f, 0.0f};
    decal.axis_scales = {2.0f, 3.0f, 4.0f};
    decal.current_scale = 0.5f;
    rl_upload_constants_50_52(&decal, 1500.0f);
    rl_upload_constants_53_57(&decal);
    const std::vector<std::vector<float>> expected = {
        {0.25f, 0.125f, 0.0625f, 0.125f}, {0.5f, 0.25f, 2.0f, 1500.0f}, {2.0f, -0.5f, 2.0f, -1.0f},
        {1.0f, 2.0f, 3.0f, 0.0f},         {0.0f, 1.0f, 0.0f, 0.0f},     {-1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},         {1.0f, 1.5f, 2.0f, 0.0f},
    };
    for (uint32_t i = 0; i < expected.size(); ++i) {
        const float* const c = rl_constant_block_read(&m->constants, 50 + i);
        EXPECT_EQ(std::vector<float>(c, c + 4), expected[i]) << "constant " << 50 + i;
    }
    // The texture rectangle (0, 1, 1, 0) maps straight through.
    const float identity[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    std::copy(identity, identity + 4, decal.texture_rect);
    rl_upload_constants_50_52(&decal, 0.0f);
    const float* const c52 = rl_constant_block_read(&m->constants, 52);
    EXPECT_EQ(std::vector<float>(c52, c52 + 4), (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
}

TEST_F(draws, bounds_serialize_as_two_points)
{
    uint8_t bytes[24];
    vector3 center = {1.0f, 2.0f, 3.0f};
    vector3 half = {3.0f, 4.0f, 0.0f};
    float radius = 0.0f;
    rl_renderable_bounds_serialize(bytes, false, &center, &half, &radius);
    float points[6];
    std::memcpy(points, bytes, sizeof points);
    EXPECT_EQ(points[0], -2.0f);
    EXPECT_EQ(points[4], 6.0f);
    vector3 c2 = {};
    vector3 h2 = {};
    rl_renderable_bounds_serialize(bytes, true, &c2, &h2, &radius);
    EXPECT_EQ(c2.y, 2.0f);
    EXPECT_EQ(h2.x, 3.0f);
    EXPECT_EQ(radius, 5.0f);
}

}  // namespace
