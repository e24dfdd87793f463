#include "lib/jolib/util/hash/dynamic_hash_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"

namespace {

int mod_hash(uint32_t key, int size)
{
    return static_cast<int>(key % static_cast<uint32_t>(size));
}
// Answers one past the last bucket for key 13.
int unlucky_hash(uint32_t key, int size)
{
    return key == 13 ? size : mod_hash(key, size);
}

struct basic_fixture {
    using table_type = dynamic_hash_table_basic<uint32_t, int, mod_hash, uint16_t>;
    uint32_t keys[4];
    uint16_t links[4];
    uint16_t heads[4];
    int data[4];
    table_type table;

    basic_fixture() { table.init(4, keys, links, heads, data); }

    std::vector<uint32_t> order() const
    {
        std::vector<uint32_t> out;
        for (auto i = table.first(); i != table_type::none; i = table.next(i)) {
            out.push_back(table.keys[i]);
        }
        return out;
    }
};

TEST(dynamic_hash_table_basic, add_find_remove_and_iterate_like_the_fixed_tables)
{
    basic_fixture f;
    for (uint32_t key : {1u, 5u, 2u, 9u}) {
        ASSERT_TRUE(f.table.add(key, static_cast<int>(key)));
    }
    EXPECT_EQ(f.order(), (std::vector<uint32_t>{9, 5, 1, 2}));
    EXPECT_FALSE(f.table.add(3, 0)) << "full";
    EXPECT_TRUE(f.table.remove(5));
    EXPECT_FALSE(f.table.add(9, 0)) << "duplicate";
    EXPECT_TRUE(f.table.add(3, 33));
    EXPECT_EQ(*f.table.find_data(3), 33);
    EXPECT_EQ(f.order(), (std::vector<uint32_t>{9, 1, 2, 3}));

    f.table.reset();
    EXPECT_EQ(f.table.first(), basic_fixture::table_type::none);
    EXPECT_EQ(f.table.free_head, 0);
}

TEST(dynamic_hash_table_basic, refuses_work_when_uninitialised_or_out_of_range)
{
    dynamic_hash_table_basic<uint32_t, int, mod_hash, uint8_t> idle;
    EXPECT_FALSE(idle.add(1, 1));
    EXPECT_EQ(idle.find(1), decltype(idle)::none);
    idle.reset();  // capacity 0: nothing to do

    uint32_t keys[4];
    uint8_t links[4];
    uint8_t heads[4];
    int data[4];
    dynamic_hash_table_basic<uint32_t, int, unlucky_hash, uint8_t> t;
    t.init(4, keys, links, heads, data);
    EXPECT_FALSE(t.add(13, 1));
    EXPECT_EQ(t.find(13), decltype(t)::none);
    EXPECT_TRUE(t.add(12, 1));
}

struct locked_fixture : ::testing::Test {
    alignas(16) uint8_t block[64 * 1024];
    mempool stack{block, sizeof block, "dynamic hash", 8, 0};
};

TEST_F(locked_fixture, find_or_add_links_new_entries_at_the_front_and_respects_capacity)
{
    dynamic_hash_table<uint32_t, int, mod_hash> t;
    EXPECT_EQ(t.find_or_add(1, true), nullptr) << "not initialised";
    ASSERT_TRUE(t.init(&stack, 3, 2));
    EXPECT_FALSE(t.init(&stack, 3, 2)) << "once only";

    EXPECT_EQ(t.find_or_add(1, false), nullptr);
    auto* one = t.find_or_add(1, true);
    ASSERT_NE(one, nullptr);
    one->data = 10;
    auto* three = t.find_or_add(3, true);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(t.find_or_add(1, true), one) << "present keys are found, not added";
    EXPECT_EQ(one->data, 10);
    EXPECT_EQ(t.bucket_heads[1], three);
    EXPECT_EQ(three->next, one);
    EXPECT_EQ(one->previous, three);
    EXPECT_EQ(one->bucket, 1u);

    ASSERT_NE(t.find_or_add(2, true), nullptr);
    EXPECT_EQ(t.find_or_add(4, true), nullptr) << "pool full";
    EXPECT_EQ(t.count(), 3u);

    EXPECT_TRUE(t.remove(3));
    EXPECT_FALSE(t.remove(3));
    EXPECT_EQ(t.bucket_heads[1], one);
    EXPECT_EQ(one->previous, nullptr);
    EXPECT_EQ(t.find(1), one);
    EXPECT_NE(t.find_or_add(4, true), nullptr) << "the removed slot is free again";
}

TEST_F(locked_fixture, string_keys_ignore_case_and_init_refuses_bad_counts)
{
    str_dynamic_hash_table_cached<int> t;
    ASSERT_TRUE(t.init(&stack, 8, 8));
    auto* e = t.find_or_add("Head", true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(t.find_or_add("HEAD", true), e);
    EXPECT_EQ(t.count(), 1u);

    dynamic_uint64_hash_table<int> too_many;
    EXPECT_FALSE(too_many.init(&stack, 70000, 8));
    alignas(16) uint8_t tiny[32];
    mempool small(tiny, sizeof tiny, "tiny", 8, 0);
    dynamic_uint_hash_table<int> no_room;
    EXPECT_FALSE(no_room.init(&small, 64, 64));
    EXPECT_EQ(no_room.find_or_add(1, true), nullptr);
}

TEST_F(locked_fixture, concurrent_find_or_add_gives_one_entry_per_key)
{
    // All threads add the same keys in the same order into few buckets, so
    // they keep meeting on one key while its chain is being walked.
    constexpr uint32_t kKeys = 300;
    constexpr int kThreads = 4;
    for (int round = 0; round < 10; ++round) {
        stack.release_all();
        dynamic_uint_hash_table<uint32_t> t;
        ASSERT_TRUE(t.init(&stack, kKeys * kThreads, 4));
        std::vector<std::vector<void*>> seen(kThreads, std::vector<void*>(kKeys));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kThreads; ++w) {
            threads.emplace_back([&, w] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) {
                }
                for (uint32_t key = 0; key < kKeys; ++key) {
                    seen[w][key] = t.find_or_add(key, true);
                }
            });
        }
        for (auto& th : threads) {
            th.join();
        }
        ASSERT_EQ(t.count(), kKeys) << "round " << round;
        for (uint32_t key = 0; key < kKeys; ++key) {
            ASSERT_NE(seen[0][key], nullptr);
            for (int w = 1; w < kThreads; ++w) {
                ASSERT_EQ(seen[w][key], seen[0][key]) << "key " << key << ", round " << round;
            }
        }
    }
}

}  // namespace
