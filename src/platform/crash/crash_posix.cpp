// The crash layer over POSIX signals, _Fork and execve.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/crash/crash.h"

namespace {

constexpr int k_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};
constexpr int k_signal_count = sizeof(k_signals) / sizeof(k_signals[0]);

// A handler may run on any thread while the main thread installs it again.
std::atomic<crash_handler_fn> g_handler{nullptr};
struct sigaction g_previous[k_signal_count];
bool g_installed = false;

// The main thread's alternate stack: a stack overflow still finds room to
// run the handler. Static, so that nothing is mapped on the fault path.
alignas(64) unsigned char g_alt_stack[128 * 1024];

uint32_t code_of(int signal)
{
    switch (signal) {
        case SIGSEGV:
            return CRASH_CODE_ACCESS_VIOLATION;
        case SIGBUS:
            return CRASH_CODE_IN_PAGE_ERROR;
        case SIGILL:
            return CRASH_CODE_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            return CRASH_CODE_ARITHMETIC;
        case SIGTRAP:
            return CRASH_CODE_BREAKPOINT;
        default:
            return CRASH_CODE_ABORT;
    }
}

int index_of(int signal)
{
    for (int i = 0; i < k_signal_count; ++i) {
        if (k_signals[i] == signal) {
            return i;
        }
    }
    return -1;
}

void fill_record(crash_record* record, uint32_t code, const ucontext_t* context)
{
    std::memset(record, 0, sizeof(*record));
    record->magic = CRASH_RECORD_MAGIC;
    record->code = code;
    record->thread_id = crash_thread_id();
    if (context == nullptr) {
        return;
    }
#if defined(__x86_64__)
    record->register_count = NGREG;
    for (uint32_t i = 0; i < NGREG; ++i) {
        record->registers[i] = static_cast<uint64_t>(context->uc_mcontext.gregs[i]);
    }
#elif defined(__aarch64__)
    record->register_count = 34;
    for (uint32_t i = 0; i < 31; ++i) {
        record->registers[i] = context->uc_mcontext.regs[i];
    }
    record->registers[31] = context->uc_mcontext.sp;
    record->registers[32] = context->uc_mcontext.pc;
    record->registers[33] = context->uc_mcontext.pstate;
#endif
}

void pass_on(int signal, const siginfo_t* info)
{
    const int index = index_of(signal);
    if (index >= 0) {
        sigaction(signal, &g_previous[index], nullptr);
    }
    // A fault the processor raised comes back by itself when the instruction
    // runs again, now to the earlier action; a breakpoint, an abort or a
    // signal someone sent does not, so it is raised again (SA_NODEFER: it is
    // delivered at once).
    const bool refaults = info != nullptr && info->si_code > 0 && signal != SIGTRAP && signal != SIGABRT;
    if (!refaults) {
        raise(signal);
    }
}

void on_signal(int signal, siginfo_t* info, void* context)
{
    const int saved_errno = errno;
    crash_record record;
    fill_record(&record, code_of(signal), static_cast<const ucontext_t*>(context));
    record.signal = signal;
    if (info != nullptr) {
        record.signal_code = info->si_code;
        if (signal != SIGTRAP && signal != SIGABRT) {
            record.fault_address = reinterpret_cast<uintptr_t>(info->si_addr);
        }
    }
    const crash_handler_fn handler = g_handler.load(std::memory_order_acquire);
    const int32_t answer = handler != nullptr ? handler(&record) : CRASH_CONTINUE_SEARCH;
    if (answer != CRASH_CONTINUE_EXECUTION) {
        pass_on(signal, info);
    }
    errno = saved_errno;
}

void use_alternate_stack()
{
    stack_t current{};
    // One set up already (the sanitizers make their own) is kept: it is
    // theirs to free.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= 32 * 1024) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = g_alt_stack;
    stack.ss_size = sizeof(g_alt_stack);
    sigaltstack(&stack, nullptr);
}

}  // namespace

const char* crash_register_name(uint32_t index)
{
#if defined(__x86_64__)
    static const char* const k_names[] = {"r8",  "r9",     "r10",    "r11", "r12",    "r13",     "r14", "r15",
                                          "rdi", "rsi",    "rbp",    "rbx", "rdx",    "rax",     "rcx", "rsp",
                                          "rip", "eflags", "csgsfs", "err", "trapno", "oldmask", "cr2"};
#elif defined(__aarch64__)
    static const char* const k_names[] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",    "x7",  "x8",
                                          "x9",  "x10", "x11", "x12", "x13", "x14", "x15",   "x16", "x17",
                                          "x18", "x19", "x20", "x21", "x22", "x23", "x24",   "x25", "x26",
                                          "x27", "x28", "x29", "x30", "sp",  "pc",  "pstate"};
#else
    static const char* const k_names[] = {"?"};
#endif
    return index < sizeof(k_names) / sizeof(k_names[0]) ? k_names[index] : "?";
}

bool crash_layer_install(crash_handler_fn handler)
{
    g_handler.store(handler, std::memory_order_release);
    use_alternate_stack();
    if (g_installed) {
        return true;
    }
    struct sigaction action {};
    action.sa_sigaction = &on_signal;
    // SA_NODEFER: a fault inside the handler reaches it again (and is passed
    // on there) instead of killing the process unseen.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < k_signal_count; ++i) {
        if (sigaction(k_signals[i], &action, &g_previous[i]) != 0) {
            for (int j = 0; j < i; ++j) {
                sigaction(k_signals[j], &g_previous[j], nullptr);
            }
            return false;
        }
    }
    g_installed = true;
    return true;
}

void crash_layer_uninstall()
{
    if (!g_installed) {
        return;
    }
    for (int i = 0; i < k_signal_count; ++i) {
        sigaction(k_signals[i], &g_previous[i], nullptr);
    }
    g_installed = false;
    g_handler.store(nullptr, std::memory_order_release);
}

int32_t crash_raise(uint32_t code)
{
    const crash_handler_fn handler = g_handler.load(std::memory_order_acquire);
    if (handler == nullptr) {
        return CRASH_CONTINUE_SEARCH;
    }
    ucontext_t context;
    crash_record record;
    fill_record(&record, code, getcontext(&context) == 0 ? &context : nullptr);
    return handler(&record);
}

bool crash_dump_request()
{
    return crash_raise(CRASH_CODE_DUMP_REQUEST) == CRASH_CONTINUE_EXECUTION;
}

bool crash_debugger_attached()
{
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[4096];
    size_t length = 0;
    while (length + 1 < sizeof(text)) {
        const ssize_t got = read(fd, text + length, sizeof(text) - 1 - length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        length += static_cast<size_t>(got);
    }
    close(fd);
    text[length] = '\0';
    const char* line = std::strstr(text, "\nTracerPid:");
    if (line == nullptr) {
        return false;
    }
    const char* c = line + std::strlen("\nTracerPid:");
    while (*c == ' ' || *c == '\t') {
        ++c;
    }
    return *c >= '1' && *c <= '9';
}

uint64_t crash_thread_id()
{
    return static_cast<uint64_t>(syscall(SYS_gettid));
}

uint64_t crash_process_id()
{
    return static_cast<uint64_t>(getpid());
}

bool crash_program_runnable(const char* path)
{
    return path != nullptr && path[0] == '/' && access(path, X_OK) == 0;
}

bool crash_spawn_and_wait(const char* const* argv)
{
    if (argv == nullptr || !crash_program_runnable(argv[0])) {
        return false;
    }
    // The child waits at this gate until it may read this process: the
    // permission names its process id, known only after the fork.
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = _Fork();
    if (child < 0) {
        close(gate[0]);
        close(gate[1]);
        return false;
    }
    if (child == 0) {
        close(gate[1]);
        char go = 0;
        while (read(gate[0], &go, 1) < 0 && errno == EINTR) {
        }
        // Nothing of this process goes along but the standard streams.
        if (close_range(3, ~0u, 0) != 0) {
            for (int fd = 3; fd < 4096; ++fd) {
                close(fd);
            }
        }
        char* const empty_environment[] = {nullptr};
        execve(argv[0], const_cast<char* const*>(argv), empty_environment);
        _exit(127);
    }
    close(gate[0]);
    // Without the Yama module there is no such permission to give (EINVAL):
    // the process's own user may read it then.
    prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    while (write(gate[1], "g", 1) < 0 && errno == EINTR) {
    }
    close(gate[1]);
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(child, &status, 0);
    } while (ended < 0 && errno == EINTR);
    prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    return ended == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

void crash_debug_write(const char* text)
{
    size_t left = text != nullptr ? std::strlen(text) : 0;
    while (left > 0) {
        const ssize_t put = write(STDERR_FILENO, text, left);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return;
        }
        text += put;
        left -= static_cast<size_t>(put);
    }
    while (write(STDERR_FILENO, "\n", 1) < 0 && errno == EINTR) {
    }
}

void crash_format_hex8(uint32_t value, char out[9])
{
    static const char k_digits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        out[i] = k_digits[value & 0xF];
        value >>= 4;
    }
    out[8] = '\0';
}

void crash_format_pointer(const void* address, char out[19])
{
    uintptr_t value = reinterpret_cast<uintptr_t>(address);
    if (value == 0) {
        std::memcpy(out, "(nil)", 6);
        return;
    }
    static const char k_digits[] = "0123456789abcdef";
    char reversed[16];
    int count = 0;
    while (value != 0) {
        reversed[count++] = k_digits[value & 0xF];
        value >>= 4;
    }
    out[0] = '0';
    out[1] = 'x';
    for (int i = 0; i < count; ++i) {
        out[2 + i] = reversed[count - 1 - i];
    }
    out[2 + count] = '\0';
}

bool crash_append(char* out, size_t size, size_t* length, const char* text)
{
    if (out == nullptr || size == 0) {
        return false;
    }
    for (; text != nullptr && *text != '\0'; ++text) {
        if (*length + 1 >= size) {
            out[*length] = '\0';
            return false;
        }
        out[(*length)++] = *text;
    }
    out[*length] = '\0';
    return true;
}

void crash_exit(int32_t status)
{
    _exit(status);
}
