// The operating-system layer: the few services of the host that the engine
// calls (threads, events, locks, the performance counter, virtual memory and
// process exit). Everything above src/platform/ reaches the host only here.
// Unless a line says otherwise a call may be made from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <semaphore>

// ---- processors ----

// Number of processors online now, at least 1.
uint32_t os_cpu_count();

// Tells the processor this thread is spinning on a value another thread
// will change (saves power and the sibling hyper-thread's share).
inline void os_cpu_pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// ---- threads ----

using os_thread_entry = void (*)(void* arg);
struct os_thread;  // opaque; owned by its creator until joined or detached

constexpr int32_t OS_CORE_ANY = -1;

// Starts `entry(arg)` on a new thread with the given stack size (0 = the
// system default; rounded up to the system minimum), named `name` (cut to
// 15 characters, the kernel's limit) and placed on processor `core`.
// A core index at or above os_cpu_count() is folded onto the processors that
// exist (core % count), so a table written for eight cores still works on
// two. Returns null when the thread cannot be created.
os_thread* os_thread_create(os_thread_entry entry, void* arg, size_t stack_size, const char* name,
                            int32_t core = OS_CORE_ANY);

// Waits for the thread to end and frees its record. Must be called once, by
// one thread, and never on the calling thread itself (returns false then).
bool os_thread_join(os_thread* thread);

// Lets the thread run on unowned: its stack is freed by the system when it
// ends. The record is freed now.
void os_thread_detach(os_thread* thread);

// Places a running thread on a processor (folded as above). Best effort:
// false when the system refuses.
bool os_thread_set_core(os_thread* thread, int32_t core);
bool os_thread_set_current_core(int32_t core);

// Relative priority from -2 (lowest) to 2 (highest). Best effort: without
// privilege only lowering takes effect; false when nothing changed.
bool os_thread_set_priority(os_thread* thread, int32_t priority);

// Names the calling thread (cut to 15 characters).
void os_thread_set_current_name(const char* name);

// A number that identifies the calling thread among the live threads of the
// process (the kernel's thread id); never 0.
uint64_t os_thread_current_id();

// Sleeps at least `ms` milliseconds; 0 gives up the rest of the time slice.
void os_sleep_ms(uint32_t ms);
void os_yield();

// ---- events ----

constexpr uint32_t OS_WAIT_INFINITE = 0xFFFFFFFFu;

// A signalled/unsignalled flag threads wait on. A manual-reset event stays
// signalled, releasing every waiter, until reset; an auto-reset event
// releases one waiter and returns to unsignalled.
class os_event {
public:
    explicit os_event(bool manual_reset = false, bool initially_set = false);
    os_event(const os_event&) = delete;
    os_event& operator=(const os_event&) = delete;

    void set();
    void reset();
    // True when the event was signalled within `timeout_ms`
    // (OS_WAIT_INFINITE waits for ever, 0 only tests).
    bool wait(uint32_t timeout_ms = OS_WAIT_INFINITE);
    bool is_manual_reset() const { return m_manual; }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_set;
    const bool m_manual;
};

// An auto-reset event for one waiter at a time, for hand-overs that answer
// within microseconds: the waiter looks at the flag for `spin_us` before it
// sleeps, and the setter wakes a sleeper through a semaphore that holds no
// lock (a waiter woken under a lock goes back to sleep on that lock until
// the setter lets go, a second trip through the kernel). The setter may
// touch the event after the waiter has gone on, so the event must outlive
// every setter (in practice: it lives as long as the process).
class os_spin_event {
public:
    explicit os_spin_event(uint32_t spin_us) : m_spin_us(spin_us) {}
    os_spin_event(const os_spin_event&) = delete;
    os_spin_event& operator=(const os_spin_event&) = delete;

    void set();
    void reset() { m_flag.store(0, std::memory_order_release); }
    // As os_event::wait.
    bool wait(uint32_t timeout_ms = OS_WAIT_INFINITE);

private:
    bool take() { return m_flag.exchange(0, std::memory_order_acq_rel) != 0; }

    std::atomic<uint8_t> m_flag{0};
    std::atomic<uint8_t> m_sleeping{0};
    std::counting_semaphore<> m_wake{0};
    const uint32_t m_spin_us;
};

// ---- locks ----

// A critical section as the engine's code expects it: re-entrant, so a
// thread that holds it may take it again (and must leave it as often).
class os_critical_section {
public:
    void enter() { m_lock.lock(); }
    bool try_enter() { return m_lock.try_lock(); }
    void leave() { m_lock.unlock(); }

private:
    std::recursive_mutex m_lock;
};

// Holds a critical section for the life of a scope.
class os_critical_section_scope {
public:
    explicit os_critical_section_scope(os_critical_section& section) : m_section(section) { m_section.enter(); }
    ~os_critical_section_scope() { m_section.leave(); }
    os_critical_section_scope(const os_critical_section_scope&) = delete;
    os_critical_section_scope& operator=(const os_critical_section_scope&) = delete;

private:
    os_critical_section& m_section;
};

// ---- performance counter ----

// A monotonic counter that ticks at os_perf_frequency() per second (10 MHz:
// at 1 GHz the microsecond conversion overflowed after 2.5 hours).
uint64_t os_perf_counter();
constexpr uint64_t os_perf_frequency()
{
    return 10'000'000;
}

// ---- waiting for a condition ----

// Sleeps until `ready()` answers true about data that `section` guards: an
// event stands in for a condition variable, which cannot wait on a
// re-entrant section. The caller holds `section`, entered once (entered
// twice it would stay held through the sleep, and nobody could make `ready`
// true); `ready` is asked with it held, and it is held again on return.
// Whoever makes `ready` true does so inside `section` and sets `event`
// afterwards, so a change that follows a false answer leaves the event set
// and the sleep after it ends at once: no wake-up is lost. An auto-reset
// event serves one waiter; waiters that share one event need a manual-reset
// event that its owner keeps set for as long as `ready` holds. False when
// `timeout_ms` (OS_WAIT_INFINITE: for ever) passed with `ready` still false.
template <typename ready_fn>
bool os_wait_until(os_critical_section& section, os_event& event, ready_fn&& ready,
                   uint32_t timeout_ms = OS_WAIT_INFINITE)
{
    const uint64_t start = timeout_ms == OS_WAIT_INFINITE ? 0 : os_perf_counter();
    while (!ready()) {
        uint32_t left = OS_WAIT_INFINITE;
        if (timeout_ms != OS_WAIT_INFINITE) {
            const uint64_t waited_ms = (os_perf_counter() - start) / (os_perf_frequency() / 1000);
            if (waited_ms >= timeout_ms) {
                return false;
            }
            left = timeout_ms - static_cast<uint32_t>(waited_ms);
        }
        section.leave();
        event.wait(left);
        section.enter();
    }
    return true;
}

// ---- virtual memory ----

// Page size of the system in bytes (a power of two).
size_t os_page_size();

// Reserves address space without memory behind it. Returns null on failure.
// The size is rounded up to whole pages.
void* os_vm_reserve(size_t size);
// Makes [address, address + size) of a reservation readable and writable.
// Memory is committed lazily by the system: nothing is touched or zeroed
// here, and newly committed pages read as zero when first used.
bool os_vm_commit(void* address, size_t size);
// Gives the memory behind the range back and makes it inaccessible; the
// address space stays reserved.
bool os_vm_decommit(void* address, size_t size);
// Releases a whole reservation made by os_vm_reserve with the same size.
bool os_vm_release(void* address, size_t size);

// ---- process ----

// An exit hook gets its position among the hooks, counted from 1 in order
// of registration.
using os_exit_hook = void (*)(uint32_t position);

constexpr uint32_t OS_EXIT_HOOK_MAX = 64;

// Appends a hook that os_exit runs. False when the hook is null or
// OS_EXIT_HOOK_MAX hooks are registered.
bool os_register_exit_hook(os_exit_hook hook);
// Ends the process: runs the exit hooks in reverse order of registration
// (the last registered first, which gets the count of hooks), flushes the C
// streams and exits without running static destructors (other threads may
// still be running and must not see the statics torn down under them).
[[noreturn]] void os_exit(int status);

// ---- calendar time ----

// Seconds since 1970-01-01 00:00 UTC by the system's clock (it may be set
// back); what a file records as the time it was written.
int64_t os_calendar_time();

// ---- standard input ----

// Reads what standard input has (at most `size` bytes), waiting at most
// timeout_ms for it (negative: without limit). The byte count, 0 on
// time-out, -1 when the input has ended or failed.
int64_t os_stdin_read(void* out, size_t size, int32_t timeout_ms);

// ---- child processes (tests and tools that drive another program) ----

struct os_child_process;  // opaque

// Starts the program at argv[0] with the arguments (argv ends with null),
// its standard input and output on pipes of this process, its standard
// error inherited. Null when it cannot be started.
os_child_process* os_child_start(const char* const* argv);
// Writes all bytes to the child's standard input; false when it is gone.
bool os_child_write(os_child_process* child, const void* data, size_t size);
// One line of the child's standard output (without its newline, cut to
// size - 1 characters) into `out`, waiting at most timeout_ms: 1 a line,
// 0 time-out, -1 the output ended.
int32_t os_child_read_line(os_child_process* child, char* out, size_t size, int32_t timeout_ms);
// Ends the child at once (it gets no chance to clean up).
void os_child_kill(os_child_process* child);
// Waits at most timeout_ms for the child to end (killing it after that):
// its exit status, or -1 when a signal ended it.
int32_t os_child_wait(os_child_process* child, int32_t timeout_ms);
// Closes the pipes and frees the record (after os_child_wait).
void os_child_close(os_child_process* child);

// ---- memory status ----

// What the system and this process use, in bytes.
struct os_memory_info {
    uint64_t total_physical;
    uint64_t available_physical;  // what could be handed out without swapping
    uint64_t working_set;         // resident memory of this process
    uint64_t total_virtual;       // address space a process may use
    uint64_t available_virtual;   // of that, what this process has not mapped
    uint64_t private_bytes;       // writable private memory this process has mapped
};

// Fills `info` from the system. Values the system does not report read 0;
// false when `info` is null or none could be read.
bool os_memory_status(os_memory_info* info);

// ---- user, host and private files (online library) ----
// Text results follow one rule: the call writes the text and its terminator
// into `out` when `size` has room for both, and returns the text's length
// either way (call with size 0 to learn it); -1 when the system cannot say.

// Login name of the user the process runs as (password database entry of
// the real user id).
int64_t os_user_name(char* out, size_t size);
// The machine's host name.
int64_t os_host_name(char* out, size_t size);
// The machine's domain name as the system reports it (may be empty).
int64_t os_domain_name(char* out, size_t size);
// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else the home folder's ".config". The folder may not exist yet.
int64_t os_user_config_dir(char* out, size_t size);
// The user's data folder (saves, the player profile): $XDG_DATA_HOME when it
// is an absolute path, else the home folder's ".local/share". The folder may
// not exist yet.
int64_t os_user_data_dir(char* out, size_t size);

// The user's runtime folder ($XDG_RUNTIME_DIR when it is an absolute path);
// -1 when there is none.
int64_t os_user_runtime_dir(char* out, size_t size);

// This process's id.
int64_t os_process_id();

// The absolute path of this program's file (what the system says it
// started); -1 when it cannot say.
int64_t os_executable_path(char* out, size_t size);

// Fills `size` bytes from the system's cryptographic random source; false
// when it fails.
bool os_random_bytes(void* out, size_t size);

// Reads at most `size` bytes of a regular file; the number of bytes read,
// or -1 when the file cannot be opened or read.
int64_t os_file_read_small(const char* path, void* out, size_t size);
// Writes a file only the owner may read and write (mode 0600), creating
// missing folders on its path with mode 0700. The bytes go to a temporary
// file first, so the file is never seen half-written. With `replace` false
// an existing file is kept. Returns 1 when written, 0 when the file existed
// and was kept, -1 on failure.
int32_t os_file_write_private(const char* path, const void* data, size_t size, bool replace);
// The two halves of a replacing private write, for callers that act between
// them. The first writes the bytes to a new file beside `path` (mode 0600,
// missing folders made with mode 0700) and flushes it to the disk; the
// temporary file's path goes to `temporary` (needs the length of `path` plus
// 40 bytes). False, with nothing left behind, when any step fails.
bool os_file_write_temporary(const char* path, const void* data, size_t size, char* temporary, size_t temporary_size);
// Renames a file, replacing a file of the new name in one step (both in one
// file system): a reader sees the old file or the new one, never a mix.
bool os_file_rename(const char* from, const char* to);
// Deletes a file; true when it is gone (also when there was none).
bool os_file_remove(const char* path);
// Writes the file's unwritten pages and asks the system to drop its cached
// pages, so that the next read comes from the disk (benchmarks of cold
// loads). False when the file cannot be opened or the request fails.
bool os_file_evict_cache(const char* path);
// Makes a folder the working directory; false when it cannot be entered.
bool os_set_working_directory(const char* path);
// Reads a file that is not to be trusted blindly: it must be a regular file
// reached without following a symbolic link, owned by the user the process
// runs as, and at most `size` bytes long. The number of bytes read, or -1
// when the file is missing, fails one of these tests or cannot be read.
int64_t os_file_read_owned(const char* path, void* out, size_t size);
// The size of a file os_file_read_owned would accept (regular, no link,
// this user's), or -1.
int64_t os_file_owned_size(const char* path);
// Calls `visit` with the name of every entry of a folder ("." and ".."
// left out) until it returns false; the number of names visited, or -1
// when the folder cannot be read.
int64_t os_folder_list(const char* path, bool (*visit)(void* context, const char* name), void* context);
// Creates the folder and every missing folder on its path with mode 0700
// (folders already there are left as they are). True when the path is a
// folder afterwards.
bool os_make_private_folder(const char* path);

// Opens (creating it with mode 0600, never through a symbolic link) the
// lock file and waits for its exclusive lock, which every process of the
// user that takes the same file respects. The descriptor to unlock, or -1.
int32_t os_file_lock(const char* path);
void os_file_unlock(int32_t lock);

// ---- environment (command line) ----

// Copies the value of the environment variable `name` and its terminator
// into `out`, then removes the variable from the process environment, so
// that programs started later do not inherit it (meant for secrets the
// launcher passes this way). False, with the environment left alone and
// `out` untouched, when the variable is not set or the value and terminator
// do not fit in `size`. Main thread, while no other thread reads the
// environment.
bool os_env_take(const char* name, char* out, size_t size);

// ---- UDP sockets (IPv4) ----
// Addresses and ports are in host byte order. A socket may be used by one
// thread for receiving and another for sending, with its owner closing it
// only after both have stopped.

struct os_udp_socket;  // opaque

// Opens a non-blocking UDP socket bound to every local address on `port`
// (0: a free port chosen by the system), with broadcast sending enabled.
// When the system's receive buffer is at most `receive_buffer` bytes, that
// size is asked for, halving the request on refusal while it stays above the
// current size. Null when the socket cannot be created or bound.
os_udp_socket* os_udp_open(uint16_t port, uint32_t receive_buffer);
// The same bound to one local address only (127.0.0.1 keeps it to this
// machine).
os_udp_socket* os_udp_open_address(uint32_t ipv4, uint16_t port, uint32_t receive_buffer);
// Shuts down the sending side and closes the socket; null is ignored.
void os_udp_close(os_udp_socket* socket);
// The port the socket is bound to.
uint16_t os_udp_local_port(const os_udp_socket* socket);
// Waits at most `timeout_us` microseconds for a datagram to be readable:
// 1 readable, 0 time-out, negative on error.
int32_t os_udp_wait_readable(os_udp_socket* socket, uint32_t timeout_us);
// Takes one waiting datagram without blocking. Returns its length; 0 when
// none waits; -1 on error; -2 when the datagram was longer than `size`:
// it is consumed and dropped whole, never delivered cut short.
int32_t os_udp_receive(os_udp_socket* socket, void* out, uint32_t size, uint32_t* from_ipv4, uint16_t* from_port);
// Sends one datagram when the socket is writable at once (never blocks).
// True when the system took it.
bool os_udp_send(os_udp_socket* socket, uint32_t ipv4, uint16_t port, const void* data, uint32_t length);
// The machine's address on the local network: the first IPv4 address of an
// interface that is up and is not a loopback interface, in host byte order.
// False, with *out untouched, when there is none (or the interfaces cannot
// be listed). Any thread.
bool os_local_ipv4(uint32_t* out);

// ---- loopback TCP (in-process test servers) ----
// Blocking stream sockets on 127.0.0.1 only, as plain descriptors so that a
// TLS layer can be set on them. Ports are in host byte order.

// A listening socket on 127.0.0.1:`port` (0: the system picks a free port);
// the port bound goes to *bound_port when it is not null. -1 on failure.
int32_t os_tcp_listen_loopback(uint16_t port, uint16_t* bound_port);
// Waits at most timeout_ms for a connection on a listening socket: the
// connected socket, or -1 on time-out or failure.
int32_t os_tcp_accept(int32_t listener, int32_t timeout_ms);
// A socket connected to 127.0.0.1:`port`, or -1.
int32_t os_tcp_connect_loopback(uint16_t port);
// Waits at most timeout_ms until the socket has data (or its peer closed):
// 1 ready, 0 time-out, -1 failure.
int32_t os_socket_wait_readable(int32_t socket, int32_t timeout_ms);
// One receive or send; the byte count, 0 when the peer closed (receive),
// -1 on failure. Sending never raises SIGPIPE.
int64_t os_socket_recv(int32_t socket, void* out, size_t size);
int64_t os_socket_send(int32_t socket, const void* data, size_t size);
// Closes at once; with `reset`, the peer sees a connection reset.
void os_socket_close(int32_t socket, bool reset);
