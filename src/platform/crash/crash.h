// The crash layer: fatal signals caught on an alternate stack and handed to
// one handler as a record with a code, the report program started with an
// argument array and waited for, and the few async-signal-safe pieces the
// handler needs (formatting, the debugger test, the exit).
//
// Everything a fault path uses is prepared before the fault: nothing called
// from a handler allocates, takes a lock or touches the C streams. Lines
// marked "async-signal-safe" may be called from the handler.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- codes ----
// The exception codes the game classifies. Each caught signal gets one of
// the system-error codes (0xC0000000 to 0xDFFFFFFF), SIGTRAP the breakpoint.

constexpr uint32_t CRASH_CODE_ACCESS_VIOLATION = 0xC0000005u;     // SIGSEGV
constexpr uint32_t CRASH_CODE_IN_PAGE_ERROR = 0xC0000006u;        // SIGBUS
constexpr uint32_t CRASH_CODE_ILLEGAL_INSTRUCTION = 0xC000001Du;  // SIGILL
constexpr uint32_t CRASH_CODE_ARITHMETIC = 0xC0000094u;           // SIGFPE
constexpr uint32_t CRASH_CODE_ABORT = 0xC0000409u;                // SIGABRT: the runtime gave up
constexpr uint32_t CRASH_CODE_BREAKPOINT = 0x80000003u;           // SIGTRAP
constexpr uint32_t CRASH_CODE_ALLOCATION_FAILED = 0xEBADF00Du;    // raised by the new-handler
constexpr uint32_t CRASH_CODE_DUMP_REQUEST = 0x06000000u;         // dump and go on

// ---- the record ----
// What the handler gets, and what the report program reads from the crashing
// process at the address the command line gives (both are built from this
// declaration, so the layout is one).

constexpr uint32_t CRASH_RECORD_MAGIC = 0x48535243u;  // "CRSH"
constexpr uint32_t CRASH_REGISTER_MAX = 34;

struct crash_record {
    uint32_t magic;
    uint32_t code;
    int32_t signal;       // 0 for a request the program made (dump request, failed allocation)
    int32_t signal_code;  // the system's reason for the signal (si_code)
    uint64_t fault_address;
    uint64_t thread_id;  // the kernel's id of the thread the record is about
    uint32_t register_count;
    uint32_t reserved;
    // x86-64: the kernel's signal-frame order (r8-r15, rdi, rsi, rbp, rbx,
    // rdx, rax, rcx, rsp, rip, eflags, cs/gs/fs, err, trapno, oldmask, cr2);
    // AArch64: x0-x30, sp, pc, pstate.
    uint64_t registers[CRASH_REGISTER_MAX];
};

// The name of register `index` of this machine's order ("r8", "rip", ...),
// "?" past the end.
const char* crash_register_name(uint32_t index);

// ---- the handler ----

constexpr int32_t CRASH_CONTINUE_SEARCH = 0;      // pass the fault on
constexpr int32_t CRASH_CONTINUE_EXECUTION = -1;  // carry on where it happened

// Runs on the faulting thread, inside the signal handler for caught signals.
using crash_handler_fn = int32_t (*)(crash_record* record);

// Catches SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP and SIGABRT on an
// alternate stack of the calling thread (other threads use their own stack),
// each calling `handler` with its record. When the handler answers
// CRASH_CONTINUE_SEARCH, the signal goes to the action that was in place
// before (for a fault the system raised, by letting the instruction fault
// again; otherwise by raising the signal again). A fault inside the handler
// reaches the handler again. Main thread, at start; installing again
// replaces the handler. False when a signal action could not be set.
bool crash_layer_install(crash_handler_fn handler);

// Gives the signals back to the actions in place before (tests).
void crash_layer_uninstall();

// Runs the handler with a record of `code` holding the calling thread's
// registers now, as a fault would, and returns its answer (the caller decides
// what a pass-on means for it). CRASH_CONTINUE_SEARCH without a handler.
int32_t crash_raise(uint32_t code);

// A dump without ending: the handler with CRASH_CODE_DUMP_REQUEST; true when
// it answered "continue execution".
bool crash_dump_request();

// ---- the pieces the handler uses (all async-signal-safe) ----

// True when a tracer (a debugger) is attached: the TracerPid line of the
// process status is not 0.
bool crash_debugger_attached();

// The kernel's id of the calling thread and of the process.
uint64_t crash_thread_id();
uint64_t crash_process_id();

// True when `path` is absolute and names a program this process may run.
bool crash_program_runnable(const char* path);

// Starts the program at the absolute path argv[0] with the argument array
// (no shell, empty environment, no descriptor but 0, 1 and 2 inherited),
// allows that child, and only it, to read this process's memory, and waits
// for it to end. False when the path is not executable, the child cannot be
// made, or the program could not be started (the child then ends with 127).
bool crash_spawn_and_wait(const char* const* argv);

// Writes the text and a line break to standard error (the debug output).
void crash_debug_write(const char* text);

// "%08x" of a value: 8 lower-case hexadecimal digits and the terminator.
void crash_format_hex8(uint32_t value, char out[9]);
// "%p" of an address as the C library prints it ("0x" and lower-case digits,
// "(nil)" for null); `out` holds at least 19 characters.
void crash_format_pointer(const void* address, char out[19]);
// Appends `text` at out[*length] while it fits (the terminator kept in
// `size`); false when it was cut.
bool crash_append(char* out, size_t size, size_t* length, const char* text);

// Ends the process at once with `status`: no exit hooks, no stream flush.
[[noreturn]] void crash_exit(int32_t status);
