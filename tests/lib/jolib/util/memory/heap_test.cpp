#include "lib/jolib/util/memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "lib/jolib/util/threads/thread_data.h"

namespace {

void set_hooks(thread_alloc_hook alloc_hook, thread_release_hook release_hook)
{
    thread_data().alloc_hook = alloc_hook;
    thread_data().release_hook = release_hook;
}

TEST(general_heap, serves_aligned_blocks_to_eight_threads)
{
    static constexpr uint64_t alignments[] = {0, 16, 32, 64, 4096};
    std::vector<std::thread> workers;
    std::vector<std::vector<void*>> handed(8);
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([t, &handed] {
            std::vector<void*> mine;
            for (int i = 0; i < 400; ++i) {
                const uint64_t align = alignments[(i + t) % 5];
                const uint64_t size = 1 + (i * 131 + t * 17) % 5000;
                auto* p = static_cast<uint8_t*>(heap_alloc_locked(size, align));
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align != 0 ? align : 16), 0u) << align;
                std::memset(p, t, size);
                mine.push_back(p);
                if (i % 3 == 0) {
                    heap_free_locked(mine.front());
                    mine.erase(mine.begin());
                }
            }
            // Half of what is left is freed by another thread below.
            for (size_t i = 0; i < mine.size(); i += 2) {
                heap_free_locked(mine[i]);
            }
            for (size_t i = 1; i < mine.size(); i += 2) {
                handed[t].push_back(mine[i]);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    std::vector<std::thread> freers;
    for (int t = 0; t < 8; ++t) {
        freers.emplace_back([&handed, t] {
            for (void* p : handed[(t + 1) % 8]) {
                heap_free_locked(p);
            }
        });
    }
    for (auto& f : freers) {
        f.join();
    }
}

TEST(general_heap, refuses_alignments_that_are_not_powers_of_two)
{
    EXPECT_EQ(heap_alloc_locked(64, 24), nullptr);
    heap_free_locked(nullptr);
}

// Records what reaches the thread's hooks.
struct hook_log {
    static inline int allocs = 0;
    static inline int frees = 0;
    static inline uint64_t last_alignment = 0;
    static void* alloc(size_t size, size_t alignment)
    {
        ++allocs;
        last_alignment = alignment;
        return heap_alloc_locked(size, alignment);
    }
    static void release(void* block)
    {
        ++frees;
        heap_free_locked(block);
    }
};

TEST(general_heap, every_form_of_new_goes_through_the_global_functions)
{
    struct alignas(64) wide {
        char bytes[64];
    };
    hook_log::allocs = hook_log::frees = 0;
    set_hooks(&hook_log::alloc, &hook_log::release);
    int* one = new int(5);
    int* many = new int[10];
    int* quiet = new (std::nothrow) int(3);
    wide* w = new wide;
    const uint64_t wide_alignment = hook_log::last_alignment;
    auto s = std::make_unique<std::string>(200, 'x');  // the library's own allocations too
    const int allocs = hook_log::allocs;
    delete one;
    delete[] many;
    delete quiet;
    delete w;
    s.reset();
    global_free(nullptr);  // null never reaches the hook
    const int frees = hook_log::frees;
    set_hooks(nullptr, nullptr);

    EXPECT_EQ(allocs, 6);
    EXPECT_EQ(frees, 6);
    EXPECT_EQ(wide_alignment, 64u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(w) % 64, 0u);

    // Without hooks: the heap, 16-aligned.
    void* block = global_alloc(40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    global_free(block);
}

// Without hooks the global functions bypass the heap lock: small blocks must
// still be 16-aligned, and a block may be freed by another thread.
TEST(general_heap, global_blocks_are_16_aligned_and_free_from_any_thread)
{
    std::vector<std::vector<void*>> made(8);
    std::vector<std::thread> makers;
    for (int t = 0; t < 8; ++t) {
        makers.emplace_back([t, &made] {
            for (uint64_t size = 0; size <= 300; ++size) {
                auto* p = static_cast<uint8_t*>(global_alloc(size));
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
                std::memset(p, t, size);
                made[t].push_back(p);
            }
        });
    }
    for (auto& m : makers) {
        m.join();
    }
    std::vector<std::thread> freers;
    for (int t = 0; t < 8; ++t) {
        freers.emplace_back([t, &made] {
            for (void* p : made[(t + 3) % 8]) {
                global_free(p);
            }
        });
    }
    for (auto& f : freers) {
        f.join();
    }
}

TEST(general_heap_death, failed_new_is_fatal_and_nothrow_new_returns_null)
{
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";  // other threads may be running
    EXPECT_DEATH(
        {
            set_hooks([](size_t, size_t) -> void* { return nullptr; }, nullptr);
            int* p = new int(1);
            set_hooks(nullptr, nullptr);
            delete p;
        },
        "out of memory");
    set_hooks([](size_t, size_t) -> void* { return nullptr; }, nullptr);
    int* none = new (std::nothrow) int(1);
    set_hooks(nullptr, nullptr);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
