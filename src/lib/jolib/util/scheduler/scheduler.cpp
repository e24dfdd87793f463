#include "lib/jolib/util/scheduler/scheduler.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"

namespace {

constexpr int32_t JOB_FREE = 0;
constexpr int32_t JOB_QUEUED = 1;
constexpr int32_t JOB_TAKEN = 2;
constexpr int32_t JOB_RUNNING = 3;
constexpr int32_t JOB_DONE = 4;

// How long a waiter sleeps on the done event before it nudges the workers
// again: a done signal can go to another waiter of the same group.
constexpr uint32_t WAIT_NUDGE_MS = 125;

struct job {
    scheduler_job_fn fn = nullptr;
    void* first = nullptr;
    void* second = nullptr;
    // Written by workers outside the list's section (running, done), so every
    // access is atomic; the function and arguments are only touched under
    // the section, and a worker copies them before it leaves the section.
    std::atomic<int32_t> state{JOB_FREE};
};

struct group_record;

}  // namespace

struct scheduler_job_list {
    std::atomic<uint8_t> in_use{0};
    int32_t group = 0;
    os_critical_section section;  // guards the jobs' function and arguments and every claim
    job jobs[SCHEDULER_JOBS_PER_LIST];
};

namespace {

struct group_record {
    os_event work{false, false};  // auto-reset: a job was queued or a waiter wants progress
    os_event done{false, false};  // auto-reset: a worker finished a job
    scheduler_job_list lists[SCHEDULER_LISTS_PER_GROUP];
};

struct worker_record {
    std::atomic<uint8_t> quit{0};
    std::atomic<int32_t> os_thread_id{-1};
    thread_handle handle = THREAD_HANDLE_NONE;
    os_event started{false, false};
    mempool scratch{"Scheduler Thread Scratch Pool"};
    group_record* group = nullptr;
};

constexpr uint32_t WORKER_COUNT = SCHEDULER_GROUP_COUNT * SCHEDULER_WORKERS_PER_GROUP;
constexpr uint32_t GROUP_ROLES[SCHEDULER_GROUP_COUNT] = {SCHEDULER_ROLE_GROUP_0, SCHEDULER_ROLE_GROUP_1,
                                                         SCHEDULER_ROLE_GROUP_2};

struct scheduler_state {
    os_critical_section start_lock;  // serialises start and stop
    std::atomic<bool> started{false};
    group_record groups[SCHEDULER_GROUP_COUNT];
    worker_record workers[WORKER_COUNT];
};

// Built on first use and never destroyed: workers that nobody stopped may
// still run while static destructors do.
scheduler_state& state()
{
    alignas(scheduler_state) static unsigned char storage[sizeof(scheduler_state)];
    static scheduler_state* const s = new (storage) scheduler_state();
    return *s;
}

int32_t group_of_role(uint32_t role)
{
    switch (role) {
        case SCHEDULER_ROLE_GROUP_0:
            return 0;
        case SCHEDULER_ROLE_GROUP_1:
            return 1;
        case SCHEDULER_ROLE_GROUP_2:
            return 2;
        default:
            return -1;
    }
}

// Claims the first queued job of the list and runs it. False when the list
// had none.
bool run_one_job(scheduler_job_list& list, group_record& group)
{
    scheduler_job_fn fn = nullptr;
    void* first = nullptr;
    void* second = nullptr;
    job* claimed = nullptr;
    bool more_queued = false;
    list.section.enter();
    for (job& j : list.jobs) {
        if (j.state.load(std::memory_order_acquire) != JOB_QUEUED) {
            continue;
        }
        if (claimed != nullptr) {
            more_queued = true;
            break;
        }
        j.state.store(JOB_TAKEN, std::memory_order_relaxed);
        fn = j.fn;
        first = j.first;
        second = j.second;
        claimed = &j;
    }
    list.section.leave();
    if (claimed == nullptr) {
        return false;
    }
    // Wake-ups of the auto-reset event coalesce when jobs are queued faster
    // than the workers wake: pass one on while work is left, so the second
    // worker does not idle until a waiter's next nudge.
    if (more_queued) {
        group.work.set();
    }
    claimed->state.store(JOB_RUNNING, std::memory_order_relaxed);
    fn(first, second);
    // After this store the slot belongs to the list's owner again.
    claimed->state.store(JOB_DONE, std::memory_order_release);
    group.done.set();
    return true;
}

uint32_t worker_routine(void* arg)
{
    worker_record& self = *static_cast<worker_record*>(arg);
    group_record& group = *self.group;
    self.os_thread_id.store(static_cast<int32_t>(os_thread_current_id()), std::memory_order_relaxed);
    thread_set_scratch_pool(&self.scratch);
    self.started.set();

    for (;;) {
        group.work.wait(OS_WAIT_INFINITE);
        bool found = true;
        while (found) {
            if (self.quit.load(std::memory_order_acquire) != 0) {
                // Both workers of a group sleep on one auto-reset event: pass
                // the wake-up on so that the other one sees its flag too.
                group.work.set();
                return 0;
            }
            found = false;
            for (scheduler_job_list& list : group.lists) {
                if (list.in_use.load(std::memory_order_acquire) != 0 && run_one_job(list, group)) {
                    found = true;  // start again from the first list
                    break;
                }
            }
        }
    }
}

void stop_workers(scheduler_state& s)
{
    for (worker_record& w : s.workers) {
        w.quit.store(1, std::memory_order_release);
    }
    for (group_record& g : s.groups) {
        g.work.set();
    }
    for (worker_record& w : s.workers) {
        if (w.handle != THREAD_HANDLE_NONE) {
            thread_wait(w.handle);
            w.handle = THREAD_HANDLE_NONE;
        }
        w.os_thread_id.store(-1, std::memory_order_relaxed);
    }
    // A wake-up passed on by the last worker to leave must not be taken by
    // the workers of the next start for a job.
    for (group_record& g : s.groups) {
        g.work.reset();
    }
}

}  // namespace

uint64_t scheduler_memory_needed()
{
    return SCHEDULER_SCRATCH_POOL_SIZE * WORKER_COUNT;
}

bool scheduler_start(v_allocator* allocator)
{
    scheduler_state& s = state();
    os_critical_section_scope guard(s.start_lock);
    if (s.started.load(std::memory_order_acquire)) {
        return true;
    }
    for (uint32_t g = 0; g < SCHEDULER_GROUP_COUNT; ++g) {
        for (uint32_t k = 0; k < SCHEDULER_WORKERS_PER_GROUP; ++k) {
            const uint32_t number = g * SCHEDULER_WORKERS_PER_GROUP + k;
            worker_record& w = s.workers[number];
            w.quit.store(0, std::memory_order_relaxed);
            w.group = &s.groups[g];
            // The pool is set up before the thread exists, so the worker never
            // sees it half-made. Without a block every allocation fails.
            void* const block = allocator != nullptr ? allocator->alloc(SCHEDULER_SCRATCH_POOL_SIZE, 0) : nullptr;
            w.scratch.init(block, block != nullptr ? SCHEDULER_SCRATCH_POOL_SIZE : 0, "Scheduler Thread Scratch Pool",
                           16, ALLOCATOR_FLAG_OWNER_BLOCK);
            char name[32];
            std::snprintf(name, sizeof(name), "Scheduler thread %u", number);
            w.handle = thread_create(worker_routine, &w, GROUP_ROLES[g], THREAD_PRIORITY_NORMAL, name,
                                     SCHEDULER_WORKER_STACK_SIZE);
            if (w.handle == THREAD_HANDLE_NONE) {
                stop_workers(s);
                return false;
            }
            w.started.wait(OS_WAIT_INFINITE);
        }
    }
    s.started.store(true, std::memory_order_release);
    return true;
}

void scheduler_stop()
{
    scheduler_state& s = state();
    os_critical_section_scope guard(s.start_lock);
    if (!s.started.load(std::memory_order_acquire)) {
        return;
    }
    stop_workers(s);
    s.started.store(false, std::memory_order_release);
}

bool scheduler_is_started()
{
    return state().started.load(std::memory_order_acquire);
}

scheduler_job_list* scheduler_get_list(uint32_t role)
{
    const int32_t g = group_of_role(role);
    if (g < 0) {
        return nullptr;
    }
    for (scheduler_job_list& list : state().groups[g].lists) {
        list.section.enter();
        if (list.in_use.load(std::memory_order_acquire) == 0) {
            list.group = g;
            list.in_use.exchange(1, std::memory_order_acq_rel);
            list.section.leave();
            return &list;
        }
        list.section.leave();
    }
    return nullptr;
}

bool scheduler_queue_job(scheduler_job_fn fn, void* first, void* second, scheduler_job_list* list)
{
    if (list == nullptr || fn == nullptr) {
        return false;
    }
    bool queued = false;
    list->section.enter();
    if (list->in_use.load(std::memory_order_acquire) != 0) {
        for (job& j : list->jobs) {
            const int32_t st = j.state.load(std::memory_order_acquire);
            if (st == JOB_FREE || st == JOB_DONE) {
                j.fn = fn;
                j.first = first;
                j.second = second;
                j.state.store(JOB_QUEUED, std::memory_order_release);
                queued = true;
                break;
            }
        }
    }
    list->section.leave();
    if (queued) {
        state().groups[list->group].work.set();
    }
    return queued;
}

bool scheduler_wait_list(scheduler_job_list** list_pointer)
{
    if (list_pointer == nullptr || *list_pointer == nullptr) {
        return false;
    }
    scheduler_job_list& list = **list_pointer;
    group_record& group = state().groups[list.group];
    for (job& j : list.jobs) {
        for (;;) {
            list.section.enter();
            const int32_t st = j.state.load(std::memory_order_acquire);
            if (st == JOB_QUEUED || st == JOB_TAKEN || st == JOB_RUNNING) {
                list.section.leave();
                group.work.set();
                group.done.wait(WAIT_NUDGE_MS);
                continue;
            }
            if (st == JOB_DONE) {
                j.fn = nullptr;
                j.first = nullptr;
                j.second = nullptr;
                j.state.store(JOB_FREE, std::memory_order_relaxed);
            }
            list.section.leave();
            break;
        }
    }
    const uint8_t was_in_use = list.in_use.exchange(0, std::memory_order_acq_rel);
    *list_pointer = nullptr;
    return was_in_use != 0;
}
