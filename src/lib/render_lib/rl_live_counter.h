// A count of live objects of one class and its high-water mark, for the
// renderer's instance statistics. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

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
