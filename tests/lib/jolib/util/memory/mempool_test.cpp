#include "lib/jolib/util/memory/mempool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#if defined(SKYLINE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A pool over a 16-aligned block, so expected addresses are easy to state.
struct stack_pool_fixture : ::testing::Test {
    alignas(64) uint8_t block[1024];
    mempool pool{block, sizeof block, "test pool", 8, 0};

    uint64_t offset_of(const void* p) const { return static_cast<const uint8_t*>(p) - block; }
};

TEST_F(stack_pool_fixture, alloc_aligns_with_true_remainder_and_tracks_peak)
{
    // Each result is the first multiple of the alignment at or above the
    // top; 12 is not a power of two and needs a true remainder.
    const uint64_t steps[][2] = {{3, 0}, {5, 0}, {1, 12}, {10, 1}, {4, 64}, {7, 12}};
    for (const auto& s : steps) {
        const uint64_t align = s[1] != 0 ? s[1] : 8;
        const uintptr_t at = reinterpret_cast<uintptr_t>(block) + pool.top;
        const uintptr_t expect = (at + align - 1) / align * align;
        void* p = pool.alloc(s[0], s[1]);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p), expect) << "size " << s[0] << " align " << s[1];
        EXPECT_EQ(pool.last, p);
        EXPECT_EQ(pool.top, offset_of(p) + s[0]);
        std::memset(p, 0xAB, s[0]);
    }
    const uint64_t top = pool.top;
    EXPECT_EQ(pool.peak, top);
    EXPECT_EQ(pool.used_bytes(), top);
    EXPECT_EQ(pool.free_bytes(), 1024u - top);
    ASSERT_TRUE(pool.release_all());
    EXPECT_EQ(pool.top, 0u);
    EXPECT_EQ(pool.peak, top);
}

TEST_F(stack_pool_fixture, zero_size_gives_the_marker_and_single_flag_refuses_even_that)
{
    EXPECT_EQ(pool.alloc(0), ALLOCATOR_EMPTY_ALLOC);
    EXPECT_EQ(pool.top, 0u);

    pool.flags |= ALLOCATOR_FLAG_SINGLE;
    EXPECT_NE(pool.alloc(16), nullptr);
    EXPECT_EQ(pool.alloc(0), nullptr);
    EXPECT_EQ(pool.alloc(16), nullptr);
    EXPECT_FALSE(pool.can_alloc(1, 0));
}

TEST_F(stack_pool_fixture, exact_fill_succeeds_one_more_byte_fails_and_huge_sizes_do_not_wrap)
{
    ASSERT_NE(pool.alloc(8), nullptr);
    EXPECT_TRUE(pool.can_alloc(1016, 0));
    EXPECT_FALSE(pool.can_alloc(1017, 0));
    EXPECT_EQ(pool.alloc(1017), nullptr);
    EXPECT_EQ(pool.top, 8u);
    // size + gap would wrap to a small number in a naive room check.
    ASSERT_NE(pool.alloc(1, 1), nullptr);
    EXPECT_EQ(pool.alloc(UINT64_MAX - 3, 8), nullptr);
    EXPECT_FALSE(pool.can_alloc(UINT64_MAX - 3, 8));
    EXPECT_EQ(pool.top, 9u);
    EXPECT_NE(pool.alloc(1015, 1), nullptr);
    EXPECT_EQ(pool.free_bytes(), 0u);
}

TEST_F(stack_pool_fixture, marks_release_to_and_release_bytes)
{
    ASSERT_NE(pool.alloc(100), nullptr);
    EXPECT_EQ(pool.set_mark(), 100u);
    ASSERT_NE(pool.alloc(50, 1), nullptr);
    ASSERT_NE(pool.alloc(50, 1), nullptr);

    // release_bytes keeps the mark; the mark value then goes back to it.
    ASSERT_TRUE(pool.release_bytes(10));
    EXPECT_EQ(pool.top, 190u);
    EXPECT_EQ(pool.mark, 100u);
    ASSERT_TRUE(pool.release_to(ALLOCATOR_MARK));
    EXPECT_EQ(pool.top, 100u);

    // release_to(n) moves the mark too.
    ASSERT_TRUE(pool.release_to(40));
    EXPECT_EQ(pool.mark, 40u);
    EXPECT_EQ(pool.top, 40u);

    // Offsets past the block and counts past the top are refused.
    EXPECT_FALSE(pool.release_to(1025));
    EXPECT_FALSE(pool.release_bytes(41));
    EXPECT_EQ(pool.top, 40u);
    EXPECT_TRUE(pool.release_to(1024));
    EXPECT_EQ(pool.free_bytes(), 0u);
}

TEST_F(stack_pool_fixture, resize_last_grows_in_place_only)
{
    void* a = pool.alloc(16);
    void* b = pool.alloc(16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.resize_last(a, 32, 0), nullptr);              // not the last
    EXPECT_EQ(pool.resize_last(b, 8, 0), nullptr);               // smaller
    EXPECT_EQ(pool.resize_last(b, 1024, 0), nullptr);            // beyond the free space
    EXPECT_EQ(pool.resize_last(b, UINT64_MAX - 8, 0), nullptr);  // wraps
    EXPECT_EQ(pool.resize_last(b, 16, 32), nullptr);             // b is not 32-aligned
    EXPECT_EQ(pool.top, 32u);
    EXPECT_EQ(pool.resize_last(b, 100, 0), b);
    EXPECT_EQ(pool.top, 116u);
    std::memset(b, 1, 100);
    EXPECT_EQ(pool.resize_last(b, 1024 - 16, 0), b);
    EXPECT_EQ(pool.free_bytes(), 0u);
}

TEST_F(stack_pool_fixture, locked_pool_refuses_everything_and_keeps_its_top)
{
    ASSERT_NE(pool.alloc(24), nullptr);
    void* last = pool.last;
    pool.state = ALLOCATOR_STATE_LOCKED;
    EXPECT_EQ(pool.alloc(8), nullptr);
    EXPECT_EQ(pool.alloc(0), nullptr);
    EXPECT_FALSE(pool.can_alloc(8, 0));
    EXPECT_FALSE(pool.release_to(0));
    EXPECT_FALSE(pool.release_all());
    EXPECT_FALSE(pool.release_bytes(8));
    EXPECT_EQ(pool.resize_last(last, 32, 0), nullptr);
    EXPECT_EQ(pool.top, 24u);
    pool.state = ALLOCATOR_STATE_OPEN;
    EXPECT_TRUE(pool.release_all());
}

TEST_F(stack_pool_fixture, alloc_rest_and_align_top)
{
    ASSERT_NE(pool.alloc(3, 1), nullptr);
    EXPECT_TRUE(pool.align_top(16));
    EXPECT_EQ(pool.top, 16u);
    void* rest = pool.alloc_rest(0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(offset_of(rest), 16u);
    EXPECT_EQ(pool.free_bytes(), 0u);
}

TEST(stack_pool, names_are_cut_to_31_characters_and_empty_pools_refuse)
{
    mempool pool("a pool name that is well over thirty-one characters long");
    EXPECT_EQ(std::strlen(pool.name), 31u);
    EXPECT_EQ(std::string(pool.name), std::string("a pool name that is well over t"));
    EXPECT_STREQ(mempool().name, "Untitled Pool");
    EXPECT_EQ(pool.alloc(1), nullptr);
    EXPECT_FALSE(pool.owns(nullptr));
}

TEST(stack_pool, init_from_takes_the_block_from_its_source_and_survives_its_failure)
{
    alignas(16) uint8_t block[256];
    mempool source(block, sizeof block, "source", 16, 0);
    mempool child;
    child.init_from(&source, 128, "child", 16, 0);
    EXPECT_EQ(child.base, block);
    EXPECT_EQ(child.size, 128u);
    EXPECT_EQ(child.flags & ALLOCATOR_FLAG_OWNER_BLOCK, ALLOCATOR_FLAG_OWNER_BLOCK);
    EXPECT_TRUE(child.owns(block + 127));
    EXPECT_FALSE(child.owns(block + 128));

    mempool orphan;
    orphan.init_from(&source, 512, "orphan", 16, 0);  // the source has only 128 left
    EXPECT_EQ(orphan.base, nullptr);
    EXPECT_EQ(orphan.size, 0u);
    EXPECT_EQ(orphan.alloc(1), nullptr);
}

TEST(stack_pool, fixed_pool_carries_its_block_and_placement_new_uses_it)
{
    fixed_mempool<2048> pool("Value override mempool");
    EXPECT_EQ(pool.total_bytes(), 2048u);
    EXPECT_EQ(pool.default_alignment(), 4u);
    struct rec {
        int a = 7;
        double b = 2.5;
    };
    rec* r = new (&pool, __FILE__, __LINE__) rec;
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(pool.owns(r));
    EXPECT_EQ(r->a, 7);
    void* big = operator_new_pool_aligned(64, &pool, 256, __FILE__, __LINE__);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 256, 0u);
    rec* none = new (&pool, __FILE__, __LINE__) rec[1000];  // does not fit: null, nothing built
    EXPECT_EQ(none, nullptr);
}

TEST(stack_pool, mark_guards_restore_both_halves_of_a_split_pool)
{
    alignas(16) uint8_t cpu[512];
    alignas(16) uint8_t gpu[512];
    split_mempool_template<> split(cpu, sizeof cpu, "split", 16, 0);
    split.second_storage.init(gpu, sizeof gpu, "split gpu", 16, 0);
    EXPECT_FALSE(split.can_alloc_pair(16, 16, 0, 0));  // no second pool yet
    split.set_second_pool(&split.second_storage);
    ASSERT_TRUE(split.can_alloc_pair(16, 16, 0, 0));
    EXPECT_FALSE(split.can_alloc_pair(16, 1024, 0, 0));

    ASSERT_NE(split.alloc(32), nullptr);
    ASSERT_NE(split.second_storage.alloc(48), nullptr);
    {
        allocator_mark_guard guard(&split, __FILE__, __LINE__);
        ASSERT_NE(split.alloc(100), nullptr);
        ASSERT_NE(split.second_pool()->alloc(200), nullptr);
        {
            allocator_offset_guard inner(&split, split.top, __FILE__, __LINE__);
            ASSERT_NE(split.alloc(10), nullptr);
        }
        EXPECT_EQ(split.top, 132u);
    }
    EXPECT_EQ(split.top, 32u);
    EXPECT_EQ(split.second_storage.top, 48u);
    EXPECT_TRUE(split.release_all());
    EXPECT_EQ(split.second_storage.top, 0u);
}

#if defined(SKYLINE_ASAN)
// Memory a pool has not handed out, or has taken back, is poisoned.
TEST(stack_pool_poison, released_and_unallocated_bytes_are_unaddressable)
{
    alignas(16) uint8_t block[256];
    {
        mempool pool(block, sizeof block, "poison", 16, 0);
        uint8_t* p = static_cast<uint8_t*>(pool.alloc(32));
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(__asan_address_is_poisoned(p + 31));
        EXPECT_TRUE(__asan_address_is_poisoned(p + 32));
        EXPECT_TRUE(__asan_address_is_poisoned(block + 200));
        pool.release_all();
        EXPECT_TRUE(__asan_address_is_poisoned(p));
        ::testing::GTEST_FLAG(death_test_style) = "threadsafe";  // other threads may be running
        EXPECT_DEATH(p[3] = 1, "use-after-poison");
    }
    // The block is its owner's plain memory again.
    EXPECT_FALSE(__asan_region_is_poisoned(block, sizeof block));
}
#endif

TEST(async_pool, eight_threads_never_get_overlapping_ranges)
{
    constexpr uint64_t block_bytes = 1 << 20;
    std::vector<uint8_t> storage(block_bytes + 64);
    // An odd start: the pool must raise it to its alignment itself.
    async_mempool pool(storage.data() + 3, block_bytes, "async", 16, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.base) % 16, 0u);

    struct range {
        uintptr_t start, end;
    };
    constexpr int threads = 8;
    std::vector<std::vector<range>> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0;; ++i) {
                const uint64_t bytes = 1 + (i * 37 + t * 11) % 200;
                const uint64_t align = (i % 5 == 0) ? 64 : 0;
                auto* p = static_cast<uint8_t*>(pool.alloc(bytes, align));
                if (p == nullptr) {
                    break;
                }
                std::memset(p, t, bytes);
                const uintptr_t s = reinterpret_cast<uintptr_t>(p);
                EXPECT_EQ(s % (align ? align : 16), 0u);
                got[t].push_back({s, s + bytes});
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::vector<range> all;
    for (auto& g : got) {
        all.insert(all.end(), g.begin(), g.end());
    }
    ASSERT_GT(all.size(), 1000u);
    std::sort(all.begin(), all.end(), [](const range& a, const range& b) { return a.start < b.start; });
    const uintptr_t lo = reinterpret_cast<uintptr_t>(pool.base);
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_GE(all[i].start, lo);
        ASSERT_LE(all[i].end, lo + pool.size);
        if (i > 0) {
            ASSERT_LE(all[i - 1].end, all[i].start);
        }
    }
    // Overflowed: stays full until released whole.
    EXPECT_EQ(pool.alloc(1), nullptr);
    EXPECT_EQ(pool.free_bytes(), 0u);
    EXPECT_FALSE(pool.release_to(0));
    EXPECT_EQ(pool.set_mark(), 0u);
    EXPECT_TRUE(pool.release_all());
    EXPECT_NE(pool.alloc(1), nullptr);
    EXPECT_EQ(pool.alloc(UINT64_MAX), nullptr);
    EXPECT_EQ(pool.alloc(1), nullptr);
}

}  // namespace
