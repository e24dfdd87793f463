#include <gtest/gtest.h>

#include "lib/render_lib/rl_state_values.h"

namespace {

rl_state_list list_of(std::initializer_list<rl_state_pair> pairs)
{
    rl_state_list list;
    for (const rl_state_pair& p : pairs) {
        rl_state_list_add(&list, p.state, p.value);
    }
    return list;
}

class state_values : public ::testing::Test {
protected:
    void SetUp() override
    {
        rl_device_state_defaults(&block);
        rl_state_stacks_init(&stacks);
    }
    void clean()
    {
        block.dirty = 0;
        block.sampler_a_dirty = 0;
        block.sampler_b_dirty = 0;
    }

    rl_render_state_block block;
    rl_state_stacks stacks;
};

TEST_F(state_values, a_fresh_block_holds_the_defaults_all_dirty)
{
    EXPECT_EQ(block.dirty, 31u);
    EXPECT_EQ(block.sampler_a_dirty, 0xFFFFu);
    EXPECT_EQ(block.sampler_b_dirty, 0xFu);
    // A few defaults that a miscounted table would shift.
    EXPECT_EQ(block.values[6], 6u);
    EXPECT_EQ(block.values[19], 255u);
    EXPECT_EQ(block.values[26], 3u);
    EXPECT_EQ(block.values[34], 0xFFFFFFFFu);
    EXPECT_EQ(block.values[41], 1u);
    EXPECT_EQ(block.values[47], 1u);
    EXPECT_EQ(block.values[50], 15u);
}

TEST_F(state_values, a_change_raises_its_group_and_an_equal_value_nothing)
{
    struct row {
        uint32_t state;
        uint32_t dirty;
    };
    const row rows[] = {{0, 2}, {29, 2}, {45, 2}, {5, 1}, {8, 4}, {21, 4}, {10, 8}, {27, 8}, {30, 8}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.state);
        clean();
        rl_state_values_apply(&block, list_of({{r.state, block.values[r.state]}}));
        EXPECT_EQ(block.dirty, 0u);
        rl_state_values_apply(&block, list_of({{r.state, block.values[r.state] + 1}}));
        EXPECT_EQ(block.dirty, r.dirty);
    }
    clean();
    rl_state_values_apply(&block, list_of({{51, 1}, {1000, 1}}));  // out of range: ignored
    EXPECT_EQ(block.dirty, 0u);
}

TEST_F(state_values, sampler_entries_go_to_their_bank)
{
    clean();
    rl_state_list list;
    rl_state_list_add_sampler(&list, 0, 3, 7);
    rl_state_list_add_sampler(&list, 0, 18, 9);
    rl_state_list_add_sampler(&list, 0, 40, 9);  // no such slot
    rl_state_values_apply(&block, list);
    EXPECT_EQ(block.sampler_a[3], 7u);
    EXPECT_EQ(block.sampler_b[2], 9u);
    EXPECT_EQ(block.sampler_a_dirty, 1u << 3);
    EXPECT_EQ(block.sampler_b_dirty, 1u << 2);
}

TEST_F(state_values, push_saves_its_groups_four_deep)
{
    // Mask 0x2 saves values 0-3 and 31-33 only.
    rl_state_push(&stacks, &block, 0x2, 0);
    for (uint32_t state = 0; state < uint32_t(RL_RENDER_STATE_COUNT); ++state) {
        const bool saved = state <= 3 || (state >= 31 && state <= 33);
        EXPECT_EQ(stacks.values[state].top, saved ? 0 : -1) << state;
    }
    rl_state_stacks_init(&stacks);
    // Five pushes of value 1 with values 10..14: the fifth is lost.
    for (uint32_t v = 10; v < 15; ++v) {
        rl_state_values_apply(&block, list_of({{1, v}}));
        rl_state_push(&stacks, &block, 0x2, 0);
    }
    rl_state_values_apply(&block, list_of({{1, 99}}));
    const uint32_t expected[] = {13, 12, 11, 10, 10};
    for (const uint32_t value : expected) {
        clean();
        rl_state_pop(&stacks, &block, 0x2, 0);
        EXPECT_EQ(block.values[1], value);
    }
    EXPECT_EQ(block.dirty, 0u) << "the fifth pop changes nothing";
}

TEST_F(state_values, a_pop_of_bank_b_restores_bank_b_only)
{
    block.sampler_a[1] = 5;
    block.sampler_b[1] = 6;
    rl_state_push(&stacks, &block, RL_STACK_SAMPLERS, (1u << 1) | (1u << 17));
    block.sampler_a[1] = 50;
    block.sampler_b[1] = 60;
    clean();
    rl_state_pop(&stacks, &block, RL_STACK_SAMPLERS, 1u << 17);
    EXPECT_EQ(block.sampler_b[1], 6u);
    EXPECT_EQ(block.sampler_a[1], 50u);
    EXPECT_EQ(block.sampler_b_dirty, 1u << 1);
    EXPECT_EQ(block.sampler_a_dirty, 0u);
    // Without the sampler group nothing of the banks moves.
    rl_state_pop(&stacks, &block, 0x3FF, 0xFFFFFFFFu);
    EXPECT_EQ(block.sampler_a[1], 50u);
}

}  // namespace
