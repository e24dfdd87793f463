#include "game/physics/havok_memory.h"

#include <xmmintrin.h>

#include "game/physics/physics_trace.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/os/os.h"

havok_thread_memory_table g_havok_thread_memory{{{-1, nullptr, false}, {-1, nullptr, false}, {-1, nullptr, false}},
                                                {0}};

namespace {

// The per-thread records whose addresses stand for the routers.
uint8_t g_thread_records[HAVOK_THREAD_MEMORY_RECORDS];
bool g_memory_ready = false;
timestamp g_gc_timestamp{-1};
std::atomic<int32_t> g_collections_main{0};
std::atomic<int32_t> g_collections_worker{0};

havok_low_memory_fn g_low_memory_callbacks[HAVOK_LOW_MEMORY_CALLBACK_COUNT];
int32_t g_low_memory_count = 0;

struct worker_barrier {
    int32_t workers;
    std::atomic<int32_t> arrived;
};

// No job returns before every worker has started one: that pins one job to
// each worker of the group.
void wait_at_barrier(worker_barrier* barrier)
{
    barrier->arrived.fetch_add(1);
    while (barrier->arrived.load() < barrier->workers) {
        os_sleep(1);
    }
}

void worker_memory_init_job(void* first, void*)
{
    auto* const barrier = static_cast<worker_barrier*>(first);
    const int32_t slot = g_havok_thread_memory.count.fetch_add(1);
    havok_flush_to_zero_on();
    if (slot > 0 && slot < HAVOK_THREAD_MEMORY_RECORDS) {
        g_havok_thread_memory.records[slot] = havok_thread_memory_record{
            static_cast<int64_t>(os_thread_current_id()), &g_thread_records[slot], havok_flush_to_zero_is_on()};
    }
    wait_at_barrier(barrier);
}

void worker_memory_quit_job(void* first, void*)
{
    auto* const barrier = static_cast<worker_barrier*>(first);
    const auto self = static_cast<int64_t>(os_thread_current_id());
    int32_t slot = 0;
    if (g_havok_thread_memory.records[2].thread_id == self) {
        slot = 2;
    } else if (g_havok_thread_memory.records[1].thread_id == self) {
        slot = 1;
    }
    // Both jobs have read the records before either clears its own.
    wait_at_barrier(barrier);
    g_havok_thread_memory.records[slot] = havok_thread_memory_record{-1, nullptr, false};
    g_havok_thread_memory.count.fetch_sub(1);
}

// Runs `job` once on each physics worker and waits. False (nothing run)
// without a running scheduler or a free list.
bool run_on_workers(scheduler_job_fn job)
{
    if (!scheduler_is_started()) {
        return false;
    }
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_2);
    if (list == nullptr) {
        return false;
    }
    worker_barrier barrier{HAVOK_PHYSICS_WORKERS, {0}};
    for (int32_t i = 0; i < HAVOK_PHYSICS_WORKERS; ++i) {
        scheduler_queue_job(job, &barrier, nullptr, list);
    }
    scheduler_wait_list(&list);
    return true;
}

bool gc_due()
{
    return g_memory_ready && timestamp_time_since(g_gc_timestamp) >= HAVOK_GC_INTERVAL_MS;
}

}  // namespace

void havok_flush_to_zero_on()
{
#if defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | _MM_FLUSH_ZERO_ON);
#endif
}

bool havok_flush_to_zero_is_on()
{
#if defined(__x86_64__)
    return (_mm_getcsr() & _MM_FLUSH_ZERO_ON) != 0;
#else
    return false;
#endif
}

void havok_memory_watchdog::free_memory(hkpWorld*)
{
    for (int32_t i = 0; i < g_low_memory_count; ++i) {
        g_low_memory_callbacks[i]();
    }
}

void havok_physics_memory_init()
{
    physics_trace("havok_physics_memory_init");
    physics_memory_init();
    // The layer calls the watchdog once past its limit; the kit asks it when
    // less than the watchdog's minimum remains under the soft limit.
    physics_memory_set_soft_limit(HAVOK_MEMORY_SOFT_LIMIT - HAVOK_WATCHDOG_MINIMUM);
    g_havok_thread_memory.records[0] = havok_thread_memory_record{static_cast<int64_t>(os_thread_current_id()),
                                                                  &g_thread_records[0], havok_flush_to_zero_is_on()};
    for (int32_t i = 1; i < HAVOK_THREAD_MEMORY_RECORDS; ++i) {
        g_havok_thread_memory.records[i] = havok_thread_memory_record{-1, nullptr, false};
    }
    g_havok_thread_memory.count.store(1);
    g_collections_main.store(0);
    g_collections_worker.store(0);
    g_memory_ready = true;
    timestamp_set(&g_gc_timestamp, 0);
}

void havok_worker_memory_init()
{
    physics_trace("havok_worker_memory_init");
    havok_flush_to_zero_on();
    g_havok_thread_memory.records[0].flush_to_zero = havok_flush_to_zero_is_on();
    if (!run_on_workers(worker_memory_init_job)) {
        debug_warning(false, "physics", "no physics workers: only the main thread has physics memory\n");
    }
}

void havok_worker_memory_quit()
{
    physics_trace("havok_worker_memory_quit");
    if (g_havok_thread_memory.count.load() > 1) {
        run_on_workers(worker_memory_quit_job);
    }
}

void havok_physics_memory_shutdown()
{
    physics_trace("havok_physics_memory_shutdown");
    for (havok_thread_memory_record& record : g_havok_thread_memory.records) {
        record = havok_thread_memory_record{-1, nullptr, false};
    }
    g_havok_thread_memory.count.store(0);
    physics_memory_set_soft_limit(0);
    g_memory_ready = false;
}

void havok_memory_watchdog_create(hkpWorld* world)
{
    physics_trace("havok_memory_watchdog_create");
    auto* const dog = new havok_memory_watchdog(HAVOK_WATCHDOG_MINIMUM);
    world->set_memory_watchdog(dog);
    dog->remove_reference();
}

void havok_memory_gc_check()
{
    physics_trace("havok_memory_gc_check");
    if (gc_due()) {
        timestamp_set(&g_gc_timestamp, 0);
        g_collections_main.fetch_add(1);
    }
}

void havok_thread_memory_gc_check()
{
    if (gc_due()) {
        g_collections_worker.fetch_add(1);
    }
}

void havok_low_memory_callback_register(havok_low_memory_fn fn)
{
    if (fn != nullptr && g_low_memory_count < HAVOK_LOW_MEMORY_CALLBACK_COUNT) {
        g_low_memory_callbacks[g_low_memory_count++] = fn;
    }
}

void havok_low_memory_callbacks_clear()
{
    g_low_memory_count = 0;
}

int32_t havok_memory_collections_main()
{
    return g_collections_main.load();
}

int32_t havok_memory_collections_worker()
{
    return g_collections_worker.load();
}
