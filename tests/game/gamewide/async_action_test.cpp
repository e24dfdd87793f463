#include "game/gamewide/async_action.h"

#include <gtest/gtest.h>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_test_world.h"

namespace {

int g_callbacks = 0;
ebn_object* g_callback_object = nullptr;

void count_callback(ebn_object* object)
{
    ++g_callbacks;
    g_callback_object = object;
}

class async_action_test : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        multi_session_set_current(nullptr);
        async_action_reset();
        g_callbacks = 0;
        g_callback_object = nullptr;
        mover = create(OBJECT_TYPE_GENERAL_MOVER);
        ASSERT_NE(mover, nullptr);
    }
    void TearDown() override
    {
        multi_session_set_current(nullptr);
        world_fixture::TearDown();
    }

    ebn_object* mover = nullptr;
};

TEST_F(async_action_test, counter_runs_to_4095_then_starts_again_at_1)
{
    uint16_t id = 0;
    for (int i = 0; i < 4095; ++i) {
        id = async_action_begin(mover, ASYNC_ACTION_MOVE, nullptr);
        ASSERT_LT(id, 4096u);  // outside a session the machine bits are 0
    }
    EXPECT_EQ(id, 4095u);
    EXPECT_EQ(async_action_begin(mover, ASYNC_ACTION_MOVE, nullptr), 1u);
    EXPECT_EQ(async_action_active_count(), 1u);
}

TEST_F(async_action_test, a_second_action_of_a_kind_drops_the_first)
{
    const uint16_t first = async_action_begin(mover, ASYNC_ACTION_MOVE, nullptr);
    const uint16_t turn = async_action_begin(mover, ASYNC_ACTION_TURN, nullptr);
    const uint16_t second = async_action_begin(mover, ASYNC_ACTION_MOVE, nullptr);
    EXPECT_EQ(async_action_get_state_by_id(mover, first), ASYNC_ACTION_NOT_TRACKED);
    EXPECT_EQ(async_action_get_state_by_id(mover, second), ASYNC_ACTION_RUNNING);
    EXPECT_EQ(async_action_get_state_by_id(mover, turn), ASYNC_ACTION_RUNNING);
    ebn_object* const other = create(OBJECT_TYPE_GENERAL_MOVER);
    EXPECT_EQ(async_action_get_state_by_id(other, second), ASYNC_ACTION_NOT_TRACKED);
}

TEST_F(async_action_test, finish_runs_the_callback_once_and_reading_done_frees_the_record)
{
    const uint16_t id = async_action_begin(mover, ASYNC_ACTION_MOVE, count_callback);
    async_action_finish(id, mover);
    async_action_finish(id, mover);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(g_callback_object, mover);
    EXPECT_EQ(async_action_get_state(mover, ASYNC_ACTION_MOVE), ASYNC_ACTION_DONE);
    EXPECT_EQ(async_action_get_state(mover, ASYNC_ACTION_MOVE), ASYNC_ACTION_NOT_TRACKED);
    EXPECT_EQ(async_action_active_count(), 0u);

    const uint16_t next = async_action_begin(mover, ASYNC_ACTION_TELEPORT, count_callback);
    async_action_complete(next);
    async_action_finish(next, mover);
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_EQ(async_action_get_state_by_id(mover, next), ASYNC_ACTION_NOT_TRACKED);

    async_action_begin(mover, ASYNC_ACTION_AI, nullptr);
    async_action_cancel(mover, ASYNC_ACTION_AI);
    EXPECT_EQ(async_action_get_state(mover, ASYNC_ACTION_AI), ASYNC_ACTION_NOT_TRACKED);
}

TEST_F(async_action_test, prune_drops_destroyed_and_non_physical_objects)
{
    ebn_object* const other = create(OBJECT_TYPE_GENERAL_MOVER);
    ebn_object* const not_physical = create(script_mover::TYPE_ID);
    ASSERT_NE(not_physical, nullptr);
    async_action_begin(mover, ASYNC_ACTION_MOVE, nullptr);
    async_action_begin(other, ASYNC_ACTION_MOVE, nullptr);
    async_action_begin(not_physical, ASYNC_ACTION_MOVE, nullptr);
    destroy(other);
    async_action_prune();
    EXPECT_EQ(async_action_active_count(), 1u);
    EXPECT_EQ(async_action_get_state(mover, ASYNC_ACTION_MOVE), ASYNC_ACTION_RUNNING);
}

TEST_F(async_action_test, refusals_keep_or_skip_the_counter_step)
{
    EXPECT_EQ(async_action_begin(nullptr, ASYNC_ACTION_MOVE, nullptr), 0u);
    EXPECT_EQ(async_action_begin(mover, ASYNC_ACTION_MOVE, nullptr), 1u);
    ebn_object* const pending = create(OBJECT_TYPE_GENERAL_MOVER);
    pending->flags |= OBJECT_FLAG_PENDING;
    EXPECT_EQ(async_action_begin(pending, ASYNC_ACTION_MOVE, nullptr), 0u);  // step 2 used
    pending->flags &= ~OBJECT_FLAG_PENDING;
    EXPECT_EQ(async_action_begin(mover, ASYNC_ACTION_TURN, nullptr), 3u);

    // 200 records at most: kinds 0-199 on one object.
    async_action_reset();
    for (int32_t kind = 0; kind < 200; ++kind) {
        ASSERT_NE(async_action_begin(mover, kind, nullptr), 0u);
    }
    EXPECT_EQ(async_action_begin(mover, 200, nullptr), 0u);
    EXPECT_EQ(async_action_get_state(mover, 200), ASYNC_ACTION_NOT_TRACKED);
}

TEST_F(async_action_test, machine_index_goes_into_the_top_four_bits_and_above_15_refuses)
{
    multi_connection local{};
    multi_session session;
    session.state = MULTI_SESSION_STARTED;
    session.local = &local;
    session.host = &local;
    multi_session_set_current(&session);
    local.index = 3;
    const uint16_t id = async_action_begin(mover, ASYNC_ACTION_MOVE, count_callback);
    EXPECT_EQ(id, 3u * 4096u + 1u);
    async_action_finish(id, mover);
    EXPECT_EQ(g_callbacks, 1);

    local.index = 16;
    EXPECT_EQ(async_action_begin(mover, ASYNC_ACTION_TURN, nullptr), 0u);
    // A finish of another machine's id with no such member sends nothing
    // and changes nothing here.
    local.index = 3;
    const uint16_t kept = async_action_begin(mover, ASYNC_ACTION_TURN, nullptr);
    async_action_finish(static_cast<uint16_t>(kept + 4096), mover);
    async_action_complete(static_cast<uint16_t>(kept + 4096));
    EXPECT_EQ(async_action_get_state_by_id(mover, kept), ASYNC_ACTION_RUNNING);
}

TEST_F(async_action_test, reset_and_prune_are_safe_before_anything_began)
{
    async_action_prune();
    async_action_reset();
    async_action_reset();
    EXPECT_EQ(async_action_active_count(), 0u);
}

}  // namespace
