// The platform batched pass on the null device: settled batches become one
// instanced draw each, material by material.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_batched_pass.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_test_programs.h"

namespace {

struct test_instance : rl_renderable_instance {
    void release() override {}
    void render(uint32_t) override
    {
        ++renders;
        stencil_reference = rl_state_manager_get_render_state(rl_get_state_manager(), 18);
    }
    void draw() override {}
    int32_t renders = 0;
    uint32_t stencil_reference = 0;
};

class recording_pass : public rl_generic_batched_pass {
public:
    void draw_screen_run(const rl_batch_screen_entry* entries, int32_t count, bool first_run) override
    {
        runs.push_back({rl_batch_screen_entry_material(entries[0]), count, first_run});
    }
    struct run {
        uint32_t material;
        int32_t count;
        bool first;
    };
    std::vector<run> runs;
};

// One mesh of three parts (index counts 3, 6, 9) and three materials, two
// of them with screen flag 0x20.
class batched_draw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rl_test_load_techniques({"rl_debug_highlight.fxo_pc_dx11", "flat.fxo_pc_dx11"}));
        gpu::BufferDesc desc = {};
        desc.byte_width = 1024;
        desc.bind_flags = gpu::D3D11_BIND_VERTEX_BUFFER;
        ASSERT_EQ(rl_get_device()->CreateBuffer(&desc, nullptr, &buffer), gpu::S_OK);
        for (uint32_t i = 0; i < 3; ++i) {
            parts[i] = {3 * (i + 1), 10 * i, 0};
        }
        material_record = {12, 255, buffer};
        mesh.parts = parts;
        mesh.lod_count = 1;
        mesh.part_count = 3;
        mesh.materials = &material_record;
        mesh.material_count = 1;
        mesh.index_buffer = buffer;
        mesh.kind = 1;
        instance.mesh = &mesh;
        for (int32_t i = 0; i < 3; ++i) {
            records[i] = {};
            records[i].technique = uint32_t(rl_shader_library_find_technique(rl_shader_library::instance(), "flat"));
            records[i].name = uint32_t(i);
            records[i].flags = i == 0 ? 0 : RL_MATERIAL_SCREEN_FIRST | uint32_t(i) << 2;
            materials[i] = rl_static_material_alloc();
            rl_static_material_set_data(materials[i], &records[i]);
            ids[i] = rl_material_library_register(materials[i]);
        }
        ASSERT_NE(ids[1], ids[2]);
        static_cast<rl_generic_state_manager*>(rl_get_state_manager())->technique_type = 0;
        rl_generic_renderer_get()->begin_frame();
        renderer.platform.clear_calls();
    }
    void TearDown() override
    {
        for (rl_static_material* m : materials) {
            m->release();
        }
        buffer->Release();
    }

    rl_test_renderer renderer;
    gpu::Buffer* buffer = nullptr;
    rl_mesh_part parts[3];
    rl_mesh_material material_record;
    rl_mesh mesh;
    test_instance instance;
    rl_material_data records[3];
    rl_static_material* materials[3] = {};
    uint32_t ids[3] = {};
};

TEST_F(batched_draw, settled_batches_draw_one_instanced_draw_each_by_material)
{
    recording_pass pass;
    pass.workers = 2;
    pass.begin();
    struct key {
        int32_t material, part;
        uint32_t extra;
        int32_t count;
    };
    const key keys[] = {{0, 2, 0, 5}, {2, 1, 0, 7}, {2, 1, 4, 2}, {0, 0, 0, 3}, {1, 2, 0, 4}};
    std::vector<std::thread> threads;
    for (const key& k : keys) {
        threads.emplace_back([&, k] {
            for (int32_t i = 0; i < k.count; ++i) {
                rl_batch_instance* const slot =
                    rl_batched_pass_add_instance(&pass, ids[k.material], &instance, k.part, k.extra);
                ASSERT_NE(slot, nullptr);
                *slot = {{float(k.material), float(k.part), float(k.extra), float(i)}};
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    pass.assign_ranges();
    pass.group_instances();
    pass.publish();
    ASSERT_EQ(pass.item_count, 5);
    pass.draw(0x1, true);
    const std::vector<gpu::NullCall> calls = renderer.platform.calls();
    ASSERT_EQ(calls.size(), 5u);
    // Descending material ids; within one material descending parts.
    uint32_t previous_material = 0xFFFFFFFFu;
    for (size_t i = 0; i < calls.size(); ++i) {
        const rl_batch_draw_item& item = pass.items[i];
        EXPECT_LE(item.material, previous_material);
        previous_material = item.material;
        EXPECT_EQ(calls[i].kind, gpu::NullCallKind::draw_indexed_instanced);
        EXPECT_EQ(calls[i].instance_count, item.count);
        EXPECT_EQ(calls[i].count, parts[item.part].index_count);
        EXPECT_EQ(calls[i].vertex_strides[4], 16u);
        EXPECT_EQ(calls[i].vertex_buffers[4], gpu::null_object_id(rl_renderer_dynamic_buffer()));
        for (uint32_t j = 0; j < item.count; ++j) {
            EXPECT_EQ(item.data[j].values[1], float(item.part)) << "each item's instances are its own";
        }
    }
    EXPECT_EQ(static_cast<rl_generic_state_manager*>(rl_get_state_manager())->streams[4].buffer, nullptr);

    // No view in the mask: nothing draws.
    renderer.platform.clear_calls();
    pass.draw(0, true);
    EXPECT_TRUE(renderer.platform.calls().empty());
}

TEST_F(batched_draw, screen_entries_draw_flagged_materials_first_then_renderables)
{
    recording_pass pass;
    pass.screen_entries_on = 1;
    pass.begin();
    std::vector<rl_batch_screen_entry> entries;
    const auto add = [&](uint32_t material, uint64_t part, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            rl_batch_screen_entry e = {};
            std::memcpy(e.bytes + 16, &material, 4);
            std::memcpy(e.bytes + 8, &part, 8);
            entries.push_back(e);
        }
    };
    add(ids[0], 1, 3);
    add(ids[1], 1, 300);
    add(ids[2], 5, 2);
    ASSERT_EQ(rl_batched_pass_add_screen_entries(&pass, entries.data(), int32_t(entries.size())),
              int32_t(entries.size()));
    test_instance other;
    other.mesh = &mesh;
    ASSERT_TRUE(rl_batched_pass_add_renderable(&pass, &other));
    pass.publish();
    pass.draw(0x1, false);
    // Flagged (materials 1 and 2) in the first run, 300 entries split at 256.
    ASSERT_EQ(pass.runs.size(), 4u);
    EXPECT_TRUE(pass.runs[0].first);
    EXPECT_TRUE(pass.runs[2].first);
    EXPECT_FALSE(pass.runs[3].first);
    EXPECT_EQ(pass.runs[3].material, ids[0]);
    int32_t flagged = 0;
    for (const auto& r : pass.runs) {
        EXPECT_LE(r.count, 256);
        flagged += r.first ? r.count : 0;
    }
    EXPECT_EQ(flagged, 302);
    EXPECT_EQ(other.renders, 1);
}

TEST_F(batched_draw, fading_renderables_set_the_stencil_reference_once_per_fade)
{
    rl_generic_batched_pass pass;
    pass.begin();
    test_instance renderables[4];
    const float fades[4] = {1.0f, 1.0f, 0.5f, 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
        renderables[i].mesh = &mesh;
        renderables[i].alpha = fades[i];
        ASSERT_TRUE(rl_batched_pass_add_renderable(&pass, &renderables[i]));
    }
    pass.publish();
    rl_state_manager* const m = rl_get_state_manager();
    rl_state_list start;
    rl_state_list_add(&start, 18, 7);
    rl_state_manager_apply_state_data(m, start);
    pass.draw(0x1, false);
    for (const test_instance& r : renderables) {
        EXPECT_EQ(r.stencil_reference, 7u) << "without the fade flag the reference stays";
    }
    pass.draw_with_fade = 1;
    pass.draw(0x1, false);
    const uint32_t expected[4] = {255, 255, 127, 1};  // fade x 255, bit 0 set
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(renderables[i].stencil_reference, expected[i]) << i;
    }
    // The second of two equal fades applies no block: a reference changed
    // behind the pass stays.
    struct changing : test_instance {
        void render(uint32_t mask) override
        {
            test_instance::render(mask);
            rl_state_list other;
            rl_state_list_add(&other, 18, 9);
            rl_state_manager_apply_state_data(rl_get_state_manager(), other);
        }
    } first;
    test_instance second;
    pass.begin();
    for (test_instance* r : {static_cast<test_instance*>(&first), &second}) {
        r->mesh = &mesh;
        r->alpha = 0.5f;
        ASSERT_TRUE(rl_batched_pass_add_renderable(&pass, r));
    }
    pass.publish();
    pass.draw(0x1, false);
    EXPECT_EQ(first.stencil_reference, 127u);
    EXPECT_EQ(second.stencil_reference, 9u);
}

}  // namespace
