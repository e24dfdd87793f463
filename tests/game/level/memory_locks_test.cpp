#include "game/level/memory_locks.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "game/gamewide/game_state.h"
#include "game/gamewide/named_pools.h"
#include "game/level/world_zones.h"
#include "lib/jolib/stream2/stream2_allocator.h"

namespace {

TEST(allocator_strdup, copies_into_the_allocator_and_refuses_what_it_cannot)
{
    fixed_mempool<16> small("strdup test", 1);
    char* const copy = allocator_strdup("lamp", &small);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "lamp");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 4, 0u);
    EXPECT_EQ(allocator_strdup(nullptr, &small), nullptr);
    EXPECT_EQ(allocator_strdup("a name longer than the pool", &small), nullptr);
    EXPECT_EQ(allocator_strdup("lamp", nullptr), nullptr);
}

}  // namespace

namespace {

constexpr uint64_t LOCK_TEST_MIB = 1024 * 1024;

// The streaming allocators as start-up makes them, once for the suite.
class memory_locks_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        memory_release_game_pools();
        s_permanent.release_all();
        memory_create_game_pools(&s_permanent);
    }
    static void TearDownTestSuite() { memory_release_game_pools(); }
    void TearDown() override { game_state_reset(); }

    static bool set_active(uint32_t number) { return stream2_set_is_active(memory_stream_set(number)) != 0; }

    static fixed_mempool<16 * LOCK_TEST_MIB> s_permanent;
};
fixed_mempool<16 * LOCK_TEST_MIB> memory_locks_test::s_permanent{"permanent", 16};

TEST_F(memory_locks_test, pregame_locks_are_last_in_first_out_over_category_24)
{
    ASSERT_TRUE(set_active(PREGAME_UNLOCKED_SET));
    uint64_t cpu_free = 0;
    uint64_t gpu_free = 0;
    pregame_free_sizes(&cpu_free, &gpu_free);
    EXPECT_EQ(cpu_free, 47300608u);
    EXPECT_EQ(gpu_free, 594092032u);
    pregame_pool* pools[PREGAME_LOCK_MAX] = {};
    for (int i = 0; i < PREGAME_LOCK_MAX; ++i) {
        pools[i] = pregame_memory_lock(LOCK_TEST_MIB, i == 0 ? 0 : 4096, "xml startup pool");
        ASSERT_NE(pools[i], nullptr) << i;
        EXPECT_TRUE(set_active(PREGAME_LOCK_SET));
    }
    EXPECT_EQ(pools[0]->second_pool(), nullptr) << "no GPU part when none is asked for";
    ASSERT_NE(pools[1]->second_pool(), nullptr);
    EXPECT_STREQ(pools[1]->name, "xml startup pool cpu");
    EXPECT_STREQ(pools[1]->second_storage.name, "xml startup pool gpu");
    EXPECT_TRUE(
        stream2_allocator_from_index(PREGAME_LOCK_CATEGORY)->overlaps_cpu(pools[3]->get_base(), pools[3]->get_base()));
    EXPECT_NE(pools[2]->alloc(1000, 16), nullptr);
    EXPECT_EQ(pregame_memory_lock(16, 0, "eighth"), nullptr);
    pregame_memory_unlock(pools[2]);  // not on top: nothing
    EXPECT_EQ(pregame_memory_depth(), PREGAME_LOCK_MAX);
    pregame_memory_unlock(pools[6]);
    pools[6] = pregame_memory_lock(16, 0, "again");
    ASSERT_NE(pools[6], nullptr);
    EXPECT_EQ(video_memory_lock(), nullptr) << "not while a pregame lock is held";
    for (int i = PREGAME_LOCK_MAX - 1; i >= 0; --i) {
        EXPECT_TRUE(set_active(PREGAME_LOCK_SET));
        pregame_memory_unlock(pools[i]);
    }
    EXPECT_EQ(pregame_memory_depth(), 0);
    EXPECT_TRUE(set_active(PREGAME_UNLOCKED_SET));
    EXPECT_TRUE(stream2_allocator_from_index(PREGAME_LOCK_CATEGORY)->is_empty());

    game_state_push(GAME_STATE_IN_GAME);
    game_state_process(0);
    EXPECT_EQ(pregame_memory_lock(16, 0, "in game"), nullptr);
}

TEST_F(memory_locks_test, the_video_lock_takes_category_31_or_else_33)
{
    pregame_pool* const video = video_memory_lock();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video_memory_locked());
    EXPECT_TRUE(world_zone_query_locked(1));
    stream2_allocator* const world = stream2_allocator_from_index(VIDEO_LOCK_WORLD_CATEGORY);
    EXPECT_TRUE(world->overlaps_cpu(video->get_base(), video->get_base()));
    EXPECT_EQ(video->total_bytes(), world->cpu_size());
    EXPECT_EQ(video_memory_lock(), nullptr);
    EXPECT_EQ(pregame_memory_lock(16, 0, "pregame"), nullptr) << "not while the video lock is held";
    video_memory_unlock(video);
    EXPECT_FALSE(video_memory_locked());
    EXPECT_FALSE(world_zone_query_locked(1));
    EXPECT_TRUE(world->is_empty());

    // With an allocator of another set busy, set 4 does not cover the
    // others: category 33 (usable under set 5).
    ASSERT_TRUE(memory_stream_set_activate(5));
    // A usable allocator of a window-3 set.
    stream2_allocator* busy = nullptr;
    for (uint32_t number = 0; number < 3 && busy == nullptr; ++number) {
        const stream2_allocator_set* const set = memory_stream_set(number);
        memory_stream_set_activate(number);
        for (uint16_t i = 0; set != nullptr && i < set->count && busy == nullptr; ++i) {
            if (set->items[i]->locked == 0 && set->items[i]->can_alloc(4096, 16, 0, 16)) {
                busy = set->items[i];
            }
        }
    }
    ASSERT_NE(busy, nullptr);
    void* cpu = nullptr;
    void* gpu = nullptr;
    ASSERT_EQ(busy->alloc(4096, 16, &cpu, 0, 16, &gpu, "busy", "busy", nullptr), STREAM2_ALLOC_PLACED);
    ASSERT_FALSE(stream2_allocator_set_covers_others(memory_stream_set(PREGAME_UNLOCKED_SET)));
    pregame_pool* const second = video_memory_lock();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(world_zone_query_locked(1));
    stream2_allocator* const other = stream2_allocator_from_index(VIDEO_LOCK_CATEGORY);
    EXPECT_TRUE(other->overlaps_cpu(second->get_base(), second->get_base()));
    video_memory_unlock(second);
    EXPECT_TRUE(other->is_empty());
    busy->free(cpu, gpu, "busy");
    stream2_allocator_reset_pool(busy);  // a stack pool's space comes back on reset
    EXPECT_TRUE(memory_stream_set_activate(1));
    EXPECT_TRUE(memory_stream_set_activate(PREGAME_UNLOCKED_SET));
}

}  // namespace
