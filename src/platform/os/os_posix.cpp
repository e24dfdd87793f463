// POSIX implementation of the operating-system layer.
#include "platform/os/os.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/resource.h>

uint32_t os_cpu_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<uint32_t>(n) : 1u;
}

// ---- threads ----

struct os_thread {
    pthread_t handle;
    os_thread_entry entry;
    void* arg;
    char name[16];
    std::atomic<pid_t> tid{0};
};

static void copy_thread_name(char (&dst)[16], const char* name)
{
    dst[0] = '\0';
    if (name) {
        std::strncpy(dst, name, sizeof dst - 1);
        dst[sizeof dst - 1] = '\0';
    }
}

static void* thread_trampoline(void* p)
{
    auto* t = static_cast<os_thread*>(p);
    t->tid.store(static_cast<pid_t>(syscall(SYS_gettid)), std::memory_order_release);
    if (t->name[0] != '\0') {
        pthread_setname_np(pthread_self(), t->name);
    }
    // Copy out what we need: the record may be freed by a detach.
    const os_thread_entry entry = t->entry;
    void* const arg = t->arg;
    entry(arg);
    return nullptr;
}

// The core tables of the engine name up to eight processors; a machine may
// have fewer, so fold the index onto the processors that exist rather than
// let thread creation fail.
static bool fill_cpu_set(int32_t core, cpu_set_t* set)
{
    if (core < 0) {
        return false;
    }
    CPU_ZERO(set);
    CPU_SET(static_cast<uint32_t>(core) % os_cpu_count(), set);
    return true;
}

os_thread* os_thread_create(os_thread_entry entry, void* arg, size_t stack_size, const char* name, int32_t core)
{
    if (!entry) {
        return nullptr;
    }
    auto* t = new (std::nothrow) os_thread;
    if (!t) {
        return nullptr;
    }
    t->entry = entry;
    t->arg = arg;
    copy_thread_name(t->name, name);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size != 0) {
        const size_t page = os_page_size();
        size_t size = std::max<size_t>(stack_size, PTHREAD_STACK_MIN);
        size = (size + page - 1) & ~(page - 1);
        pthread_attr_setstacksize(&attr, size);
    }
    cpu_set_t set;
    if (fill_cpu_set(core, &set)) {
        pthread_attr_setaffinity_np(&attr, sizeof set, &set);
    }
    int rc = pthread_create(&t->handle, &attr, thread_trampoline, t);
    if (rc != 0 && core >= 0) {
        // A sandbox may forbid the placement; the thread matters more.
        pthread_attr_destroy(&attr);
        pthread_attr_init(&attr);
        if (stack_size != 0) {
            pthread_attr_setstacksize(&attr, std::max<size_t>(stack_size, PTHREAD_STACK_MIN));
        }
        rc = pthread_create(&t->handle, &attr, thread_trampoline, t);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete t;
        return nullptr;
    }
    return t;
}

bool os_thread_join(os_thread* thread)
{
    if (!thread || pthread_equal(thread->handle, pthread_self())) {
        return false;
    }
    if (pthread_join(thread->handle, nullptr) != 0) {
        return false;
    }
    delete thread;
    return true;
}

void os_thread_detach(os_thread* thread)
{
    if (!thread) {
        return;
    }
    pthread_detach(thread->handle);
    delete thread;
}

bool os_thread_set_core(os_thread* thread, int32_t core)
{
    cpu_set_t set;
    if (!thread || !fill_cpu_set(core, &set)) {
        return false;
    }
    return pthread_setaffinity_np(thread->handle, sizeof set, &set) == 0;
}

bool os_thread_set_current_core(int32_t core)
{
    cpu_set_t set;
    if (!fill_cpu_set(core, &set)) {
        return false;
    }
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

bool os_thread_set_priority(os_thread* thread, int32_t priority)
{
    if (!thread) {
        return false;
    }
    // Linux threads take a nice value of their own; raising priority needs
    // privilege, which a game does not have, so only lowering works.
    pid_t tid = 0;
    for (int i = 0; i < 1000 && (tid = thread->tid.load(std::memory_order_acquire)) == 0; ++i) {
        sched_yield();
    }
    if (tid == 0) {
        return false;
    }
    const int nice_value = -5 * std::clamp(priority, -2, 2);
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value) == 0;
}

void os_thread_set_current_name(const char* name)
{
    char cut[16];
    copy_thread_name(cut, name);
    pthread_setname_np(pthread_self(), cut);
}

uint64_t os_thread_current_id()
{
    static thread_local uint64_t id = static_cast<uint64_t>(syscall(SYS_gettid));
    return id;
}

void os_sleep_ms(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void os_yield()
{
    sched_yield();
}

// ---- events ----

os_event::os_event(bool manual_reset, bool initially_set) : m_set(initially_set), m_manual(manual_reset) {}

void os_event::set()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_set = true;
    }
    if (m_manual) {
        m_cond.notify_all();
    } else {
        m_cond.notify_one();
    }
}

void os_event::reset()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_set = false;
}

bool os_event::wait(uint32_t timeout_ms)
{
    std::unique_lock<std::mutex> g(m_lock);
    const auto ready = [this] { return m_set; };
    bool ok;
    if (timeout_ms == OS_WAIT_INFINITE) {
        m_cond.wait(g, ready);
        ok = true;
    } else {
        ok = m_cond.wait_for(g, std::chrono::milliseconds(timeout_ms), ready);
    }
    if (ok && !m_manual) {
        m_set = false;
    }
    return ok;
}

// ---- performance counter ----

uint64_t os_perf_counter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 10'000'000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

// ---- virtual memory ----

size_t os_page_size()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

static size_t round_to_pages(size_t size)
{
    const size_t page = os_page_size();
    return (size + page - 1) & ~(page - 1);
}

void* os_vm_reserve(size_t size)
{
    if (size == 0) {
        return nullptr;
    }
    void* p = mmap(nullptr, round_to_pages(size), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool os_vm_commit(void* address, size_t size)
{
    if (!address || size == 0) {
        return size == 0;
    }
    return mprotect(address, round_to_pages(size), PROT_READ | PROT_WRITE) == 0;
}

bool os_vm_decommit(void* address, size_t size)
{
    if (!address || size == 0) {
        return size == 0;
    }
    const size_t len = round_to_pages(size);
    // MADV_DONTNEED drops the pages at once; they read as zero if committed again.
    if (madvise(address, len, MADV_DONTNEED) != 0) {
        return false;
    }
    return mprotect(address, len, PROT_NONE) == 0;
}

bool os_vm_release(void* address, size_t size)
{
    if (!address) {
        return false;
    }
    return munmap(address, round_to_pages(size)) == 0;
}

// ---- process ----

namespace {
constexpr int kMaxExitHooks = 32;
void (*g_exit_hooks[kMaxExitHooks])();
std::atomic<int> g_exit_hook_count{0};
}  // namespace

bool os_add_exit_hook(void (*hook)())
{
    if (!hook) {
        return false;
    }
    const int slot = g_exit_hook_count.fetch_add(1);
    if (slot >= kMaxExitHooks) {
        g_exit_hook_count.fetch_sub(1);
        return false;
    }
    g_exit_hooks[slot] = hook;
    return true;
}

void os_exit(int status)
{
    for (int i = std::min(g_exit_hook_count.load(), kMaxExitHooks) - 1; i >= 0; --i) {
        if (g_exit_hooks[i]) {
            g_exit_hooks[i]();
        }
    }
    std::fflush(nullptr);
    _exit(status);
}
