#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "content_write/shader_write.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "lib/render_lib_pc/rl_test_programs.h"

namespace {

class material_binding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            rl_test_load_techniques({"rl_debug_highlight.fxo_pc_dx11", "flat.fxo_pc_dx11", "glow.fxo_pc_dx11"}));
        manager()->technique_type = 0;
    }

    rl_generic_state_manager* manager() { return static_cast<rl_generic_state_manager*>(rl_get_state_manager()); }
    int32_t technique(const char* name)
    {
        return rl_shader_library_find_technique(rl_shader_library::instance(), name);
    }
    rl_shader* shader_of(const char* name)
    {
        return rl_shader_library::instance()->entries[technique(name)].shaders[0][0];
    }

    rl_static_material* make(rl_material_data* data)
    {
        rl_static_material* const m = rl_static_material_alloc();
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(rl_static_material_set_data(m, data));
        return m;
    }

    rl_test_renderer renderer;
};

TEST_F(material_binding, records_are_checked_before_use)
{
    rl_material_texture textures[2] = {};
    float constants[2][4] = {};
    struct row {
        const char* what;
        rl_material_data data;
        bool valid;
    };
    const auto with = [&](uint32_t technique, uint16_t texture_count, uint8_t count, uint8_t capacity, bool arrays) {
        rl_material_data d{};
        d.technique = technique;
        d.texture_count = texture_count;
        d.constant_count = count;
        d.constant_capacity = capacity;
        d.textures = arrays ? textures : nullptr;
        d.constants = arrays ? constants : nullptr;
        return d;
    };
    const row rows[] = {
        {"plain", with(3, 0, 0, 0, false), true},
        {"technique 1023", with(1023, 0, 0, 0, false), true},
        {"technique 1024", with(1024, 0, 0, 0, false), false},
        {"textures without an array", with(0, 2, 0, 0, false), false},
        {"16 textures", with(0, 16, 0, 0, true), false},
        {"29 constants", with(0, 0, 29, 29, true), true},
        {"30 constants", with(0, 0, 30, 30, true), false},
        {"capacity below the count", with(0, 0, 2, 1, true), false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(rl_material_data_valid(&r.data), r.valid) << r.what;
    }
    EXPECT_FALSE(rl_material_data_valid(nullptr));
    rl_static_material* const m = rl_static_material_alloc();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags & RL_MATERIAL_FROM_POOL, RL_MATERIAL_FROM_POOL);
    rl_material_data bad = with(5000, 0, 0, 0, false);
    EXPECT_FALSE(rl_static_material_set_data(m, &bad));
    EXPECT_EQ(m->data, &bad) << "an invalid record is stored too";
    m->release();
}

TEST_F(material_binding, ids_bind_their_technique_once_per_change)
{
    rl_material_data flat{};
    flat.technique = uint32_t(technique("flat"));
    rl_material_data glow{};
    glow.technique = uint32_t(technique("glow"));
    glow.flags = RL_MATERIAL_DATA_TWO_SIDED;
    rl_static_material* const a = make(&flat);
    rl_static_material* const same_as_a = make(&flat);
    rl_static_material* const b = make(&glow);
    const uint32_t id_a = rl_material_library_register(a);
    EXPECT_EQ(rl_material_library_register(same_as_a), id_a) << "equal records share an id";
    const uint32_t id_b = rl_material_library_register(b);
    ASSERT_NE(id_b, id_a);
    ASSERT_NE(id_b, RL_MATERIAL_ID_NONE);

    rl_generic_state_manager* const m = manager();
    rl_set_material(id_a, 0);
    EXPECT_EQ(m->shader, shader_of("flat"));
    EXPECT_EQ(m->draw_enabled, 1);
    EXPECT_EQ(rl_state_manager_get_render_state(m, 27), 1u);
    // The same id and pass again binds nothing: a shader changed behind the
    // library's back stays.
    m->shader = nullptr;
    rl_set_material(id_a, 0);
    EXPECT_EQ(m->shader, nullptr);
    rl_set_material(id_b, 0);
    EXPECT_EQ(m->shader, shader_of("glow"));
    EXPECT_EQ(rl_state_manager_get_render_state(m, 27), 0u) << "two-sided record";

    // A forced id binds itself with pass 0 whatever is asked.
    rl_material_library_thread_state()->forced_id = id_a;
    rl_set_material(id_b, 5);
    EXPECT_EQ(m->shader, shader_of("flat"));
    EXPECT_EQ(rl_material_library_thread_state()->current_pass, 0);
    rl_material_library_thread_state()->forced_id = RL_MATERIAL_ID_NONE;

    // None unbinds and stops drawing; a stale id binds nothing.
    rl_set_material(RL_MATERIAL_ID_NONE, 0);
    EXPECT_EQ(m->draw_enabled, 0);
    EXPECT_EQ(rl_material_library_thread_state()->current_id, RL_MATERIAL_ID_NONE);
    rl_set_material(id_b, 0);
    rl_clear_material();
    EXPECT_EQ(m->draw_enabled, 1);
    EXPECT_EQ(rl_material_library_thread_state()->current_id, RL_MATERIAL_ID_NONE);
    m->shader = nullptr;
    rl_set_material(4000, 0);
    EXPECT_EQ(m->shader, nullptr);
    EXPECT_EQ(rl_material_library_thread_state()->current_id, 4000u);

    // An invalid record stops drawing when bound.
    glow.technique = 5000;
    rl_set_material(id_b, 0);
    EXPECT_EQ(m->draw_enabled, 0);
    glow.technique = uint32_t(technique("glow"));

    for (rl_static_material* x : {a, same_as_a, b}) {
        x->release();
    }
    EXPECT_EQ(rl_material_from_id(id_b), nullptr) << "released materials leave the library";
}

TEST_F(material_binding, material_pass_belongs_to_the_thread)
{
    EXPECT_EQ(rl_get_material_pass(), 0u);
    rl_set_material_pass(3);
    EXPECT_EQ(rl_get_material_pass(), 3u);
    uint32_t elsewhere = 0;
    std::thread([&] { elsewhere = rl_get_material_pass(); }).join();
    EXPECT_EQ(elsewhere, RL_MATERIAL_ID_NONE) << "a thread without a material state";
    rl_set_material_pass(0);
}

TEST_F(material_binding, an_empty_pool_counts_one_overflow_until_a_material_returns)
{
    std::vector<rl_static_material*> taken;
    while (rl_static_material* const m = rl_static_material_alloc()) {
        taken.push_back(m);
    }
    EXPECT_EQ(taken.size(), 2560u);
    const uint32_t before = rl_renderer_overflow_count();
    EXPECT_EQ(rl_static_material_alloc(), nullptr);
    EXPECT_EQ(rl_renderer_overflow_count(), before) << "counted once, at the first empty take";
    taken.back()->release();
    taken.pop_back();
    EXPECT_EQ(rl_renderer_overflow_count(), before - 1);
    for (rl_static_material* m : taken) {
        m->release();
    }
    EXPECT_EQ(rl_static_material::registration().live, 0);
    EXPECT_EQ(rl_static_material::registration().peak, 2560);
}

}  // namespace
