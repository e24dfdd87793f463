#include "lib/jolib/util/memory/page_mempool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr uint64_t PAGE = 4096;

// A 16-page pool of 4 KiB pages over an owned block.
struct page_pool_fixture : ::testing::Test {
    std::vector<uint8_t> storage = std::vector<uint8_t>(16 * PAGE + 64);
    page_mempool pool{storage.data(), storage.size(), PAGE, "pages", 16, 0};

    // The pool's layout as {length, in use} stretches.
    std::vector<std::pair<uint32_t, bool>> stretches()
    {
        std::vector<std::pair<uint32_t, bool>> out;
        uint32_t length = 0;
        bool in_use = false;
        while (pool.next_stretch(&length, &in_use)) {
            out.emplace_back(length, in_use);
        }
        return out;
    }
    using layout = std::vector<std::pair<uint32_t, bool>>;
};

TEST_F(page_pool_fixture, set_up_aligns_the_first_data_byte_and_counts_pages)
{
    EXPECT_EQ((reinterpret_cast<uintptr_t>(pool.base) + 8) % 16, 0u);
    EXPECT_EQ(pool.page_count, 16u);
    EXPECT_EQ(pool.total_bytes(), 16 * PAGE);
    EXPECT_EQ(pool.largest_free_block(), 16 * PAGE - 8);
    EXPECT_EQ(stretches(), (layout{{16, false}}));
}

TEST_F(page_pool_fixture, runs_split_and_merge_back_into_one)
{
    void* one = pool.alloc(1);
    void* two = pool.alloc(4089);  // 4089 + 8 > 4096: two pages
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(pool.block_size(one), 4088u);
    EXPECT_EQ(pool.block_size(two), 2 * PAGE - 8);
    EXPECT_EQ(pool.used_bytes(), 3 * PAGE);
    EXPECT_EQ(stretches(), (layout{{3, true}, {13, false}}));
    pool.free(one);
    EXPECT_EQ(stretches(), (layout{{1, false}, {2, true}, {13, false}}));
    pool.free(two);
    EXPECT_EQ(stretches(), (layout{{16, false}}));
    EXPECT_EQ(pool.used_pages, 0u);
    EXPECT_EQ(pool.peak_bytes(), 3 * PAGE);

    // First, third, second: the middle one joins both neighbours.
    void* a = pool.alloc(100);
    void* b = pool.alloc(100);
    void* c = pool.alloc(100);
    void* d = pool.alloc(100);  // keeps c's right neighbour allocated
    pool.free(a);
    pool.free(c);
    EXPECT_EQ(stretches(), (layout{{1, false}, {1, true}, {1, false}, {1, true}, {12, false}}));
    pool.free(b);
    EXPECT_EQ(stretches(), (layout{{3, false}, {1, true}, {12, false}}));
    pool.free(d);
    EXPECT_EQ(stretches(), (layout{{16, false}}));
}

TEST_F(page_pool_fixture, double_interior_and_foreign_frees_are_ignored)
{
    auto* a = static_cast<uint8_t*>(pool.alloc(3 * PAGE));
    auto* b = static_cast<uint8_t*>(pool.alloc(10));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int outside = 0;
    pool.free(a + 16);    // interior, first page
    pool.free(a + PAGE);  // interior, a page of its own
    pool.free(&outside);  // not from the pool
    pool.free(nullptr);
    EXPECT_EQ(pool.used_pages, 5u);
    EXPECT_EQ(pool.block_size(a + 16), 0u);
    pool.free(a);
    pool.free(a);  // twice
    EXPECT_EQ(pool.used_pages, 1u);
    EXPECT_EQ(stretches(), (layout{{4, false}, {1, true}, {11, false}}));
    // The freed pages are whole again: a 4-page request fits where a was.
    EXPECT_EQ(pool.alloc(4 * PAGE - 8), a);
}

TEST_F(page_pool_fixture, alignment_beyond_the_page_leaves_the_skipped_pages_free)
{
    ASSERT_NE(pool.alloc(10), nullptr);  // page 0
    constexpr uint64_t big = 4 * PAGE;
    auto* p = static_cast<uint8_t*>(pool.alloc(100, big));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % big, 0u);
    const uint32_t page = static_cast<uint32_t>((p - pool.base - 8) / PAGE);
    uint32_t length = 0;
    bool in_use = false;
    ASSERT_TRUE(pool.next_stretch(&length, &in_use));
    EXPECT_EQ(length, 1u);
    ASSERT_TRUE(pool.next_stretch(&length, &in_use));
    EXPECT_FALSE(in_use);
    EXPECT_EQ(length, page - 1);  // the skipped pages
    std::memset(p, 1, pool.block_size(p));
    pool.free(p);
    EXPECT_EQ(pool.used_pages, 1u);
}

TEST_F(page_pool_fixture, resize_grows_into_the_free_run_after_it_only)
{
    auto* a = static_cast<uint8_t*>(pool.alloc(100));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pool.resize_last(a, 10), a);  // smaller: unchanged
    EXPECT_EQ(pool.resize_last(a, 3 * PAGE), a);
    EXPECT_EQ(pool.block_size(a), 4 * PAGE - 8);
    std::memset(a, 2, 3 * PAGE);
    EXPECT_EQ(stretches(), (layout{{4, true}, {12, false}}));
    void* b = pool.alloc(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.resize_last(a, 5 * PAGE), nullptr);  // b is in the way
    EXPECT_EQ(pool.resize_last(b, 12 * PAGE - 8), b);   // uses up the last free run
    EXPECT_EQ(pool.first_free, PAGE_RUN_NONE);
    EXPECT_EQ(pool.largest_free_block(), 0u);
    EXPECT_EQ(pool.alloc(1), nullptr);
}

TEST_F(page_pool_fixture, locked_pool_and_release_all)
{
    void* a = pool.alloc(5000);
    pool.state = ALLOCATOR_STATE_LOCKED;
    EXPECT_EQ(pool.alloc(1), nullptr);
    EXPECT_FALSE(pool.can_alloc(1, 0));
    EXPECT_EQ(pool.largest_free_block(), 0u);
    pool.free(a);
    EXPECT_FALSE(pool.release_all());
    EXPECT_EQ(pool.used_pages, 2u);
    pool.state = ALLOCATOR_STATE_OPEN;
    EXPECT_TRUE(pool.release_all());
    EXPECT_EQ(stretches(), (layout{{16, false}}));
    EXPECT_EQ(pool.block_size(a), 0u);  // gone with the release
}

TEST(page_pool, blocks_too_small_or_pages_too_small_refuse_everything)
{
    uint8_t small[100];
    page_mempool a(small, sizeof small, 4096, "short", 1, 0);
    EXPECT_FALSE(a.is_ready());
    EXPECT_EQ(a.alloc(1), nullptr);
    page_mempool b(small, sizeof small, 8, "tiny pages", 1, 0);
    EXPECT_EQ(b.alloc(1), nullptr);
    page_mempool empty;
    EXPECT_STREQ(empty.name, "Untitled Allocator");
    EXPECT_EQ(empty.alloc(1), nullptr);
    uint32_t length;
    bool in_use;
    EXPECT_FALSE(empty.next_stretch(&length, &in_use));
}

// First fit over a page map, the way the pool must behave.
struct page_model {
    std::vector<int> owner;  // -1 free, else allocation id

    explicit page_model(uint32_t pages) : owner(pages, -1) {}
    int64_t first_fit(uint32_t n) const
    {
        uint32_t i = 0;
        while (i < owner.size()) {
            if (owner[i] != -1) {
                ++i;
                continue;
            }
            uint32_t j = i;
            while (j < owner.size() && owner[j] == -1) {
                ++j;
            }
            if (j - i >= n) {
                return i;
            }
            i = j;
        }
        return -1;
    }
    std::vector<std::pair<uint32_t, bool>> stretches() const
    {
        std::vector<std::pair<uint32_t, bool>> out;
        for (size_t i = 0; i < owner.size();) {
            size_t j = i;
            const bool used = owner[i] != -1;
            while (j < owner.size() && (owner[j] != -1) == used) {
                ++j;
            }
            out.emplace_back(static_cast<uint32_t>(j - i), used);
            i = j;
        }
        return out;
    }
};

TEST(page_pool, randomised_against_a_first_fit_model)
{
    constexpr uint32_t pages = 64;
    constexpr uint64_t page_bytes = 512;
    std::vector<uint8_t> storage(pages * page_bytes + 32);
    page_mempool pool(storage.data(), storage.size(), page_bytes, "random", 8, 0);
    ASSERT_EQ(pool.page_count, pages);
    page_model model(pages);
    struct live {
        uint8_t* p;
        uint64_t bytes;
        uint32_t page, count;
        uint8_t fill;
    };
    std::map<int, live> alive;
    std::mt19937 rng(1234);
    int next_id = 0;
    int grown = 0;
    for (int step = 0; step < 4000; ++step) {
        const uint32_t roll = rng() % 100;
        if (!alive.empty() && roll < 10) {
            // Grow in place when the pages after the run are free.
            auto it = alive.begin();
            std::advance(it, rng() % alive.size());
            live& l = it->second;
            const uint64_t bytes = l.bytes + rng() % (page_bytes * 3);
            const uint32_t n = static_cast<uint32_t>((bytes + 8 + page_bytes - 1) / page_bytes);
            bool fits = l.page + n <= pages;
            for (uint32_t i = l.page + l.count; fits && i < l.page + n; ++i) {
                fits = model.owner[i] == -1;
            }
            void* r = pool.resize_last(l.p, bytes);
            if (!fits) {
                ASSERT_EQ(r, nullptr) << "step " << step;
                continue;
            }
            ASSERT_EQ(r, l.p) << "step " << step;
            grown += n > l.count;
            for (uint32_t i = l.count; i < n; ++i) {
                model.owner[l.page + i] = it->first;
            }
            l.count = std::max(l.count, n);
            std::memset(l.p + l.bytes, l.fill, bytes - l.bytes);
            l.bytes = bytes;
        } else if (alive.empty() || roll < 60) {
            const uint64_t bytes = 1 + rng() % (page_bytes * 6);
            const uint32_t n = static_cast<uint32_t>((bytes + 8 + page_bytes - 1) / page_bytes);
            const int64_t expect = model.first_fit(n);
            auto* p = static_cast<uint8_t*>(pool.alloc(bytes));
            if (expect < 0) {
                ASSERT_EQ(p, nullptr) << "step " << step;
                continue;
            }
            ASSERT_EQ(p, pool.base + expect * page_bytes + 8) << "step " << step;
            ASSERT_GE(pool.block_size(p), bytes);
            const int id = next_id++;
            for (uint32_t i = 0; i < n; ++i) {
                model.owner[expect + i] = id;
            }
            const auto fill = static_cast<uint8_t>(id);
            std::memset(p, fill, bytes);
            alive[id] = {p, bytes, static_cast<uint32_t>(expect), n, fill};
        } else {
            auto it = alive.begin();
            std::advance(it, rng() % alive.size());
            const live& l = it->second;
            for (uint64_t i = 0; i < l.bytes; i += 97) {
                ASSERT_EQ(l.p[i], l.fill) << "allocation " << it->first << " was overwritten";
            }
            pool.free(l.p);
            for (uint32_t i = 0; i < l.count; ++i) {
                model.owner[l.page + i] = -1;
            }
            alive.erase(it);
        }
        uint64_t used = 0;
        for (int o : model.owner) {
            used += o != -1;
        }
        ASSERT_EQ(pool.used_pages, used) << "step " << step;
        if (step % 50 == 0) {
            std::vector<std::pair<uint32_t, bool>> got;
            uint32_t length;
            bool in_use;
            while (pool.next_stretch(&length, &in_use)) {
                got.emplace_back(length, in_use);
            }
            // Neighbouring allocations form one stretch, as in the model.
            auto want = model.stretches();
            ASSERT_EQ(got, want) << "step " << step;
        }
    }
    for (auto& [id, l] : alive) {
        pool.free(l.p);
    }
    EXPECT_EQ(pool.used_pages, 0u);
    EXPECT_EQ(pool.largest_free_block(), pages * page_bytes - 8);
    EXPECT_GT(grown, 20);
}

}  // namespace
