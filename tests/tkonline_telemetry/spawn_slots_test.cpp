#include "tkonline/telemetry/spawn_slots.h"

#include <gtest/gtest.h>

#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr uint8_t kKindPeople = 7;  // arbiter 0

class spawn_slots : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(spawn_slots_init_all(spawn_slot_default_config, &m_pool)); }

    static void SetLimits(std::initializer_list<int32_t> limits)
    {
        spawn_slots_set_limits(0, limits.begin(), static_cast<uint32_t>(limits.size()));
    }

    fixed_mempool<64 * 1024> m_pool{"spawn slots test", 16};
    int m_keys[8] = {};
};

TEST_F(spawn_slots, ResetAndLimitsMoveSlotsBetweenClasses)
{
    EXPECT_EQ(spawn_slots_get_limit(0, 0), 25);
    EXPECT_EQ(spawn_slots_class_slots(0, 0), 25u);
    EXPECT_EQ(spawn_slots_count_requests(0, 0, 0), 0u);
    EXPECT_FALSE(spawn_slots_is_top_priority(&m_keys[0], kKindPeople, 0));

    SetLimits({5, 20, 0});
    spawn_slots_update_all();
    EXPECT_EQ(spawn_slots_class_slots(0, 0), 5u);
    EXPECT_EQ(spawn_slots_class_slots(0, 1), 20u);

    // Limits below the slot count: the surplus is in no class.
    SetLimits({3, 10, 0});
    spawn_slots_update_all();
    EXPECT_EQ(spawn_slots_class_slots(0, 0), 3u);
    EXPECT_EQ(spawn_slots_class_slots(0, 1), 10u);
    SetLimits({3, 20, 0});
    spawn_slots_update_all();
    EXPECT_EQ(spawn_slots_class_slots(0, 1), 10u);  // until the next reset
    spawn_slots_reset_all();
    EXPECT_EQ(spawn_slots_class_slots(0, 0), 25u);
    EXPECT_EQ(spawn_slots_get_limit(0, 1), 0);
}

TEST_F(spawn_slots, RequestsBindPairAndRelease)
{
    // Idle slots have a zero counter: a request binds at once.
    ASSERT_TRUE(spawn_slots_request(&m_keys[0], kKindPeople, 5, 0));
    ASSERT_TRUE(spawn_slots_request(&m_keys[1], kKindPeople, 1, 0));
    EXPECT_EQ(spawn_slots_count_requests(0, 0, 5), 1u);
    EXPECT_EQ(spawn_slots_count_requests(0, 0, 1), 1u);
    spawn_slots_update_all();
    const int32_t first = spawn_slots_slot_of(&m_keys[0], kKindPeople);
    const int32_t second = spawn_slots_slot_of(&m_keys[1], kKindPeople);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(spawn_slots_slot_state(0, static_cast<uint32_t>(first)), SPAWN_SLOT_BOUND);
    EXPECT_TRUE(spawn_slots_is_top_priority(&m_keys[0], kKindPeople, 0));
    EXPECT_FALSE(spawn_slots_is_top_priority(&m_keys[1], kKindPeople, 0));

    // The pool order: the best request (highest level) gets the first slot.
    EXPECT_EQ(first, 0);

    // A raised class moves the request and its slot.
    ASSERT_TRUE(spawn_slots_request(&m_keys[0], kKindPeople, 5, 2));
    SetLimits({20, 0, 5});
    spawn_slots_update_all();
    EXPECT_TRUE(spawn_slots_is_top_priority(&m_keys[0], kKindPeople, 2));

    // Releasing every count frees the request; the slot forgets it.
    spawn_slots_release(&m_keys[1], kKindPeople, 1, 0, false);
    EXPECT_EQ(spawn_slots_slot_of(&m_keys[1], kKindPeople), -1);
    EXPECT_EQ(spawn_slots_count_requests(0, 0, 1), 0u);
    spawn_slots_release(&m_keys[0], kKindPeople, 0, 0, true);
    EXPECT_FALSE(spawn_slots_is_top_priority(&m_keys[0], kKindPeople, 2));
}

TEST_F(spawn_slots, FullArbiterRefusesFurtherKeys)
{
    // Arbiter 3 (kind 2): two requests at most.
    EXPECT_TRUE(spawn_slots_request(&m_keys[0], 2, 1, 0));
    EXPECT_TRUE(spawn_slots_request(&m_keys[1], 2, 1, 0));
    EXPECT_FALSE(spawn_slots_request(&m_keys[2], 2, 1, 0));
    EXPECT_TRUE(spawn_slots_request(&m_keys[0], 2, 3, 0));  // the same key adds counts
}

TEST_F(spawn_slots, ReleasesDuringAnUpdateAreDeferredAndBounded)
{
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(spawn_slots_request(&m_keys[i], kKindPeople, 1, 0));
    }
    spawn_slots_update_all();
    spawn_slots_mark_updating(0, true);
    for (int i = 0; i < 8; ++i) {
        spawn_slots_release(&m_keys[i], kKindPeople, 1, 0, false);
    }
    spawn_slots_release(&m_keys[0], kKindPeople, 1, 0, true);  // the ninth
    EXPECT_EQ(spawn_slots_dropped_releases(0), 1u);
    EXPECT_EQ(spawn_slots_count_requests(0, 0, 1), 8u);  // nothing released yet
    spawn_slots_mark_updating(0, false);
    SetLimits({24});
    spawn_slots_update_all();
    EXPECT_EQ(spawn_slots_count_requests(0, 0, 1), 0u);  // replayed after the update
}

TEST_F(spawn_slots, KeptArbiterSurvivesReset)
{
    ASSERT_TRUE(spawn_slots_request(&m_keys[0], 9, 5, 0));  // arbiter 2, kept
    ASSERT_TRUE(spawn_slots_request(&m_keys[1], 2, 5, 0));  // arbiter 3
    spawn_slots_update_all();
    EXPECT_TRUE(spawn_slots_is_top_priority(&m_keys[1], 2, 0));
    spawn_slots_reset_all();
    EXPECT_TRUE(spawn_slots_is_top_priority(&m_keys[0], 9, 0));
    EXPECT_FALSE(spawn_slots_is_top_priority(&m_keys[1], 2, 0));
}

}  // namespace
