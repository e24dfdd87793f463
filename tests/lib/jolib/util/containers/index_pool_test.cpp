#include "lib/jolib/util/containers/index_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

template <class pool_type>
struct pool_fixture {
    explicit pool_fixture(uint32_t count) : slots(count), nodes(count) { pool.init(slots.data(), nodes.data(), count); }

    // Walks a list from its head along the next links and checks that the
    // previous links mirror them.
    std::vector<uint16_t> walk(const index_pool_list& list) const
    {
        std::vector<uint16_t> order;
        uint16_t at = list.head;
        for (uint32_t i = 0; i < list.count; ++i) {
            order.push_back(at);
            const uint16_t next = pool.nodes[at].next;
            EXPECT_EQ(pool.nodes[next].previous, at);
            at = next;
        }
        if (list.count != 0) {
            EXPECT_EQ(at, list.head) << "the list is not circular";
        }
        return order;
    }

    std::vector<uint32_t> slots;
    std::vector<index_pool_node> nodes;
    pool_type pool;
};

TEST(index_pool, insert_links_after_the_head_and_takes_come_in_index_order)
{
    index_pool_node nodes[3];
    index_pool pool;
    pool.nodes = nodes;
    pool.slot_count = 3;
    index_pool_list list{0, 0};
    for (uint16_t i = 0; i < 3; ++i) {
        pool_list_insert(&pool, &list, i);
    }
    // The head stays 0; each later slot goes right behind it.
    EXPECT_EQ(list.head, 0);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(nodes[0].next, 2);
    EXPECT_EQ(nodes[2].next, 1);
    EXPECT_EQ(nodes[1].next, 0);

    pool_fixture<index_pool> f(3);
    EXPECT_EQ(f.pool.take(), 0);
    EXPECT_EQ(f.pool.take(), 1);
    EXPECT_EQ(f.pool.take(), 2);
    EXPECT_EQ(f.pool.take(), INDEX_POOL_NONE);
    EXPECT_EQ(f.pool.free_list.count, 0);
    EXPECT_EQ(f.pool.used_list.count, 3);
    EXPECT_EQ(f.walk(f.pool.used_list).size(), 3u);
}

TEST(index_pool, release_returns_slots_and_refuses_what_it_cannot_own)
{
    pool_fixture<index_pool> f(5);
    for (int i = 0; i < 5; ++i) {
        f.pool.take();
    }
    EXPECT_TRUE(f.pool.release(3));
    EXPECT_TRUE(f.pool.release(1));
    EXPECT_EQ(f.pool.used_list.count, 3);
    EXPECT_EQ(f.pool.free_list.count, 2);
    const auto used = f.walk(f.pool.used_list);
    EXPECT_EQ(std::set<uint16_t>(used.begin(), used.end()), (std::set<uint16_t>{0, 2, 4}));
    const auto free = f.walk(f.pool.free_list);
    EXPECT_EQ(std::set<uint16_t>(free.begin(), free.end()), (std::set<uint16_t>{1, 3}));

    EXPECT_FALSE(f.pool.release(5));
    EXPECT_FALSE(f.pool.release(INDEX_POOL_NONE));

    f.pool.release_all();
    EXPECT_EQ(f.pool.used_list.count, 0);
    EXPECT_EQ(f.pool.free_list.count, 5);
    EXPECT_EQ(f.walk(f.pool.free_list).size(), 5u);
    EXPECT_FALSE(f.pool.release(0)) << "nothing is in use";

    // Every slot can be taken again, each exactly once.
    std::set<uint16_t> again;
    for (int i = 0; i < 5; ++i) {
        again.insert(f.pool.take());
    }
    EXPECT_EQ(again.size(), 5u);
    EXPECT_EQ(again.count(INDEX_POOL_NONE), 0u);
}

TEST(index_pool, empty_pool_hands_out_nothing)
{
    pool_fixture<index_pool> f(0);
    EXPECT_EQ(f.pool.take(), INDEX_POOL_NONE);
    f.pool.release_all();
}

TEST(locked_index_pool, threads_taking_and_releasing_never_share_a_slot)
{
    constexpr uint32_t kSlots = 64;
    pool_fixture<locked_index_pool> f(kSlots);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&f, t] {
            for (int round = 0; round < 2000; ++round) {
                const uint16_t i = f.pool.take();
                if (i == INDEX_POOL_NONE) {
                    continue;
                }
                // The slot is ours alone until we release it.
                uint32_t* slot = f.pool.template slot_at<uint32_t>(i);
                *slot = static_cast<uint32_t>(t);
                std::this_thread::yield();
                EXPECT_EQ(*slot, static_cast<uint32_t>(t));
                EXPECT_TRUE(f.pool.release(i));
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(f.pool.free_list.count, kSlots);
    EXPECT_EQ(f.pool.used_list.count, 0);
    EXPECT_EQ(f.walk(f.pool.free_list).size(), kSlots);
}

}  // namespace
