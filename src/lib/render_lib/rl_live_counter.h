// A count of live objects of one class and its high-water mark, for the
// renderer's instance statistics, and the create and release of objects
// counted by one. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_memory.h"

struct rl_live_counter {
    std::atomic<int32_t> live{0};
    std::atomic<int32_t> peak{0};

    void count_in()
    {
        const int32_t now = live.fetch_add(1, std::memory_order_relaxed) + 1;
        int32_t high = peak.load(std::memory_order_relaxed);
        while (now > high && !peak.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
        }
    }
    void count_out() { live.fetch_sub(1, std::memory_order_relaxed); }
};

/// Creates a counted object from the renderer allocator and constructs it
/// in place; null, counting nothing, without room.
template <class T>
T* rl_counted_create(rl_live_counter& counter, uint64_t alignment)
{
    void* const memory = rl_alloc_aligned(sizeof(T), alignment);
    if (memory == nullptr) {
        return nullptr;
    }
    counter.count_in();
    return new (memory) T();
}

/// The release of a counted object: uncounts, destroys and frees.
inline void rl_counted_release(rl_live_counter& counter, rl_base_object* object)
{
    counter.count_out();
    rl_destroy_and_free(object);
}
