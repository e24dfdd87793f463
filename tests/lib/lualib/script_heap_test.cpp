#include "lib/lualib/lua_scripts/script_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "lib/jolib/util/memory/heap.h"

#if defined(SKYLINE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

class script_heap : public ::testing::Test {
protected:
    void SetUp() override { attach(1024 * 1024); }
    void TearDown() override
    {
        script_heap_set_region(nullptr, 0);
        heap_free_locked(region);
    }

    void attach(uint64_t size)
    {
        script_heap_set_region(nullptr, 0);
        heap_free_locked(region);
        region = heap_alloc_locked(size, 64);
        ASSERT_NE(region, nullptr);
        ASSERT_TRUE(script_heap_set_region(region, size));
        region_size = size;
    }

    void* region = nullptr;
    uint64_t region_size = 0;
};

// One live block of the shadow model: where it is, how big, what it holds.
struct shadow_block {
    uint8_t* block;
    uint64_t size;
    uint8_t fill;
};

bool holds(const shadow_block& b)
{
    for (uint64_t i = 0; i < b.size; ++i) {
        if (b.block[i] != b.fill) {
            return false;
        }
    }
    return true;
}

TEST_F(script_heap, RandomReplayAgreesWithAShadowModel)
{
    std::mt19937 random(12345);
    std::vector<shadow_block> live;
    uint64_t obtained_before = 0;
    for (int step = 0; step < 20000; ++step) {
        const int action = static_cast<int>(random() % 10);
        // Mostly small sizes, as scripts make, with some large ones.
        const uint64_t size = random() % 8 == 0 ? random() % 60000 : random() % 300;
        if (action < 4 || live.empty()) {
            auto* p = static_cast<uint8_t*>(script_heap_alloc(size));
            if (p == nullptr) {
                EXPECT_EQ(errno, ENOMEM);
                continue;
            }
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % SCRIPT_HEAP_ALIGNMENT, 0u);
            const uint8_t fill = static_cast<uint8_t>(random());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else if (action < 7) {
            const size_t i = random() % live.size();
            shadow_block& b = live[i];
            const bool shrink = size <= b.size;
            auto* p = static_cast<uint8_t*>(script_heap_realloc(b.block, size == 0 ? 1 : size, 7));
            if (p == nullptr) {
                EXPECT_FALSE(shrink) << "a shrink failed";
                EXPECT_TRUE(holds(b)) << "a failed grow touched the block";
                continue;
            }
            if (shrink) {
                EXPECT_EQ(p, b.block) << "a shrink moved the block";
            }
            b.block = p;
            b.size = std::min(b.size, size == 0 ? 1 : size);
            ASSERT_TRUE(holds(b)) << "contents lost across realloc at step " << step;
            b.size = size == 0 ? 1 : size;
            std::memset(p, b.fill, b.size);
        } else {
            const size_t i = random() % live.size();
            ASSERT_TRUE(holds(live[i])) << "contents damaged at step " << step;
            script_heap_free(live[i].block);
            live[i] = live.back();
            live.pop_back();
        }
        // Usage covers at least the live bytes and stays within what was
        // obtained; obtained memory is never given back.
        uint64_t live_bytes = 0;
        for (const shadow_block& b : live) {
            live_bytes += b.size;
        }
        const uint64_t obtained = script_heap_obtained();
        EXPECT_GE(script_heap_used(), live_bytes);
        EXPECT_LE(script_heap_used(), obtained);
        EXPECT_GE(obtained, obtained_before);
        EXPECT_LE(obtained, region_size);
        obtained_before = obtained;
    }
    for (const shadow_block& b : live) {
        EXPECT_TRUE(holds(b));
        script_heap_free(b.block);
    }
    EXPECT_EQ(script_heap_used(), 0u);
    EXPECT_GE(script_heap_peak_used(), 1u);
}

TEST_F(script_heap, ExhaustionAnswersNullAtTheRegionsEnd)
{
    std::vector<void*> blocks;
    for (;;) {
        void* p = script_heap_alloc(4000);
        if (p == nullptr) {
            break;
        }
        blocks.push_back(p);
    }
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(script_heap_obtained(), region_size);
    EXPECT_GT(blocks.size() * 4000, region_size * 9 / 10);
    // Sizes that can never fit, including ones whose arithmetic would wrap.
    for (const uint64_t size : {region_size + 1, ~uint64_t{0}, ~uint64_t{0} - 127, ~uint64_t{0} - 64}) {
        EXPECT_EQ(script_heap_alloc(size), nullptr) << size;
        EXPECT_EQ(script_heap_realloc(blocks[0], size), nullptr) << size;
    }
    // Freed memory is reused; two freed neighbours serve one larger block.
    script_heap_free(blocks[10]);
    script_heap_free(blocks[11]);
    void* joined = script_heap_alloc(8000);
    EXPECT_EQ(joined, blocks[10]);
    // The budget is the region; the usage counts what is held.
    EXPECT_EQ(script_heap_budget(), region_size);
    script_heap_free(joined);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i != 10 && i != 11) {
            script_heap_free(blocks[i]);
        }
    }
    EXPECT_EQ(script_heap_used(), 0u);
    EXPECT_EQ(script_heap_obtained(), region_size);
}

TEST_F(script_heap, ReallocGrowsInPlaceIntoFreeNeighboursAndTheTop)
{
    auto* a = static_cast<uint8_t*>(script_heap_alloc(100));
    auto* b = static_cast<uint8_t*>(script_heap_alloc(100));
    std::memset(a, 1, 100);
    // b is at the top: it grows where it is.
    EXPECT_EQ(script_heap_realloc(b, 5000), b);
    script_heap_free(b);
    // a's neighbour is free now (and joined with the top).
    EXPECT_EQ(script_heap_realloc(a, 3000), a);
    EXPECT_EQ(a[99], 1);
    EXPECT_EQ(script_heap_realloc(a, 10), a);
    EXPECT_EQ(script_heap_realloc(nullptr, 10) != nullptr, true);
    EXPECT_EQ(script_heap_realloc(a, 0), nullptr);
    script_heap_free(nullptr);
    script_heap_set_region(nullptr, 64);  // ignored: null base, non-zero size
    EXPECT_EQ(script_heap_budget(), region_size);
}

#if defined(SKYLINE_ASAN)
TEST_F(script_heap, MemoryNotHandedOutIsPoisoned)
{
    auto* p = static_cast<uint8_t*>(script_heap_alloc(100));
    EXPECT_FALSE(__asan_address_is_poisoned(p + 99));
    EXPECT_TRUE(__asan_address_is_poisoned(p + 100));  // past the request
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<uint8_t*>(region) + region_size - 1));
    auto* q = static_cast<uint8_t*>(script_heap_realloc(p, 20));
    EXPECT_TRUE(__asan_address_is_poisoned(q + 20));
    script_heap_free(q);
    EXPECT_TRUE(__asan_address_is_poisoned(q));
}
#endif

TEST_F(script_heap, TwoThreadsAllocateAndFreeAtOnce)
{
    auto work = [](uint32_t seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t*> mine;
        for (int i = 0; i < 4000; ++i) {
            if (mine.size() < 50 && random() % 3 != 0) {
                auto* p = static_cast<uint8_t*>(script_heap_alloc(random() % 500 + 1));
                if (p != nullptr) {
                    p[0] = static_cast<uint8_t>(seed);
                    mine.push_back(p);
                }
            } else if (!mine.empty()) {
                uint8_t* p = mine.back();
                mine.pop_back();
                EXPECT_EQ(p[0], static_cast<uint8_t>(seed));
                p = static_cast<uint8_t*>(script_heap_realloc(p, random() % 900 + 1));
                if (p != nullptr) {
                    EXPECT_EQ(p[0], static_cast<uint8_t>(seed));
                    script_heap_free(p);
                }
            }
            script_heap_used();
        }
        for (uint8_t* p : mine) {
            script_heap_free(p);
        }
    };
    std::thread first(work, 1);
    std::thread second(work, 2);
    first.join();
    second.join();
    EXPECT_EQ(script_heap_used(), 0u);
}

}  // namespace
