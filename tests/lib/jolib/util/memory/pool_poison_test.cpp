// Under AddressSanitizer, memory a pool has not handed out (or has taken
// back) is unaddressable, so overruns inside a pool are caught.
#if defined(SKYLINE_ASAN)
#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <vector>

#include "lib/jolib/util/memory/compacting_mempool.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

bool poisoned(const void* p)
{
    return __asan_address_is_poisoned(p) != 0;
}

TEST(pool_poison, virtual_pool_beyond_the_top)
{
    virtual_mempool pool(nullptr, "poison", 64 * 1024, 0, 16, false);
    auto* p = static_cast<uint8_t*>(pool.alloc(100));
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(poisoned(p + 99));
    EXPECT_TRUE(poisoned(p + 100));
    ASSERT_TRUE(pool.release_to(50));
    EXPECT_FALSE(poisoned(p + 49));
    EXPECT_TRUE(poisoned(p + 50));
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";  // other threads may be running
    EXPECT_DEATH(p[60] = 1, "use-after-poison");
}

// A large block is poisoned only in a band above the top, which follows the
// top up (shadow memory for a whole window would be resident).
TEST(pool_poison, large_stack_pool_keeps_a_guard_band_above_its_top)
{
    std::vector<uint8_t> block(16 * POOL_POISON_GUARD);
    mempool pool(block.data(), block.size(), "guard", 16, 0);
    EXPECT_TRUE(poisoned(block.data()));
    EXPECT_TRUE(poisoned(block.data() + POOL_POISON_GUARD - 1));
    for (int i = 0; i < 9; ++i) {  // climbs in steps smaller than the band
        ASSERT_NE(pool.alloc(POOL_POISON_GUARD / 3, 16), nullptr);
    }
    auto* const big = static_cast<uint8_t*>(pool.alloc(5 * POOL_POISON_GUARD, 16));  // jumps past it
    ASSERT_NE(big, nullptr);
    const uint8_t* const top = big + 5 * POOL_POISON_GUARD;
    EXPECT_FALSE(poisoned(top - 1));
    EXPECT_TRUE(poisoned(top));
    EXPECT_TRUE(poisoned(top + POOL_POISON_GUARD / 2));
    ASSERT_TRUE(pool.release_to(0));
    EXPECT_TRUE(poisoned(big));
    EXPECT_TRUE(poisoned(block.data()));
    ASSERT_TRUE(pool.release_to(4 * POOL_POISON_GUARD + 7));  // back up to a mark above the top
    EXPECT_FALSE(poisoned(block.data() + 4 * POOL_POISON_GUARD + 6));
    EXPECT_TRUE(poisoned(block.data() + 4 * POOL_POISON_GUARD + 8));
}

TEST(pool_poison, page_pool_headers_and_freed_runs)
{
    std::vector<uint8_t> storage(8 * 1024 + 64);
    page_mempool pool(storage.data(), storage.size(), 1024, "poison", 16, 0);
    auto* a = static_cast<uint8_t*>(pool.alloc(100));
    auto* b = static_cast<uint8_t*>(pool.alloc(100));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(poisoned(a - 1));  // the run header
    EXPECT_FALSE(poisoned(a + pool.block_size(a) - 1));
    EXPECT_TRUE(poisoned(b - 8));  // the next run's header
    pool.free(a);
    EXPECT_TRUE(poisoned(a));
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";  // other threads may be running
    EXPECT_DEATH(a[0] = 1, "use-after-poison");
}

TEST(pool_poison, compacting_pool_after_compaction)
{
    alignas(16) static uint8_t block[2048];
    compacting_mempool pool;
    pool.init(block, sizeof block, "poison", 8, 16, 0);
    compact_handle a, b;
    ASSERT_TRUE(pool.alloc_handle(&a, 100, 0));
    ASSERT_TRUE(pool.alloc_handle(&b, 100, 0));
    auto* old_b = static_cast<uint8_t*>(pool.resolve(b));
    pool.free_handle(a);
    pool.compact();
    auto* new_b = static_cast<uint8_t*>(pool.resolve(b));
    EXPECT_EQ(new_b, block);
    EXPECT_FALSE(poisoned(new_b + 99));
    EXPECT_TRUE(poisoned(old_b + 99));  // above the top now
    EXPECT_TRUE(poisoned(block + 1500));
}

}  // namespace
#endif
