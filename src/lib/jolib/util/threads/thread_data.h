// Per-thread record of the core library: what every thread carries from its
// start, whether or not the thread table created it.
#pragma once

#include <cstddef>
#include <cstdint>

class mempool;

// One counter per rwlock_mt slot: read depth in the low 16 bits, write depth
// in the high 16 bits.
constexpr uint32_t THREAD_LOCK_COUNTER_SLOTS = 128;

// Hooks that replace the general heap for one thread's global allocations.
using thread_alloc_hook = void* (*)(size_t size, size_t alignment);
using thread_release_hook = void (*)(void* block);

struct thread_local_data {
    bool known;  // set once the thread table knows the thread
    uint32_t lock_counters[THREAD_LOCK_COUNTER_SLOTS];
    mempool* scratch_pool;  // null until the thread registers one
    thread_alloc_hook alloc_hook;
    thread_release_hook release_hook;
};

// Defined in thread.cpp; reach it through thread_data().
extern constinit thread_local thread_local_data t_thread_data;

// The calling thread's record; zero-filled at thread start. Never allocates,
// so the global allocation functions may call it. Inline because every
// global allocation reads its hooks.
inline thread_local_data& thread_data()
{
    return t_thread_data;
}
