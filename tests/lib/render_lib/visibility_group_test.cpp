#include <gtest/gtest.h>

#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_deformation_weights.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

class visibility_group : public ::testing::Test {
protected:
    rl_test_renderer renderer;
};

TEST_F(visibility_group, rounds_its_capacity_and_refuses_when_full)
{
    rl_visibility_group* const group = rl_visibility_group_create();
    ASSERT_TRUE(rl_visibility_group_init(group, 6));
    EXPECT_EQ(group->capacity, 8);
    ASSERT_TRUE(rl_visibility_group_init(group, 28000));
    EXPECT_EQ(group->capacity, 28000);
    ASSERT_TRUE(rl_visibility_group_init(group, 4));
    rl_test_entity entities[5];
    for (int i = 0; i < 4; ++i) {
        entities[i].group = group;
        EXPECT_EQ(rl_visibility_group_add(group, &entities[i]), i);
    }
    entities[4].group = group;
    EXPECT_EQ(rl_visibility_group_add(group, &entities[4]), -1);
    EXPECT_EQ(group->count, 4);
    EXPECT_EQ(entities[4].group_slot, -1);
    entities[4].group = nullptr;
    group->release();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entities[i].group_slot, -1) << "a destroyed group lets its members go";
        entities[i].group = nullptr;
    }
}

TEST_F(visibility_group, removal_moves_the_last_member_with_its_mirrors)
{
    rl_visibility_group* const group = rl_visibility_group_create();
    ASSERT_TRUE(rl_visibility_group_init(group, 8));
    rl_test_entity entities[3];
    for (int i = 0; i < 3; ++i) {
        entities[i].group = group;
        entities[i].layer_b = uint8_t(10 + i);
        entities[i].flags = uint32_t(i);
        rl_visibility_group_add(group, &entities[i]);
    }
    group->visible_views[2] = 0x5;
    rl_visibility_group_remove(group, &entities[0]);
    EXPECT_EQ(group->count, 2);
    EXPECT_EQ(entities[0].group_slot, -1);
    EXPECT_EQ(entities[2].group_slot, 0);
    EXPECT_EQ(group->members[0], &entities[2]);
    EXPECT_EQ(group->entries[0].layer_b, 12);
    EXPECT_EQ(group->flags[0], 2u);
    EXPECT_EQ(group->visible_views[0], 0x5u);

    // An entity of another group whose index is valid here is no member:
    // nothing of this group changes.
    rl_test_entity stranger;
    stranger.group_slot = 1;
    rl_visibility_group_remove(group, &stranger);
    EXPECT_EQ(group->count, 2);
    EXPECT_EQ(group->members[1], &entities[1]);
    stranger.group_slot = -1;
    group->release();
    for (rl_test_entity& e : entities) {
        e.group = nullptr;
    }
}

TEST_F(visibility_group, update_brings_stale_bounds_up_to_date)
{
    rl_visibility_group* const group = rl_visibility_group_create();
    ASSERT_TRUE(rl_visibility_group_init(group, 4));
    rl_test_entity entity;
    entity.group = group;
    rl_visibility_group_add(group, &entity);
    const float c = 0.70710678f;
    entity.transform.orient = {{c, 0, -c}, {0, 1, 0}, {c, 0, c}};  // 45 degrees about y
    entity.transform.pos = {5, 0, 0};
    entity.flags |= RL_ENTITY_BOUNDS_STALE;
    rl_visibility_group_update_instance(group, &entity);
    EXPECT_EQ(entity.flags & RL_ENTITY_BOUNDS_STALE, 0u);
    EXPECT_NEAR(entity.world_half_extents.x, 1.41421f, 1e-4f);
    EXPECT_NEAR(entity.world_half_extents.y, 1.0f, 1e-4f);
    EXPECT_NEAR(entity.world_radius, 2.23607f, 1e-4f);
    EXPECT_NEAR(entity.world_center.x, 5.0f, 1e-4f);
    EXPECT_EQ(group->flags[0], entity.flags);
    rl_visibility_group_remove(group, &entity);
    entity.group = nullptr;
    group->release();
}

TEST_F(visibility_group, the_deformation_weights_pool_zeroes_and_refuses_what_it_cannot_hold)
{
    void* const block = rl_deformation_weights_alloc(1000);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(static_cast<uint8_t*>(block)[i], 0);
    }
    static_cast<uint8_t*>(block)[5] = 9;
    const uint64_t used = rl_deformation_weights_pool()->used_bytes();
    EXPECT_EQ(rl_deformation_weights_alloc(RL_DEFORMATION_WEIGHTS_BYTES), nullptr);
    EXPECT_NE(rl_renderer_statistics_flags() & RL_STATISTICS_DEFORMATION_WEIGHTS_FULL, 0u);
    EXPECT_EQ(rl_deformation_weights_pool()->used_bytes(), used);
    rl_deformation_weights_free(block);
    void* const again = rl_deformation_weights_alloc(1000);
    EXPECT_EQ(static_cast<uint8_t*>(again)[5], 0);
    rl_deformation_weights_free(again);
}

}  // namespace
