// The primitive families draw through static materials of their
// techniques: made at init, selected by every draw, dropped with the
// primitive renderer.
#include <gtest/gtest.h>

#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_test_primitive_spy.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_test_programs.h"

namespace {

class primitive_materials : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every family but the video one has its technique.
        ASSERT_TRUE(
            rl_test_load_techniques({"rl_prim_2d.fxo_pc_dx11", "rl_prim_2d_tex.fxo_pc_dx11", "rl_prim_3d.fxo_pc_dx11",
                                     "rl_prim_3d_tex.fxo_pc_dx11", "flat.fxo_pc_dx11"}));
        spy = spy_primitive_renderer::install();
        ASSERT_NE(spy, nullptr);
        m = static_cast<rl_generic_state_manager*>(rl_get_state_manager());
    }

    static int32_t technique(const char* name)
    {
        return rl_shader_library_find_technique(rl_shader_library::instance(), name);
    }
    static rl_shader* shader_of(const char* name)
    {
        return rl_shader_library::instance()->entries[technique(name)].shaders[0][0];
    }
    void draw(int32_t type)
    {
        int32_t offset = -1;
        ASSERT_NE(spy->alloc_vertices(3 * rl_primitive_vertex_size(type), &offset, false, true), nullptr);
        spy->rl_generic_primitive_renderer::draw_batch(type, offset, 1, 1, false);
    }

    rl_test_renderer renderer;
    spy_primitive_renderer* spy = nullptr;
    rl_generic_state_manager* m = nullptr;
};

TEST_F(primitive_materials, each_family_with_a_technique_gets_a_registered_static_material)
{
    const char* const names[RL_PRIMITIVE_FAMILIES] = {"rl_prim_2d", "rl_prim_2d_tex", "rl_prim_3d", "rl_prim_3d_tex",
                                                      nullptr};
    for (int32_t f = 0; f < RL_PRIMITIVE_FAMILIES; ++f) {
        const rl_prim_family_material& family = spy->families[f];
        if (names[f] == nullptr) {
            EXPECT_EQ(family.material, nullptr) << "a missing technique leaves the family without a material";
            EXPECT_EQ(family.id, RL_MATERIAL_ID_NONE);
            continue;
        }
        ASSERT_NE(family.material, nullptr) << names[f];
        EXPECT_EQ(int32_t(family.data.technique), technique(names[f]));
        EXPECT_EQ(family.data.flags, RL_MATERIAL_DATA_KEEP_ALPHA_FLAG);
        EXPECT_EQ(family.data.texture_count, 0);
        EXPECT_EQ(family.data.constant_count, 0);
        EXPECT_EQ(rl_material_from_id(family.id), family.material) << names[f];
    }
    // The family of every type; the material-id types and the video types
    // (their technique is missing here) have none.
    const int32_t family_of[RL_PRIMITIVE_TYPES] = {0, 1,  2,  3,  0, 1, 2, 3, 0,  1,  2,
                                                   3, -1, -1, -1, 0, 1, 2, 3, -1, -1, -1};
    for (int32_t t = 0; t < RL_PRIMITIVE_TYPES; ++t) {
        const uint32_t expected = family_of[t] >= 0 ? spy->families[family_of[t]].id : RL_MATERIAL_ID_NONE;
        EXPECT_EQ(spy->type_material[t], expected) << t;
    }

    // Releasing the primitive renderer drops its materials from the library.
    const uint32_t id = spy->families[0].id;
    spy->release();
    EXPECT_EQ(rl_material_from_id(id), nullptr);
}

TEST_F(primitive_materials, a_draw_selects_its_family_material_or_the_state_material)
{
    draw(9);
    EXPECT_EQ(m->shader, shader_of("rl_prim_2d_tex"));
    EXPECT_EQ(rl_material_library_thread_state()->current_id, spy->families[1].id);
    // A technique bound straight through the shader library in between (as
    // the light volumes do) does not keep the family's from binding again.
    m->shader = nullptr;
    draw(9);
    EXPECT_EQ(m->shader, shader_of("rl_prim_2d_tex"));
    draw(17);
    EXPECT_EQ(m->shader, shader_of("rl_prim_3d"));

    // The material-id types draw with the state's material.
    rl_material_data flat{};
    flat.technique = uint32_t(technique("flat"));
    rl_static_material* const material = rl_static_material_alloc();
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(rl_static_material_set_data(material, &flat));
    const uint32_t id = rl_material_library_register(material);
    rl_state_manager_set_material_id(m, id);
    draw(20);
    EXPECT_EQ(m->shader, shader_of("flat"));
    EXPECT_EQ(rl_material_library_thread_state()->current_id, id);
    rl_clear_material();
    material->release();
}

}  // namespace
