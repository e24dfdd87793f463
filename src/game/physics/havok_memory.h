// Physics memory and the physics worker threads: the soft limit of the
// layer's allocator and the watchdog it calls when memory runs short (which
// runs the low-memory callbacks of other subsystems), the per-thread memory
// records of the main thread and the two physics workers of the job
// scheduler (with flush-to-zero on each), and the collection every 30 s of
// game clock.
//
// The layer's allocator never refuses, so no block is set aside; the
// records, the jobs and the timing are the real ones. Main thread, except
// the worker jobs and havok_thread_memory_gc_check.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/physics/physics.h"

constexpr uint32_t HAVOK_MEMORY_SOFT_LIMIT = 0x2900000;
constexpr uint32_t HAVOK_WATCHDOG_MINIMUM = 0x100000;
constexpr int32_t HAVOK_GC_INTERVAL_MS = 30000;
constexpr int32_t HAVOK_LOW_MEMORY_CALLBACK_COUNT = 6;
constexpr int32_t HAVOK_THREAD_MEMORY_RECORDS = 3;
constexpr int32_t HAVOK_PHYSICS_WORKERS = 2;

// One thread's memory: -1 and null when free. The layer has no per-thread
// routers; the token is the address of the thread's static record.
struct havok_thread_memory_record {
    int64_t thread_id;
    const void* router;
    bool flush_to_zero;  // the thread's control word had flush-to-zero on
};

struct havok_thread_memory_table {
    havok_thread_memory_record records[HAVOK_THREAD_MEMORY_RECORDS];
    std::atomic<int32_t> count;
};

extern havok_thread_memory_table g_havok_thread_memory;

// Asks the world for memory: runs every low-memory callback in order.
class havok_memory_watchdog final : public hkpWorldMemoryWatchDog {
public:
    explicit havok_memory_watchdog(uint32_t minimum) : minimum_free(minimum) {}
    void free_memory(hkpWorld* world) override;
    uint32_t minimum_free;
};

using havok_low_memory_fn = void (*)();

void havok_physics_memory_init();
// Flush-to-zero on the calling thread, then one init job on each physics
// worker (they meet at a barrier, so each runs on its own worker). Without
// a running scheduler or a free job list only the main thread's record is
// filled, reported, and nothing waits.
void havok_worker_memory_init();
void havok_worker_memory_quit();
void havok_physics_memory_shutdown();
void havok_memory_watchdog_create(hkpWorld* world);
// End of every pass: the full collection once 30 s have passed.
void havok_memory_gc_check();
// End of every worker job: the thread's collection once 30 s have passed
// (the main thread resets the time afterwards).
void havok_thread_memory_gc_check();
// At most 6; a seventh is ignored.
void havok_low_memory_callback_register(havok_low_memory_fn fn);
void havok_low_memory_callbacks_clear();

// Collections run so far (main and worker): there is nothing to collect,
// the counts are what tests read.
int32_t havok_memory_collections_main();
int32_t havok_memory_collections_worker();
// Turns flush-to-zero on in the calling thread's SSE control word (x86-64).
void havok_flush_to_zero_on();
bool havok_flush_to_zero_is_on();
