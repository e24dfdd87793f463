#include "lib/jolib/util/threads/thread.h"

#include <new>

#include "lib/jolib/util/threads/thread_data.h"

namespace {

constexpr uint16_t FREE_LIST_END = 0xFFFF;

struct table_entry {
    thread_handle handle = THREAD_HANDLE_NONE;
    thread_entry_fn entry = nullptr;
    void* arg = nullptr;
    os_thread* os_handle = nullptr;  // what callers see; null once closed
    // The OS thread record itself, kept until the thread ends. Closing only
    // hides it: the record must not be freed while the thread may still be
    // reading it as it starts, so the ending thread lets go of it.
    os_thread* os_record = nullptr;
    uint16_t next_free = FREE_LIST_END;
};

struct exit_record {
    thread_handle handle = THREAD_HANDLE_NONE;
    uint32_t code = 0;
};

// A thread between leaving the table and returning from its end hook. Lives
// on that thread's stack; waiters look for their handle in this list.
struct ending_thread {
    thread_handle handle;
    ending_thread* next;
};

// A caller of thread_wait asleep until some thread ends. Lives on its stack,
// listed while it waits; each waiter has its own event because waiters wait
// for different threads and every one of them must look again.
struct end_waiter {
    os_event woken{false, false};
    end_waiter* next = nullptr;
};

struct thread_table {
    // Guards everything below up to the end waiters: entries, free list,
    // generation, ring, taken roles, hooks and the scratch-pool list.
    os_critical_section lock;
    table_entry entries[THREAD_TABLE_SIZE];
    uint16_t free_head = FREE_LIST_END;  // empty until thread_table_init
    uint64_t generation = 0;
    exit_record ring[THREAD_EXIT_RING_SIZE];
    uint32_t ring_pos = 0;
    core_record cores[CORE_TABLE_SIZE];
    thread_hook start_hook = nullptr;
    thread_hook end_hook = nullptr;
    bool initialised = false;
    mempool* scratch_pools[THREAD_SCRATCH_POOL_MAX] = {};
    uint32_t scratch_pool_count = 0;

    // thread_wait sleeps here. Lock order: end_lock, then the table lock;
    // ending threads never hold both.
    os_critical_section end_lock;
    ending_thread* ending = nullptr;
    end_waiter* waiters = nullptr;

    thread_table() { core_table_defaults(cores); }
};

// Built on first use in static storage and never destroyed: threads may
// still run while static destructors do, and the table must outlive them.
thread_table& table()
{
    alignas(thread_table) static unsigned char storage[sizeof(thread_table)];
    static thread_table* const t = new (storage) thread_table();
    return *t;
}

bool is_live(const thread_table& t, thread_handle handle)
{
    const uint32_t index = static_cast<uint32_t>(handle & 0xFFFF);
    return index < THREAD_TABLE_SIZE && t.entries[index].handle == handle;
}

bool is_ending(const thread_table& t, thread_handle handle)
{
    for (const ending_thread* n = t.ending; n; n = n->next) {
        if (n->handle == handle) {
            return true;
        }
    }
    return false;
}

void thread_start_routine(void* param)
{
    thread_table& t = table();
    auto* const e = static_cast<table_entry*>(param);

    t.lock.enter();  // also waits until thread_create has finished with the entry
    const thread_handle handle = e->handle;
    const thread_entry_fn entry = e->entry;
    void* const arg = e->arg;
    const thread_hook start_hook = t.start_hook;
    const thread_hook end_hook = t.end_hook;
    t.lock.leave();

    thread_data().known = true;
    if (start_hook) {
        start_hook();
    }
    const uint32_t code = entry(arg);

    // Listed as ending before the entry is cleared, so that a waiter never
    // sees the thread neither in the table nor ending.
    ending_thread self{handle, nullptr};
    {
        os_critical_section_scope g(t.end_lock);
        self.next = t.ending;
        t.ending = &self;
    }

    os_thread* os_record;
    t.lock.enter();
    t.ring[t.ring_pos] = exit_record{handle, code};
    t.ring_pos = (t.ring_pos + 1) % THREAD_EXIT_RING_SIZE;
    os_record = e->os_record;
    *e = table_entry{};
    e->next_free = t.free_head;
    t.free_head = static_cast<uint16_t>(e - t.entries);
    t.lock.leave();
    // Nobody can join an ended thread whose entry is gone: let the system
    // reclaim its stack when it ends.
    os_thread_detach(os_record);

    if (end_hook) {
        end_hook();
    }

    {
        os_critical_section_scope g(t.end_lock);
        ending_thread** link = &t.ending;
        while (*link != &self) {
            link = &(*link)->next;
        }
        *link = self.next;
        // Set under the lock: a waiter leaves the list, and its stack takes
        // the event away, only under it.
        for (end_waiter* w = t.waiters; w; w = w->next) {
            w->woken.set();
        }
    }
}

}  // namespace

constinit thread_local thread_local_data t_thread_data{};

void core_table_defaults(core_record (&cores)[CORE_TABLE_SIZE])
{
    static constexpr core_record defaults[CORE_TABLE_SIZE] = {
        {0x2000, 0, 0},  // main thread
        {0x1001, 0, 0},  // audio; scheduler group 1
        {0x0128, 0, 0},  // boot render; I/O devices
        {0x0040, 0, 0},  // city load
        {0x0200, 1, 0},  // render thread, alone
        {0x0C00, 1, 0},  // one worker of scheduler groups 0 and 2
        {0x0C00, 1, 0},  // the other worker of each
        {0x0096, 0, 0},  // profile and saves; multiplayer
    };
    for (uint32_t i = 0; i < CORE_TABLE_SIZE; ++i) {
        cores[i] = defaults[i];
    }
}

int32_t core_table_choose(core_record (&cores)[CORE_TABLE_SIZE], uint32_t role)
{
    for (uint32_t c = 0; c < CORE_TABLE_SIZE; ++c) {
        core_record& core = cores[c];
        if ((core.role_mask & role) == 0) {
            continue;
        }
        if (core.exclusive) {
            if ((core.taken_roles & role) != 0) {
                continue;
            }
            core.taken_roles |= role;
        }
        return static_cast<int32_t>(c);
    }
    return -1;
}

bool thread_table_init(thread_hook start_hook, thread_hook end_hook)
{
    thread_table& t = table();
    t.lock.enter();
    if (!t.initialised) {
        t.start_hook = start_hook;
        t.end_hook = end_hook;
        for (uint32_t i = 0; i < THREAD_TABLE_SIZE; ++i) {
            t.entries[i] = table_entry{};
            t.entries[i].next_free = i + 1 < THREAD_TABLE_SIZE ? static_cast<uint16_t>(i + 1) : FREE_LIST_END;
        }
        t.free_head = 0;
        for (exit_record& r : t.ring) {
            r = exit_record{};
        }
        t.ring_pos = 0;
        t.initialised = true;
    }
    t.lock.leave();
    thread_data().known = true;
    return true;
}

thread_handle thread_create(thread_entry_fn entry, void* arg, uint32_t role, int32_t priority, const char* name,
                            uint32_t stack_size)
{
    if (!entry) {
        return THREAD_HANDLE_NONE;
    }
    thread_table& t = table();
    t.lock.enter();
    const uint16_t index = t.free_head;
    if (index == FREE_LIST_END) {
        t.lock.leave();
        return THREAD_HANDLE_NONE;
    }
    table_entry& e = t.entries[index];
    t.free_head = e.next_free;
    const thread_handle handle = t.generation + index;
    e.handle = handle;
    e.entry = entry;
    e.arg = arg;
    e.next_free = FREE_LIST_END;

    // The new thread blocks on the table lock before it reads its entry, so
    // the entry and its OS handle stay ours until this function returns.
    os_thread* const os_handle = os_thread_create(thread_start_routine, &e, stack_size, name);
    if (!os_handle) {
        // The handle must not stay valid for an entry without a thread.
        e = table_entry{};
        e.next_free = t.free_head;
        t.free_head = index;
        t.lock.leave();
        return THREAD_HANDLE_NONE;
    }
    e.os_handle = os_handle;
    e.os_record = os_handle;
    os_thread_set_priority(os_handle, priority);
    const int32_t core = core_table_choose(t.cores, role);
    if (core >= 0) {
        os_thread_set_core(os_handle, core);
    }
    t.generation += 0x10000;
    t.lock.leave();
    return handle;
}

uint32_t thread_wait(thread_handle handle)
{
    thread_table& t = table();
    os_critical_section_scope g(t.end_lock);
    t.lock.enter();
    const bool live = is_live(t, handle);
    t.lock.leave();
    if (!live) {
        return THREAD_CODE_UNKNOWN;
    }
    end_waiter self;
    self.next = t.waiters;
    t.waiters = &self;
    os_wait_until(t.end_lock, self.woken, [&] {
        t.lock.enter();
        const bool still_live = is_live(t, handle);
        t.lock.leave();
        return !still_live && !is_ending(t, handle);
    });
    end_waiter** link = &t.waiters;
    while (*link != &self) {
        link = &(*link)->next;
    }
    *link = self.next;
    return 0;
}

bool thread_close(thread_handle handle)
{
    thread_table& t = table();
    t.lock.enter();
    bool closed = false;
    if (is_live(t, handle)) {
        table_entry& e = t.entries[handle & 0xFFFF];
        closed = e.os_handle != nullptr;
        e.os_handle = nullptr;
    }
    t.lock.leave();
    return closed;
}

os_thread* thread_get_os_handle(thread_handle handle)
{
    thread_table& t = table();
    t.lock.enter();
    os_thread* const os_handle = is_live(t, handle) ? t.entries[handle & 0xFFFF].os_handle : nullptr;
    t.lock.leave();
    return os_handle;
}

bool thread_exit_code(thread_handle handle, uint32_t* code)
{
    if (code) {
        *code = THREAD_CODE_UNKNOWN;
    }
    thread_table& t = table();
    t.lock.enter();
    if (is_live(t, handle)) {
        t.lock.leave();
        return false;
    }
    // Unused ring records hold the "none" handle; it never ended, so it must
    // not pick up their code 0.
    if (code && handle != THREAD_HANDLE_NONE) {
        for (const exit_record& r : t.ring) {
            if (r.handle == handle) {
                *code = r.code;
                break;
            }
        }
    }
    t.lock.leave();
    return true;
}

uint32_t thread_pick_core(uint32_t role)
{
    thread_table& t = table();
    t.lock.enter();
    const int32_t core = core_table_choose(t.cores, role);
    t.lock.leave();
    return core >= 0 ? 1u << core : 0u;
}

void thread_pin_to_core(os_thread* thread, uint32_t role)
{
    const uint32_t mask = thread_pick_core(role);
    if (thread && mask != 0) {
        os_thread_set_core(thread, __builtin_ctz(mask));
    }
}

void thread_yield()
{
    os_yield();
}

void os_sleep(uint32_t ms)
{
    os_sleep_ms(ms);
}

bool thread_set_scratch_pool(mempool* pool)
{
    thread_data().scratch_pool = pool;
    if (!pool) {
        return true;
    }
    thread_table& t = table();
    t.lock.enter();
    bool listed = false;
    for (uint32_t i = 0; i < t.scratch_pool_count; ++i) {
        listed = listed || t.scratch_pools[i] == pool;
    }
    bool ok = true;
    if (!listed) {
        if (t.scratch_pool_count < THREAD_SCRATCH_POOL_MAX) {
            t.scratch_pools[t.scratch_pool_count++] = pool;
        } else {
            ok = false;
        }
    }
    t.lock.leave();
    return ok;
}
