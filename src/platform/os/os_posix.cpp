// POSIX implementation of the operating-system layer.
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/os.h"

uint32_t os_cpu_count()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<uint32_t>(n) : 1u;
}

// ---- threads ----

// Shared by the creator and the new thread until both are done with it: the
// creator may detach before the thread has read its start values.
struct os_thread {
    pthread_t handle;
    os_thread_entry entry;
    void* arg;
    char name[16];
    std::atomic<pid_t> tid{0};
    std::atomic<int> refs{2};
};

static void release_thread_record(os_thread* t)
{
    if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete t;
    }
}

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
    const os_thread_entry entry = t->entry;
    void* const arg = t->arg;
    release_thread_record(t);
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
    release_thread_record(thread);
    return true;
}

void os_thread_detach(os_thread* thread)
{
    if (!thread) {
        return;
    }
    pthread_detach(thread->handle);
    release_thread_record(thread);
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
    // Notify under the lock: a waiter woken by this set may destroy the
    // event as soon as it can take the lock.
    std::lock_guard<std::mutex> g(m_lock);
    m_set = true;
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

void os_spin_event::set()
{
    m_flag.store(1, std::memory_order_seq_cst);
    if (m_sleeping.load(std::memory_order_seq_cst) != 0) {
        m_wake.release();
    }
}

bool os_spin_event::wait(uint32_t timeout_ms)
{
    if (timeout_ms == 0) {
        return take();
    }
    const uint64_t start = os_perf_counter();
    const uint64_t spin_ticks = uint64_t(m_spin_us) * (os_perf_frequency() / 1'000'000);
    for (;;) {
        for (int32_t i = 0; i < 64; ++i) {
            if (m_flag.load(std::memory_order_relaxed) != 0 && take()) {
                return true;
            }
            os_cpu_pause();
        }
        if (os_perf_counter() - start >= spin_ticks) {
            break;
        }
    }
    for (;;) {
        // Announced first, then wake-ups left from earlier sets thrown away,
        // then the flag: a set after the look releases the semaphore, which
        // this sleep then takes.
        m_sleeping.store(1, std::memory_order_seq_cst);
        while (m_wake.try_acquire()) {
        }
        if (take()) {
            m_sleeping.store(0, std::memory_order_relaxed);
            return true;
        }
        bool woken = true;
        if (timeout_ms == OS_WAIT_INFINITE) {
            m_wake.acquire();
        } else {
            const uint64_t waited_ms = (os_perf_counter() - start) / (os_perf_frequency() / 1000);
            woken = waited_ms < timeout_ms &&
                    m_wake.try_acquire_for(std::chrono::milliseconds(timeout_ms - uint32_t(waited_ms)));
        }
        m_sleeping.store(0, std::memory_order_relaxed);
        if (!woken) {
            return take();
        }
    }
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

struct exit_hook_list {
    std::mutex lock;
    os_exit_hook hooks[OS_EXIT_HOOK_MAX] = {};
    uint32_t count = 0;
};

constinit exit_hook_list g_exit_hooks;

}  // namespace

bool os_register_exit_hook(os_exit_hook hook)
{
    if (!hook) {
        return false;
    }
    std::lock_guard<std::mutex> g(g_exit_hooks.lock);
    if (g_exit_hooks.count >= OS_EXIT_HOOK_MAX) {
        return false;
    }
    g_exit_hooks.hooks[g_exit_hooks.count++] = hook;
    return true;
}

void os_exit(int status)
{
    uint32_t count;
    {
        std::lock_guard<std::mutex> g(g_exit_hooks.lock);
        count = g_exit_hooks.count;
    }
    // Run outside the lock: a hook may register another (which then does
    // not run) or take locks of its own.
    for (uint32_t i = count; i > 0; --i) {
        g_exit_hooks.hooks[i - 1](i);
    }
    std::fflush(nullptr);
    _exit(status);
}

// ---- memory status ----

// Reads "<key>: <n> kB" from a /proc file; false when the key is missing.
static bool read_proc_kib(const char* path, const char* key, uint64_t* bytes)
{
    FILE* f = std::fopen(path, "r");
    if (!f) {
        return false;
    }
    const size_t key_len = std::strlen(key);
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, key_len) == 0 && line[key_len] == ':') {
            unsigned long long kib = 0;
            found = std::sscanf(line + key_len + 1, "%llu", &kib) == 1;
            *bytes = static_cast<uint64_t>(kib) * 1024u;
        }
    }
    std::fclose(f);
    return found;
}

bool os_memory_status(os_memory_info* info)
{
    if (!info) {
        return false;
    }
    *info = os_memory_info{};
    bool any = false;
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0) {
        info->total_physical = static_cast<uint64_t>(pages) * os_page_size();
        any = true;
    }
    any |= read_proc_kib("/proc/meminfo", "MemAvailable", &info->available_physical);
    any |= read_proc_kib("/proc/self/status", "VmRSS", &info->working_set);
    // Writable private mappings: what this process has committed.
    any |= read_proc_kib("/proc/self/status", "VmData", &info->private_bytes);
    // The user address space of x86-64 and AArch64 (47 bits), unless a limit
    // narrows it.
    info->total_virtual = uint64_t{1} << 47;
    rlimit as_limit;
    if (getrlimit(RLIMIT_AS, &as_limit) == 0 && as_limit.rlim_cur != RLIM_INFINITY &&
        as_limit.rlim_cur < info->total_virtual) {
        info->total_virtual = as_limit.rlim_cur;
    }
    uint64_t mapped = 0;
    if (read_proc_kib("/proc/self/status", "VmSize", &mapped)) {
        info->available_virtual = mapped < info->total_virtual ? info->total_virtual - mapped : 0;
        any = true;
    }
    return any;
}

// ---- user, host and private files (online library) ----

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <string>

static int64_t copy_out_text(const char* text, char* out, size_t size)
{
    const size_t length = std::strlen(text);
    if (out != nullptr && size > length) {
        std::memcpy(out, text, length + 1);
    }
    return static_cast<int64_t>(length);
}

// The password database entry of the real user id, into `buffer`.
static bool lookup_user(passwd* entry, std::string& buffer)
{
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(hint > 0 ? static_cast<size_t>(hint) : 1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        passwd* found = nullptr;
        const int error = getpwuid_r(getuid(), entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return error == 0 && found != nullptr;
    }
    return false;
}

int64_t os_user_name(char* out, size_t size)
{
    passwd entry;
    std::string buffer;
    if (!lookup_user(&entry, buffer) || entry.pw_name == nullptr) {
        return -1;
    }
    return copy_out_text(entry.pw_name, out, size);
}

int64_t os_calendar_time()
{
    return static_cast<int64_t>(::time(nullptr));
}

int64_t os_host_name(char* out, size_t size)
{
    char name[256];
    if (gethostname(name, sizeof name) != 0) {
        return -1;
    }
    name[sizeof name - 1] = '\0';
    return copy_out_text(name, out, size);
}

int64_t os_domain_name(char* out, size_t size)
{
    char name[256];
    if (getdomainname(name, sizeof name) != 0) {
        return -1;
    }
    name[sizeof name - 1] = '\0';
    return copy_out_text(name, out, size);
}

// The home folder: $HOME when it is an absolute path, else the password
// database's entry; false when neither says.
static bool home_folder(std::string& home)
{
    if (const char* const env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
        return true;
    }
    passwd entry;
    std::string buffer;
    if (!lookup_user(&entry, buffer) || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
        return false;
    }
    home = entry.pw_dir;
    return true;
}

// $<variable> when it is an absolute path, else the home folder's `fallback`.
static int64_t xdg_folder(const char* variable, const char* fallback, char* out, size_t size)
{
    const char* const xdg = std::getenv(variable);
    if (xdg != nullptr && xdg[0] == '/') {
        return copy_out_text(xdg, out, size);
    }
    std::string home;
    if (!home_folder(home)) {
        return -1;
    }
    return copy_out_text((home + fallback).c_str(), out, size);
}

int64_t os_user_config_dir(char* out, size_t size)
{
    return xdg_folder("XDG_CONFIG_HOME", "/.config", out, size);
}

int64_t os_user_data_dir(char* out, size_t size)
{
    return xdg_folder("XDG_DATA_HOME", "/.local/share", out, size);
}

int64_t os_user_runtime_dir(char* out, size_t size)
{
    const char* const xdg = std::getenv("XDG_RUNTIME_DIR");
    return xdg != nullptr && xdg[0] == '/' ? copy_out_text(xdg, out, size) : -1;
}

int64_t os_process_id()
{
    return static_cast<int64_t>(getpid());
}

int64_t os_executable_path(char* out, size_t size)
{
    // One byte more than the longest path: a result that fills it was cut.
    char path[PATH_MAX + 1];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(path)) {
        return -1;
    }
    if (out != nullptr && static_cast<size_t>(length) < size) {
        std::memcpy(out, path, static_cast<size_t>(length));
        out[length] = '\0';
    }
    return static_cast<int64_t>(length);
}

int32_t os_file_lock(const char* path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

void os_file_unlock(int32_t lock)
{
    if (lock >= 0) {
        flock(lock, LOCK_UN);
        close(lock);
    }
}

bool os_random_bytes(void* out, size_t size)
{
    uint8_t* at = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t got = getrandom(at, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

int64_t os_file_read_small(const char* path, void* out, size_t size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    size_t total = 0;
    while (total < size) {
        const ssize_t got = read(fd, static_cast<uint8_t*>(out) + total, size - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            close(fd);
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    close(fd);
    return static_cast<int64_t>(total);
}

int64_t os_file_read_owned(const char* path, void* out, size_t size)
{
    // O_NONBLOCK: a FIFO planted under the name must not block the open.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        static_cast<uint64_t>(info.st_size) > size) {
        close(fd);
        return -1;
    }
    // Read through the descriptor that passed the tests, not the name again.
    const size_t want = static_cast<size_t>(info.st_size);
    size_t total = 0;
    while (total < want) {
        const ssize_t got = read(fd, static_cast<uint8_t*>(out) + total, want - total);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    close(fd);
    return total == want ? static_cast<int64_t>(total) : -1;
}

int64_t os_file_owned_size(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    const bool owned = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    close(fd);
    return owned ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t os_folder_list(const char* path, bool (*visit)(void* context, const char* name), void* context)
{
    DIR* const folder = opendir(path);
    if (folder == nullptr) {
        return -1;
    }
    int64_t count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        ++count;
        if (!visit(context, entry->d_name)) {
            break;
        }
    }
    closedir(folder);
    return count;
}

bool os_make_private_folder(const char* path)
{
    const std::string target(path);
    for (size_t slash = target.find('/', 1);; slash = target.find('/', slash + 1)) {
        const std::string folder = target.substr(0, slash);
        if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool os_file_write_temporary(const char* path, const void* data, size_t size, char* temporary, size_t temporary_size)
{
    const std::string target(path);
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".tmp%ld.%llu", static_cast<long>(getpid()),
                  static_cast<unsigned long long>(os_perf_counter()));
    const std::string name = target + suffix;
    if (name.size() >= temporary_size) {
        return false;
    }
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // Missing folders are made only when the file cannot be created without.
    const size_t slash = target.rfind('/');
    if (fd < 0 && errno == ENOENT && slash != std::string::npos && slash != 0 &&
        os_make_private_folder(target.substr(0, slash).c_str())) {
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        return false;
    }
    size_t written = 0;
    while (written < size) {
        const ssize_t put = write(fd, static_cast<const uint8_t*>(data) + written, size - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            close(fd);
            unlink(name.c_str());
            return false;
        }
        written += static_cast<size_t>(put);
    }
    const bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced) {
        unlink(name.c_str());
        return false;
    }
    std::memcpy(temporary, name.c_str(), name.size() + 1);
    return true;
}

bool os_file_rename(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

bool os_set_working_directory(const char* path)
{
    return path != nullptr && chdir(path) == 0;
}

bool os_file_remove(const char* path)
{
    return unlink(path) == 0 || errno == ENOENT;
}

bool os_file_evict_cache(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Dirty pages are not dropped: write them first.
    const bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

int32_t os_file_write_private(const char* path, const void* data, size_t size, bool replace)
{
    std::string temporary(std::strlen(path) + 40, '\0');
    if (!os_file_write_temporary(path, data, size, temporary.data(), temporary.size())) {
        return -1;
    }
    int32_t result;
    if (replace) {
        result = rename(temporary.c_str(), path) == 0 ? 1 : -1;
    } else {
        // link() refuses an existing name, so two processes racing to create
        // the file agree on the one that got there first.
        result = link(temporary.c_str(), path) == 0 ? 1 : (errno == EEXIST ? 0 : -1);
    }
    unlink(temporary.c_str());
    return result;
}

// ---- environment (command line) ----

bool os_env_take(const char* name, char* out, size_t size)
{
    if (name == nullptr || out == nullptr) {
        return false;
    }
    const char* const value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    const size_t length = std::strlen(value);
    if (length >= size) {
        return false;
    }
    std::memcpy(out, value, length + 1);
    unsetenv(name);
    return true;
}

// ---- UDP sockets (IPv4) ----

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

struct os_udp_socket {
    int fd;
    uint16_t port;
};

os_udp_socket* os_udp_open(uint16_t port, uint32_t receive_buffer)
{
    return os_udp_open_address(INADDR_ANY, port, receive_buffer);
}

os_udp_socket* os_udp_open_address(uint32_t ipv4, uint16_t port, uint32_t receive_buffer)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return nullptr;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(ipv4);
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        close(fd);
        return nullptr;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    int current = 0;
    socklen_t size = sizeof(current);
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &size) == 0 &&
        static_cast<uint32_t>(current) <= receive_buffer) {
        int ask = static_cast<int>(receive_buffer);
        while (ask >= current && setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &ask, sizeof(ask)) != 0) {
            if (errno == ENOPROTOOPT || errno == EINVAL) {
                break;
            }
            ask /= 2;
        }
    }
    sockaddr_in bound{};
    socklen_t bound_size = sizeof(bound);
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_size);
    return new (std::nothrow) os_udp_socket{fd, ntohs(bound.sin_port)};
}

void os_udp_close(os_udp_socket* socket)
{
    if (socket == nullptr) {
        return;
    }
    shutdown(socket->fd, SHUT_WR);
    close(socket->fd);
    delete socket;
}

uint16_t os_udp_local_port(const os_udp_socket* socket)
{
    return socket != nullptr ? socket->port : 0;
}

int32_t os_udp_wait_readable(os_udp_socket* socket, uint32_t timeout_us)
{
    if (socket == nullptr) {
        return -1;
    }
    pollfd entry{socket->fd, POLLIN, 0};
    const timespec wait{static_cast<time_t>(timeout_us / 1'000'000), static_cast<long>(timeout_us % 1'000'000) * 1000};
    const int ready = ppoll(&entry, 1, &wait, nullptr);
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    return ready > 0 && (entry.revents & POLLIN) != 0 ? 1 : 0;
}

int32_t os_udp_receive(os_udp_socket* socket, void* out, uint32_t size, uint32_t* from_ipv4, uint16_t* from_port)
{
    if (socket == nullptr) {
        return -1;
    }
    sockaddr_in from{};
    socklen_t from_size = sizeof(from);
    // MSG_TRUNC makes the call report the datagram's real length, so a
    // datagram cut to the buffer is seen and dropped.
    const ssize_t got =
        recvfrom(socket->fd, out, size, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    if (static_cast<size_t>(got) > size) {
        return -2;
    }
    if (from_ipv4 != nullptr) {
        *from_ipv4 = ntohl(from.sin_addr.s_addr);
    }
    if (from_port != nullptr) {
        *from_port = ntohs(from.sin_port);
    }
    return static_cast<int32_t>(got);
}

bool os_udp_send(os_udp_socket* socket, uint32_t ipv4, uint16_t port, const void* data, uint32_t length)
{
    if (socket == nullptr) {
        return false;
    }
    pollfd entry{socket->fd, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0 || (entry.revents & POLLOUT) == 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ipv4);
    to.sin_port = htons(port);
    const ssize_t sent = sendto(socket->fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    return sent == static_cast<ssize_t>(length);
}

bool os_local_ipv4(uint32_t* out)
{
    ifaddrs* list = nullptr;
    if (out == nullptr || getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // The host name often resolves to a loopback alias (127.0.1.1 on
        // Debian), which a peer cannot reach: the interfaces are asked.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0 ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const uint32_t ipv4 = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        if ((ipv4 >> 24) != 127 && ipv4 != 0) {
            *out = ipv4;
            found = true;
        }
    }
    freeifaddrs(list);
    return found;
}

// ---- loopback TCP (in-process test servers) ----

int32_t os_tcp_listen_loopback(uint16_t port, uint16_t* bound_port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    if (bound_port != nullptr) {
        *bound_port = ntohs(address.sin_port);
    }
    return fd;
}

int32_t os_tcp_accept(int32_t listener, int32_t timeout_ms)
{
    if (os_socket_wait_readable(listener, timeout_ms) != 1) {
        return -1;
    }
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? -1 : fd;
}

int32_t os_tcp_connect_loopback(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int32_t os_socket_wait_readable(int32_t socket, int32_t timeout_ms)
{
    pollfd entry{socket, POLLIN, 0};
    const int ready = poll(&entry, 1, timeout_ms);
    return ready < 0 ? -1 : (ready == 0 ? 0 : 1);
}

int64_t os_socket_recv(int32_t socket, void* out, size_t size)
{
    const ssize_t got = recv(socket, out, size, 0);
    return got < 0 ? -1 : static_cast<int64_t>(got);
}

int64_t os_socket_send(int32_t socket, const void* data, size_t size)
{
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    return sent < 0 ? -1 : static_cast<int64_t>(sent);
}

void os_socket_close(int32_t socket, bool reset)
{
    if (socket < 0) {
        return;
    }
    if (reset) {
        linger option{1, 0};
        setsockopt(socket, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
    }
    close(socket);
}

// ---- standard input ----

int64_t os_stdin_read(void* out, size_t size, int32_t timeout_ms)
{
    pollfd entry{0, POLLIN, 0};
    const int ready = poll(&entry, 1, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready < 0) {
        return errno == EINTR ? 0 : -1;
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t n = read(0, out, size);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN ? 0 : -1;
    }
    return n == 0 ? -1 : n;
}

// ---- child processes ----

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

struct os_child_process {
    pid_t pid;
    int in;   // the child's standard input
    int out;  // the child's standard output
    char buffer[4096];
    size_t used;
    bool ended;
    int status;
};

os_child_process* os_child_start(const char* const* argv)
{
    int to_child[2];
    int from_child[2];
    if (argv == nullptr || argv[0] == nullptr || pipe2(to_child, O_CLOEXEC) != 0) {
        return nullptr;
    }
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    if (failed != 0) {
        close(to_child[1]);
        close(from_child[0]);
        return nullptr;
    }
    os_child_process* const child = new (std::nothrow) os_child_process{};
    if (child == nullptr) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(to_child[1]);
        close(from_child[0]);
        return nullptr;
    }
    child->pid = pid;
    child->in = to_child[1];
    child->out = from_child[0];
    return child;
}

bool os_child_write(os_child_process* child, const void* data, size_t size)
{
    if (child == nullptr) {
        return false;
    }
    // A child that has gone away must not end this process with SIGPIPE:
    // the signal is held back on this thread and taken off again.
    sigset_t blocked;
    sigset_t previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    const char* at = static_cast<const char*>(data);
    bool ok = true;
    while (size != 0) {
        const ssize_t n = write(child->in, at, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            if (errno == EPIPE) {
                const timespec none{0, 0};
                sigtimedwait(&blocked, nullptr, &none);
            }
            break;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

int32_t os_child_read_line(os_child_process* child, char* out, size_t size, int32_t timeout_ms)
{
    if (child == nullptr || out == nullptr || size == 0) {
        return -1;
    }
    const uint64_t deadline = os_perf_counter() + static_cast<uint64_t>(timeout_ms) * (os_perf_frequency() / 1000);
    for (;;) {
        char* const newline = static_cast<char*>(std::memchr(child->buffer, '\n', child->used));
        if (newline != nullptr || child->used == sizeof(child->buffer)) {
            const size_t line = newline != nullptr ? static_cast<size_t>(newline - child->buffer) : child->used;
            const size_t kept = line < size - 1 ? line : size - 1;
            std::memcpy(out, child->buffer, kept);
            out[kept] = 0;
            const size_t consumed = newline != nullptr ? line + 1 : line;
            std::memmove(child->buffer, child->buffer + consumed, child->used - consumed);
            child->used -= consumed;
            return 1;
        }
        if (child->ended) {
            return -1;
        }
        const uint64_t now = os_perf_counter();
        if (now >= deadline) {
            return 0;
        }
        pollfd entry{child->out, POLLIN, 0};
        const int wait_ms = static_cast<int>((deadline - now) / (os_perf_frequency() / 1000)) + 1;
        const int ready = poll(&entry, 1, wait_ms);
        if (ready < 0 && errno != EINTR) {
            child->ended = true;
            continue;
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = read(child->out, child->buffer + child->used, sizeof(child->buffer) - child->used);
        if (n <= 0) {
            child->ended = n == 0 || errno != EINTR;
            continue;
        }
        child->used += static_cast<size_t>(n);
    }
}

void os_child_kill(os_child_process* child)
{
    if (child != nullptr && child->pid > 0) {
        kill(child->pid, SIGKILL);
    }
}

int32_t os_child_wait(os_child_process* child, int32_t timeout_ms)
{
    if (child == nullptr || child->pid <= 0) {
        return -1;
    }
    const uint64_t deadline = os_perf_counter() + static_cast<uint64_t>(timeout_ms) * (os_perf_frequency() / 1000);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child->pid, &status, WNOHANG);
        if (done == child->pid) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return -1;
        }
        if (os_perf_counter() >= deadline) {
            kill(child->pid, SIGKILL);
            waitpid(child->pid, &status, 0);
            break;
        }
        os_sleep_ms(1);
    }
    child->pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void os_child_close(os_child_process* child)
{
    if (child == nullptr) {
        return;
    }
    if (child->pid > 0) {
        kill(child->pid, SIGKILL);
        waitpid(child->pid, nullptr, 0);
    }
    close(child->in);
    close(child->out);
    delete child;
}
