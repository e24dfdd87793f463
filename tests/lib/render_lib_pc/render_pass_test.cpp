#include <gtest/gtest.h>

#include <vector>

#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_base_render_pass.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

class render_pass : public ::testing::Test {
protected:
    rl_generic_state_manager* manager() { return static_cast<rl_generic_state_manager*>(rl_get_state_manager()); }
    uint32_t state(uint32_t id) { return rl_state_manager_get_render_state(manager(), id); }

    rl_test_renderer renderer;
};

TEST_F(render_pass, the_pool_of_two_counts_one_overflow_until_a_pass_returns)
{
    rl_factory_registration& pool = rl_generic_base_render_pass::registration();
    EXPECT_EQ(pool.capacity, 2);
    EXPECT_EQ(pool.name_key, 0x65B40BD0u);
    rl_generic_base_render_pass* const once = rl_generic_base_render_pass_create();
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->class_key(), 0x65B40BD0u);
    once->release();
    EXPECT_EQ(pool.live, 0);
    EXPECT_EQ(pool.peak, 1);

    const uint32_t overflows = rl_renderer_overflow_count();
    rl_generic_base_render_pass* const a = rl_generic_base_render_pass_create();
    rl_generic_base_render_pass* const b = rl_generic_base_render_pass_create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rl_generic_base_render_pass_create(), nullptr);
    EXPECT_EQ(rl_renderer_overflow_count(), overflows + 1);
    EXPECT_EQ(rl_generic_base_render_pass_create(), nullptr);
    EXPECT_EQ(rl_renderer_overflow_count(), overflows + 1) << "a fourth failed take counts nothing";
    a->release();
    EXPECT_EQ(rl_renderer_overflow_count(), overflows);
    b->release();
    EXPECT_EQ(rl_renderer_overflow_count(), overflows);
    EXPECT_EQ(pool.live, 0);
}

// The eight-entry block by (depth-only, blend flag): depth write, source
// and destination blend; the other five are fixed.
TEST_F(render_pass, begin_applies_the_pass_states)
{
    struct row {
        uint8_t depth_only, blend;
        uint32_t depth_write, source, dest;
    };
    const row rows[] = {{0, 0, 1, 1, 0}, {0, 1, 0, 2, 4}, {1, 1, 1, 2, 4}, {1, 0, 1, 1, 0}};
    for (const row& r : rows) {
        rl_generic_base_render_pass* const pass = rl_generic_base_render_pass_create();
        ASSERT_NE(pass, nullptr);
        manager()->depth_only = r.depth_only;
        manager()->blend_flag = r.blend;
        pass->begin();
        EXPECT_EQ(pass->active, 1);
        EXPECT_EQ(state(8), r.depth_write);
        EXPECT_EQ(state(1), r.source);
        EXPECT_EQ(state(2), r.dest);
        EXPECT_EQ(state(7), 1u);
        EXPECT_EQ(state(9), 2u);
        EXPECT_EQ(state(3), 0u);
        EXPECT_EQ(state(0), 1u);
        EXPECT_EQ(state(26), 3u);
        pass->end();
        EXPECT_EQ(pass->active, 0);
        pass->release();
    }
    manager()->depth_only = 0;
    manager()->blend_flag = 0;

    // Pass kind 3 keeps the states it finds.
    rl_state_list cull;
    rl_state_list_add(&cull, 26, 2);
    rl_state_manager_apply_state_data(manager(), cull);
    rl_renderer::instance()->pass_kind = 3;
    rl_generic_base_render_pass* const pass = rl_generic_base_render_pass_create();
    pass->begin();
    EXPECT_EQ(state(26), 2u);
    pass->end();
    pass->release();
    rl_renderer::instance()->pass_kind = 0;
}

class recording_batched_pass : public rl_batched_pass {
public:
    void release() override {}
    void draw(uint32_t mask, bool flag) override
    {
        const float* const c = rl_constant_block_read(rl_state_manager_constants(rl_get_state_manager()), 43);
        seen.push_back({mask, flag, c[0], rl_state_manager_get_render_state(rl_get_state_manager(), 18),
                        rl_state_manager_get_render_state(rl_get_state_manager(), 14),
                        rl_state_manager_get_render_state(rl_get_state_manager(), 13)});
    }
    struct call {
        uint32_t mask;
        bool flag;
        float constant_43;
        uint32_t reference, function, write_enable;
    };
    std::vector<call> seen;
};

TEST_F(render_pass, batched_drawing_sets_the_stencil_block_and_constant_43)
{
    recording_batched_pass batched;
    rl_state_manager_set_constant4(manager(), 43, 0.5f, 2.0f, 3.0f, 4.0f);
    struct row {
        uint8_t test, write;
        bool block;
        uint32_t function, write_enable;
    };
    const row rows[] = {{0, 0, false, 0, 0}, {1, 0, true, 4, 0}, {0, 1, true, 6, 1}, {1, 1, true, 4, 1}};
    for (const row& r : rows) {
        batched.stencil_test = r.test;
        batched.stencil_write = r.write;
        batched.seen.clear();
        rl_generic_base_render_pass* const pass = rl_generic_base_render_pass_create();
        pass->secondary = 1;
        pass->draw_batched(&batched, 0x5);
        ASSERT_EQ(batched.seen.size(), 1u);
        const auto& c = batched.seen[0];
        EXPECT_EQ(c.mask, 0x5u);
        EXPECT_TRUE(c.flag) << "secondary mode";
        EXPECT_FLOAT_EQ(c.constant_43, 0.33f);
        if (r.block) {
            EXPECT_EQ(c.reference, 255u);
            EXPECT_EQ(c.function, r.function);
            EXPECT_EQ(c.write_enable, r.write_enable);
        }
        EXPECT_EQ(state(18), 0u) << "the stencil group is popped again";
        EXPECT_EQ(state(14), rl_state_manager_get_render_state(manager(), 14));
        EXPECT_FLOAT_EQ(rl_constant_block_read(rl_state_manager_constants(manager()), 43)[0], 0.5f);
        EXPECT_FLOAT_EQ(rl_constant_block_read(rl_state_manager_constants(manager()), 43)[3], 4.0f);
        pass->release();
    }
}

TEST_F(render_pass, the_material_pass_is_kept_or_restored)
{
    rl_set_material_pass(4);
    rl_generic_base_render_pass* const keep = rl_generic_base_render_pass_create();
    keep->begin();
    EXPECT_EQ(rl_get_material_pass(), 4u) << "0xffff keeps the current pass";
    keep->end();
    EXPECT_EQ(rl_get_material_pass(), 4u);
    keep->release();

    rl_generic_base_render_pass* const own = rl_generic_base_render_pass_create();
    own->material_pass = 7;
    own->begin();
    EXPECT_EQ(rl_get_material_pass(), 7u);
    own->end();
    EXPECT_EQ(rl_get_material_pass(), 4u) << "the saved pass returns";
    own->release();
    rl_set_material_pass(0);
}

}  // namespace
