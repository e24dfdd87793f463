#include "game/multi/multi_game/multi_wait.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/gamewide/core_pools.h"
#include "game/multi/multi_core/multi_core.h"
#include "lib/jolib/util/time/clocks.h"

namespace {

// What the callbacks saw, in order: +id for a poll, -id for a done.
std::vector<int> g_log;
int g_answer = 0;  // what the plain poll answers
bool g_add_inside = false;

int plain_poll(uint32_t, void*, uint64_t user)
{
    g_log.push_back(static_cast<int>(user));
    return g_answer;
}

void logging_done(uint64_t user)
{
    g_log.push_back(-static_cast<int>(user));
}

// Answers 1 when the entry's net id (its first 16 bits) is the one this wait
// holds in its user data.
int entry_poll(uint32_t event, void* argument, uint64_t user)
{
    g_log.push_back(static_cast<int>(user));
    return event == MULTI_WAIT_ENTRY_RELEASED && argument != nullptr && *static_cast<uint16_t*>(argument) == user ? 1
                                                                                                                  : 0;
}

int adding_poll(uint32_t, void*, uint64_t user)
{
    g_log.push_back(static_cast<int>(user));
    if (g_add_inside) {
        g_add_inside = false;
        multi_wait_add(plain_poll, logging_done, 99, MULTI_WAIT_GAMEPLAY_PASS, MULTI_WAIT_NO_TIMEOUT);
    }
    return 0;
}

void set_session_time(int32_t ms)
{
    clocks_state state = clocks_get_state();
    state.game_ms = ms;
    clocks_set_state(state);
}

struct multi_wait_test : ::testing::Test {
    void SetUp() override
    {
        memory_create_core_pools();
        multi_core_set_memory_mode(MULTI_MEMORY_COOP);
        multi_wait_reset();
        g_log.clear();
        g_answer = 0;
        g_add_inside = false;
        set_session_time(1000);
    }
    void TearDown() override
    {
        multi_wait_cancel_all();
        multi_core_set_memory_mode(MULTI_MEMORY_NONE);
    }
};

TEST_F(multi_wait_test, an_immediate_finish_uses_no_record)
{
    g_answer = 1;
    EXPECT_TRUE(multi_wait_add(plain_poll, logging_done, 5, MULTI_WAIT_IMMEDIATE, 500));
    EXPECT_EQ(g_log, (std::vector<int>{5, -5}));
    EXPECT_EQ(multi_wait_active_count(), 0u);

    // No storage: only an immediate finish still succeeds.
    multi_core_set_memory_mode(MULTI_MEMORY_NONE);
    EXPECT_TRUE(multi_wait_add(plain_poll, logging_done, 6, MULTI_WAIT_IMMEDIATE, 500));
    g_answer = 0;
    EXPECT_FALSE(multi_wait_add(plain_poll, logging_done, 7, MULTI_WAIT_IMMEDIATE, 500));
}

TEST_F(multi_wait_test, a_full_pool_reclaims_only_a_wait_past_its_deadline)
{
    for (uint32_t i = 0; i < MULTI_WAIT_POOL_SIZE; ++i) {
        ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 1000 + i, MULTI_WAIT_GAMEPLAY_PASS,
                                   i == 40 ? 500u : MULTI_WAIT_NO_TIMEOUT));
    }
    EXPECT_FALSE(multi_wait_add(plain_poll, logging_done, 1, MULTI_WAIT_GAMEPLAY_PASS, 500));
    EXPECT_TRUE(g_log.empty());

    set_session_time(1500);  // the deadline itself counts as reached
    EXPECT_TRUE(multi_wait_add(plain_poll, logging_done, 2, MULTI_WAIT_GAMEPLAY_PASS, 500));
    EXPECT_EQ(g_log, (std::vector<int>{-1040}));
    EXPECT_EQ(multi_wait_active_count(), MULTI_WAIT_POOL_SIZE);
}

TEST_F(multi_wait_test, a_deadline_summing_to_never_becomes_zero)
{
    for (uint32_t i = 0; i < MULTI_WAIT_POOL_SIZE; ++i) {
        // 1000 + 0xFFFFFC17 = 0xFFFFFFFF for the first wait; the rest never end.
        ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 1 + i, MULTI_WAIT_GAMEPLAY_PASS,
                                   i == 0 ? 0xFFFFFC17u : MULTI_WAIT_NO_TIMEOUT));
    }
    // Deadline 0 lies in the past of session time 1000, so it is reclaimed.
    EXPECT_TRUE(multi_wait_add(plain_poll, logging_done, 500, MULTI_WAIT_GAMEPLAY_PASS, 500));
    EXPECT_EQ(g_log, (std::vector<int>{-1}));
}

TEST_F(multi_wait_test, an_entry_release_ends_exactly_the_waits_for_that_net_id)
{
    const uint32_t mask = MULTI_WAIT_IMMEDIATE | MULTI_WAIT_GAMEPLAY_PASS | MULTI_WAIT_ENTRY_RELEASED;  // 19
    ASSERT_TRUE(multi_wait_add(entry_poll, logging_done, 0x1001, mask, 3000));
    ASSERT_TRUE(multi_wait_add(entry_poll, logging_done, 0x1002, mask, 3000));
    ASSERT_TRUE(multi_wait_add(entry_poll, logging_done, 0x1001, mask, 3000));
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 7, MULTI_WAIT_ALWAYS_PASS, 3000));
    g_log.clear();
    struct {
        uint16_t net_id;
    } entry{0x1001};
    multi_wait_signal(MULTI_WAIT_ENTRY_RELEASED, &entry);
    EXPECT_EQ(g_log, (std::vector<int>{0x1001, -0x1001, 0x1002, 0x1001, -0x1001}));
    EXPECT_EQ(multi_wait_active_count(), 2u);
}

TEST_F(multi_wait_test, cancels_select_by_user_and_by_name_never_unnamed)
{
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 1, MULTI_WAIT_GAMEPLAY_PASS, 500, "dc_create"));
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 2, MULTI_WAIT_GAMEPLAY_PASS, 500));
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 3, MULTI_WAIT_GAMEPLAY_PASS, 500, "dc_create"));
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 2, MULTI_WAIT_GAMEPLAY_PASS, 500, "modal"));
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 4, MULTI_WAIT_GAMEPLAY_PASS, 500));

    multi_wait_cancel_user(2);  // only the first of the two
    EXPECT_EQ(g_log, (std::vector<int>{-2}));
    multi_wait_cancel_named("dc_create");
    EXPECT_EQ(g_log, (std::vector<int>{-2, -1, -3}));
    // Whatever the checksum of a name, unnamed waits are not selected by it.
    multi_wait_cancel_named("");
    EXPECT_EQ(multi_wait_active_count(), 2u);
    multi_wait_cancel_all();
    EXPECT_EQ(g_log, (std::vector<int>{-2, -1, -3, -2, -4}));
    EXPECT_EQ(multi_wait_active_count(), 0u);
}

TEST_F(multi_wait_test, a_wait_added_inside_a_poll_is_not_offered_that_event)
{
    ASSERT_TRUE(multi_wait_add(adding_poll, logging_done, 1, MULTI_WAIT_GAMEPLAY_PASS, 500));
    ASSERT_TRUE(multi_wait_add(plain_poll, logging_done, 2, MULTI_WAIT_GAMEPLAY_PASS, 500));
    g_add_inside = true;
    multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    EXPECT_EQ(g_log, (std::vector<int>{1, 2}));
    g_log.clear();
    g_answer = 1;
    multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    EXPECT_EQ(g_log, (std::vector<int>{1, 2, -2, 99, -99}));
    EXPECT_EQ(multi_wait_active_count(), 1u);
}

}  // namespace
