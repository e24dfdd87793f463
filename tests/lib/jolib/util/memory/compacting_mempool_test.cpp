#include "lib/jolib/util/memory/compacting_mempool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

struct compact_fixture : ::testing::Test {
    alignas(16) uint8_t block[4096];
    compacting_mempool pool;

    void SetUp() override { pool.init(block, sizeof block, "compact", 16, 16, 0); }
    uint64_t offset(const compact_handle& h) { return static_cast<uint8_t*>(pool.resolve(h)) - block; }
};

TEST_F(compact_fixture, nodes_sit_at_the_end_of_the_block)
{
    EXPECT_EQ(pool.node_area, 16u * 24u);
    EXPECT_EQ(pool.data_size, 4096u - 16u * 24u);
    EXPECT_EQ(pool.total_bytes(), pool.data_size);
    EXPECT_TRUE(pool.owns(block));
    EXPECT_FALSE(pool.owns(block + pool.data_size));
    EXPECT_EQ(pool.alloc(16), nullptr);  // no plain allocations
}

TEST_F(compact_fixture, compaction_moves_later_data_down_over_the_freed)
{
    compact_handle a, b, c;
    ASSERT_TRUE(pool.alloc_handle(&a, 10, 0));
    ASSERT_TRUE(pool.alloc_handle(&b, 20, 0));
    ASSERT_TRUE(pool.alloc_handle(&c, 30, 0));
    EXPECT_EQ(offset(a), 0u);
    EXPECT_EQ(offset(b), 16u);
    EXPECT_EQ(offset(c), 48u);
    EXPECT_EQ(pool.top, 78u);
    std::memset(pool.resolve(a), 'a', 10);
    std::memset(pool.resolve(b), 'b', 20);
    std::memset(pool.resolve(c), 'c', 30);

    pool.free_handle(b);
    EXPECT_EQ(pool.resolve(b), nullptr);
    EXPECT_EQ(pool.freed_count, 1u);
    pool.free_handle(b);  // twice: counted once
    EXPECT_EQ(pool.freed_count, 1u);

    pool.compact();
    EXPECT_EQ(offset(c), 16u);       // where b was
    EXPECT_EQ(pool.top, 78u - 32u);  // b's 20 bytes and its alignment gap
    EXPECT_EQ(pool.freed_count, 0u);
    const auto* cp = static_cast<const uint8_t*>(pool.resolve(c));
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(cp[i], 'c');
    }
    EXPECT_EQ(offset(a), 0u);

    // Once b's node is reused by a later allocation, b's handle stays dead.
    compact_handle d;
    do {
        ASSERT_TRUE(pool.alloc_handle(&d, 8, 0));
    } while (d.node != b.node);
    EXPECT_EQ(pool.resolve(b), nullptr);
    pool.free_handle(b);  // a stale free must not free d
    EXPECT_NE(pool.resolve(d), nullptr);
    EXPECT_EQ(pool.freed_count, 0u);
}

TEST_F(compact_fixture, compacting_with_nothing_freed_does_nothing)
{
    compact_handle a, b;
    ASSERT_TRUE(pool.alloc_handle(&a, 10, 0));
    ASSERT_TRUE(pool.alloc_handle(&b, 10, 0));
    const uint64_t top = pool.top;
    pool.compact();
    EXPECT_EQ(pool.top, top);
    EXPECT_EQ(offset(b), 16u);
    EXPECT_EQ(pool.state, ALLOCATOR_STATE_OPEN);
}

TEST_F(compact_fixture, runs_out_of_nodes_before_bytes_and_refuses_over_alignment)
{
    compact_handle h;
    EXPECT_FALSE(pool.alloc_handle(&h, 8, 32));
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(pool.alloc_handle(&h, 8, 0)) << i;
    }
    EXPECT_FALSE(pool.can_alloc(8, 0));
    EXPECT_FALSE(pool.alloc_handle(&h, 8, 0));
    EXPECT_GT(pool.free_bytes(), 1000u);

    compact_handle empty;
    EXPECT_TRUE(compact_handle_alloc(&empty, &pool, 0, 0, __FILE__, __LINE__));
    EXPECT_EQ(empty.pool, nullptr);
    EXPECT_EQ(empty.node, nullptr);
    compact_handle_free(empty);  // nothing to do
    EXPECT_EQ(compact_handle_resolve(empty), nullptr);

    // After release_all every handle is dead and every node free again.
    ASSERT_TRUE(pool.release_all());
    EXPECT_EQ(compact_handle_resolve(h), nullptr);
    EXPECT_TRUE(pool.alloc_handle(&h, 8, 0));
}

TEST(compacting_pool, handles_of_another_pool_are_ignored)
{
    alignas(16) uint8_t one[1024], two[1024];
    compacting_mempool a, b;
    a.init(one, sizeof one, "a", 4, 16, 0);
    b.init(two, sizeof two, "b", 4, 16, 0);
    compact_handle h;
    ASSERT_TRUE(a.alloc_handle(&h, 10, 0));
    b.free_handle(h);
    EXPECT_EQ(b.freed_count, 0u);
    EXPECT_EQ(b.resolve(h), nullptr);
    EXPECT_NE(a.resolve(h), nullptr);

    compacting_mempool tiny;
    tiny.init(one, 50, "too many nodes", 4, 16, 0);
    EXPECT_FALSE(tiny.is_ready());
    EXPECT_FALSE(tiny.alloc_handle(&h, 1, 0));
}

TEST(compacting_pool, randomised_against_a_model_with_compactions)
{
    alignas(16) static uint8_t block[64 * 1024];
    compacting_mempool pool;
    pool.init(block, sizeof block, "random", 256, 8, 0);
    struct live {
        compact_handle h;
        uint64_t bytes;
        uint8_t fill;
    };
    std::vector<live> alive;  // in allocation (= address) order
    std::mt19937 rng(99);
    int compactions = 0;
    for (int step = 0; step < 5000; ++step) {
        const uint32_t roll = rng() % 100;
        if (roll < 50) {
            const uint64_t bytes = 1 + rng() % 700;
            compact_handle h;
            const bool room = pool.can_alloc(bytes, 0);
            ASSERT_EQ(pool.alloc_handle(&h, bytes, 0), room);
            if (!room) {
                continue;
            }
            const auto fill = static_cast<uint8_t>(1 + step % 250);
            std::memset(pool.resolve(h), fill, bytes);
            alive.push_back({h, bytes, fill});
        } else if (roll < 90 && !alive.empty()) {
            const size_t i = rng() % alive.size();
            pool.free_handle(alive[i].h);
            ASSERT_EQ(pool.resolve(alive[i].h), nullptr);
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            pool.compact();
            ++compactions;
            // Packed in order, no holes: each starts at the previous end
            // raised to the pool's alignment.
            uint64_t expect = 0;
            for (const live& l : alive) {
                expect = (expect + 7) / 8 * 8;
                auto* p = static_cast<uint8_t*>(pool.resolve(l.h));
                ASSERT_EQ(static_cast<uint64_t>(p - block), expect) << "step " << step;
                expect += l.bytes;
            }
            // A freed allocation at the end leaves its leading alignment gap.
            ASSERT_GE(pool.top, expect);
            ASSERT_LE(pool.top, (expect + 7) / 8 * 8);
            ASSERT_EQ(pool.freed_count, 0u);
        }
        if (step % 100 == 0) {
            for (const live& l : alive) {
                const auto* p = static_cast<const uint8_t*>(pool.resolve(l.h));
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(p[0], l.fill);
                ASSERT_EQ(p[l.bytes - 1], l.fill);
            }
        }
    }
    EXPECT_GT(compactions, 100);
}

TEST(compacting_pool, other_threads_free_while_the_owner_allocates)
{
    alignas(16) static uint8_t block[256 * 1024];
    compacting_mempool pool;
    pool.init(block, sizeof block, "shared", 2048, 16, 0);
    std::vector<compact_handle> handles(1000);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(pool.alloc_handle(&handles[i], 64, 0));
    }
    std::thread freer([&] {
        for (int i = 0; i < 500; i += 2) {
            compact_handle_free(handles[i]);
        }
    });
    for (int i = 500; i < 1000; ++i) {
        ASSERT_TRUE(pool.alloc_handle(&handles[i], 64, 0));
    }
    freer.join();
    EXPECT_EQ(pool.freed_count, 250u);
    pool.compact();
    EXPECT_EQ(pool.top, 750u * 64u);
    EXPECT_NE(pool.resolve(handles[999]), nullptr);
}

}  // namespace
