#include "lib/jolib/util/memory/virtual_mempool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

uint32_t used_pages(const virtual_pool_manager& m)
{
    return m.total_pages - m.free_pages;
}

TEST(virtual_pool, commits_in_64k_pages_and_gives_them_back)
{
    virtual_pool_manager m("test", 4 * MiB);
    {
        virtual_mempool pool(&m, "level", 100000, 0, 16, false);
        EXPECT_EQ(m.attached, 1u);
        ASSERT_NE(pool.base, nullptr);
        EXPECT_EQ(pool.size, 100000u);
        EXPECT_EQ(pool.flags, ALLOCATOR_FLAG_VIRTUAL);
        EXPECT_EQ(pool.committed, 0u);

        void* p = pool.alloc(70000);
        ASSERT_NE(p, nullptr);
        std::memset(p, 1, 70000);
        EXPECT_EQ(pool.committed, 131072u);
        EXPECT_EQ(used_pages(m), 2u);
        EXPECT_EQ(pool.alloc(30001), nullptr);  // past the asked size, though the block is 131,072
        EXPECT_EQ(pool.top, 70000u);

        EXPECT_EQ(pool.resize_last(p, 1000, 0), p);  // shrinks, unlike a plain stack pool
        EXPECT_EQ(pool.top, 1000u);
        ASSERT_TRUE(pool.release_to(1000));
        EXPECT_EQ(pool.committed, 65536u);
        EXPECT_EQ(used_pages(m), 1u);

        ASSERT_TRUE(pool.release_all());
        EXPECT_EQ(pool.committed, 0u);
        EXPECT_EQ(used_pages(m), 0u);
        EXPECT_EQ(m.peak, 131072u);
        EXPECT_FALSE(pool.release_to(100001));  // past the pool
    }
    EXPECT_EQ(m.attached, 0u);
}

TEST(virtual_pool, zero_fill_hands_out_zeros_after_release_and_shrink)
{
    // A 4 KiB granule: the block (200 KiB) ends inside the last 64 KiB page
    // that the pool counts, and zeroing must stop at the block's end.
    virtual_mempool pool(nullptr, "zeros", 200 * KiB, 4 * KiB, 16, true);
    ASSERT_NE(pool.base, nullptr);
    for (int round = 0; round < 2; ++round) {
        auto* p = static_cast<uint8_t*>(pool.alloc(199 * KiB));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(pool.committed, 256 * KiB);
        for (uint64_t i = 0; i < 199 * KiB; i += 997) {
            ASSERT_EQ(p[i], 0) << "round " << round << " byte " << i;
        }
        std::memset(p, 0xEE, 199 * KiB);
        if (round == 0) {
            ASSERT_EQ(pool.resize_last(p, 10, 0), p);
            auto* q = static_cast<uint8_t*>(pool.alloc(100));
            ASSERT_NE(q, nullptr);
            for (int i = 0; i < 100; ++i) {
                ASSERT_EQ(q[i], 0);
            }
        }
        ASSERT_TRUE(pool.release_all());
    }
}

TEST(virtual_pool, zeroing_stops_at_the_end_of_a_block_shorter_than_the_counted_pages)
{
    std::vector<uint8_t> memory(256 * KiB, 0xAA);
    virtual_mempool pool;
    pool.init(memory.data(), 200 * KiB, "caller's block", 16, 0);
    pool.zero_fill = 1;
    ASSERT_NE(pool.alloc(200 * KiB), nullptr);
    EXPECT_EQ(pool.committed, 256 * KiB);
    EXPECT_EQ(memory[200 * KiB - 1], 0);
    EXPECT_EQ(memory[200 * KiB], 0xAA);  // past the block: untouched
    EXPECT_EQ(memory[256 * KiB - 1], 0xAA);
    pool.reset();  // the block is the caller's: not freed
    EXPECT_EQ(pool.base, nullptr);
}

TEST(virtual_pool, manager_lends_64_pools_and_refuses_the_65th)
{
    virtual_pool_manager m("lender", 64 * MiB);
    std::vector<virtual_mempool*> lent;
    for (int i = 0; i < 64; ++i) {
        virtual_mempool* p = m.pool_manager_get_pool("borrower", 64 * KiB);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_STREQ(p->name, "borrower");
        EXPECT_TRUE(p->managed);
        EXPECT_EQ(p->manager, &m);
        EXPECT_EQ(p->default_alignment(), 16u);
        ASSERT_NE(p->alloc(1000), nullptr);
        lent.push_back(p);
    }
    EXPECT_EQ(m.pool_manager_get_pool("one too many", 64 * KiB), nullptr);
    EXPECT_EQ(used_pages(m), 64u);
    EXPECT_EQ(m.attached, 64u);

    virtual_mempool* back = lent[10];
    ASSERT_TRUE(m.pool_manager_release_pool(back));
    EXPECT_STREQ(back->name, "empty pool");
    EXPECT_EQ(back->base, nullptr);
    EXPECT_EQ(used_pages(m), 63u);
    EXPECT_FALSE(m.pool_manager_release_pool(back));  // not lent any more
    EXPECT_FALSE(m.pool_manager_release_pool(nullptr));
    virtual_mempool stranger;
    EXPECT_FALSE(m.pool_manager_release_pool(&stranger));

    virtual_mempool* again = m.pool_manager_get_pool("second borrower", 0);
    ASSERT_EQ(again, back);
    EXPECT_EQ(again->size, VIRTUAL_POOL_DEFAULT_SIZE);  // size 0 asks for 512 KiB
    for (virtual_mempool* p : lent) {
        EXPECT_TRUE(m.pool_manager_release_pool(p));
    }
    EXPECT_EQ(used_pages(m), 0u);
    EXPECT_EQ(m.attached, 0u);
}

TEST(virtual_pool, too_large_for_the_budget_gets_no_block_but_commits_may_exceed_it)
{
    virtual_pool_manager m("small", 1 * MiB);
    virtual_mempool* big = m.pool_manager_get_pool("big", 2 * MiB);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->base, nullptr);
    EXPECT_EQ(big->manager, nullptr);
    EXPECT_EQ(big->alloc(16), nullptr);
    EXPECT_EQ(m.attached, 0u);
    EXPECT_TRUE(m.pool_manager_release_pool(big));

    // Each fits alone; together they need 1.5 MiB: the budget records it.
    virtual_mempool a(&m, "a", 768 * KiB, 0, 16, false);
    virtual_mempool b(&m, "b", 768 * KiB, 0, 16, false);
    ASSERT_NE(a.alloc(768 * KiB), nullptr);
    ASSERT_NE(b.alloc(768 * KiB), nullptr);
    EXPECT_EQ(m.capacity, 1536 * KiB);
    EXPECT_EQ(m.peak, 1536 * KiB);
    EXPECT_EQ(m.free_pages, 0u);
}

TEST(virtual_pool, pools_may_outlive_their_manager)
{
    auto* m = new virtual_pool_manager("short lived", 4 * MiB);
    virtual_mempool outlives(m, "outlives", 128 * KiB, 0, 16, false);
    virtual_mempool* lent = m->pool_manager_get_pool("lent", 128 * KiB);
    ASSERT_NE(lent->alloc(100), nullptr);
    ASSERT_NE(outlives.alloc(100), nullptr);
    delete m;  // resets the lent pool, detaches the other
    EXPECT_EQ(outlives.manager, nullptr);
    EXPECT_NE(outlives.alloc(100 * KiB), nullptr);  // still has its block
    outlives.reset();
    EXPECT_EQ(outlives.base, nullptr);
}

TEST(virtual_pool, common_manager_exists_from_start_up)
{
    virtual_pool_manager* m = common_page_pool();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, common_page_pool());
    EXPECT_STREQ(m->name, "common page pool");
    EXPECT_GE(m->capacity, 671088640u);
}

TEST(virtual_pool, pools_of_several_threads_count_against_one_manager)
{
    virtual_pool_manager m("threads", 8 * MiB);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&m] {
            for (int round = 0; round < 20; ++round) {
                virtual_mempool* p = m.pool_manager_get_pool("worker", 1 * MiB);
                ASSERT_NE(p, nullptr);
                for (int i = 0; i < 10; ++i) {
                    ASSERT_NE(p->alloc(50 * KiB), nullptr);
                }
                p->release_to(100 * KiB);
                EXPECT_TRUE(m.pool_manager_release_pool(p));
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(used_pages(m), 0u);
    EXPECT_EQ(m.attached, 0u);
    EXPECT_EQ(m.capacity, 8 * MiB);
}

// A pool in a static object attached to the process-wide manager is
// destroyed at exit, after main: it must be able to give its pages back then.
virtual_mempool g_static_pool(common_page_pool(), "static pool", 256 * KiB, 0, 16, false);

TEST(virtual_pool, static_pool_on_the_common_manager)
{
    ASSERT_NE(g_static_pool.base, nullptr);
    EXPECT_EQ(g_static_pool.manager, common_page_pool());
    EXPECT_NE(g_static_pool.alloc(100 * KiB), nullptr);
}

}  // namespace
