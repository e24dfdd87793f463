// The thread table: every engine thread is created here, addressed by a
// 64-bit handle (generation + table index) and placed on a core by its role.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

class mempool;

using thread_handle = uint64_t;
using thread_entry_fn = uint32_t (*)(void* arg);
using thread_hook = void (*)();

constexpr thread_handle THREAD_HANDLE_NONE = ~0ull;
constexpr uint32_t THREAD_TABLE_SIZE = 32;
constexpr uint32_t THREAD_EXIT_RING_SIZE = 64;
constexpr uint32_t THREAD_SCRATCH_POOL_MAX = 16;
// Answer of thread_wait and thread_exit_code for handles the table does not know.
constexpr uint32_t THREAD_CODE_UNKNOWN = 0xDEADBEEFu;

// Role bits of threads created here (the scheduler's groups are in
// scheduler.h); the core table places each.
constexpr uint32_t THREAD_ROLE_IO = 0x0008;     // I/O workers and short helpers: core 2
constexpr uint32_t THREAD_ROLE_SAVE = 0x0010;   // the profile's and the saves' file threads: core 7
constexpr uint32_t THREAD_ROLE_MULTI = 0x0080;  // the co-op receive thread: core 7
// Relative OS priorities (-2..2) that threads are created with.
constexpr int32_t THREAD_PRIORITY_NORMAL = 0;

// Sets up the table (free list, exit-code ring) and the hooks every table
// thread runs at its start and end (either may be null). A second call only
// marks the calling thread as known to the table. Always true.
bool thread_table_init(thread_hook start_hook, thread_hook end_hook);

// Starts entry(arg) on a new thread placed by `role` through the core table.
// `priority` is the relative OS priority (-2..2, best effort), `name` is for
// diagnostics only. Returns the handle, or THREAD_HANDLE_NONE when the table
// is full or not initialised or the OS refuses the thread.
thread_handle thread_create(thread_entry_fn entry, void* arg, uint32_t role, int32_t priority, const char* name,
                            uint32_t stack_size);

// Waits without limit until the thread has ended (its end hook included)
// and returns 0; THREAD_CODE_UNKNOWN at once for a handle that is not (or no
// longer) in the table. Never call it with the caller's own handle.
uint32_t thread_wait(thread_handle handle);

// Gives up the OS handle of a live thread, which runs on. False for a handle
// not in the table or one already closed.
bool thread_close(thread_handle handle);

// The OS handle of a live, unclosed thread, else null. It stays valid only
// while the thread runs: the table lets go of it when the thread ends.
os_thread* thread_get_os_handle(thread_handle handle);

// Sets *code (may be null) to THREAD_CODE_UNKNOWN, then: false while the
// thread is still in the table; true otherwise, with its exit code when it
// is one of the last 64 threads that ended.
bool thread_exit_code(thread_handle handle, uint32_t* code);

// Chooses the core for `role` and returns 1 << core, or 0 when no core takes
// the role. Records the role on an exclusive core, as thread_create does.
uint32_t thread_pick_core(uint32_t role);
// Places a running thread on the core chosen for `role`; leaves its
// affinity alone when no core takes the role.
void thread_pin_to_core(os_thread* thread, uint32_t role);

void thread_yield();
void os_sleep(uint32_t ms);

// Makes `pool` the calling thread's scratch pool and lists it among the
// process's scratch pools. False when the list (16 pools) is full: the pool
// is still the thread's, only not listed.
bool thread_set_scratch_pool(mempool* pool);

// ---- core table ----

constexpr uint32_t CORE_TABLE_SIZE = 8;

struct core_record {
    uint32_t role_mask;
    uint32_t exclusive;
    uint32_t taken_roles;  // on an exclusive core, the roles that placed a thread
};

// The first core (0..7) whose mask has a bit of `role` and, when it is
// exclusive, has none of those bits taken yet (they are taken now); -1 when
// none. Taken roles are never given back.
int32_t core_table_choose(core_record (&cores)[CORE_TABLE_SIZE], uint32_t role);

// The engine's placement of threads by role, as the table starts.
void core_table_defaults(core_record (&cores)[CORE_TABLE_SIZE]);
