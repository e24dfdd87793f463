#include "game/gamewide/crash_handler.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/gamewide/program_folders.h"
#include "lib/jolib/util/strings/wide_string.h"

namespace {

constexpr const char* k_build_label = "uncontrolled build";
constexpr const char* k_report_program = "crashdumper";

// Prepared at install, read on the fault path (which must not allocate).
struct crash_handler_paths {
    char program[PROGRAM_FOLDER_CAPACITY + 16] = {};  // empty: no report program
    char exe_folder[PROGRAM_FOLDER_CAPACITY] = {};
    char dumps_folder[PROGRAM_FOLDER_CAPACITY] = {};
};
crash_handler_paths g_paths;

// Set by the first fatal fault handled; a later one (on any thread) is passed
// on.
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;

// Room for the line: three folders and the fixed fields.
constexpr size_t k_line_size = 3 * PROGRAM_FOLDER_CAPACITY + 128;

// Fields 2 to 4 of the command line.
struct crash_number_fields {
    char pid[9];
    char tid[9];
    char address[19];
};

void crash_number_fields_fill(crash_number_fields* fields, uint64_t process_id, uint64_t thread_id, const void* record)
{
    crash_format_hex8(static_cast<uint32_t>(process_id), fields->pid);
    crash_format_hex8(static_cast<uint32_t>(thread_id), fields->tid);
    crash_format_pointer(record, fields->address);
}

bool crash_line_format(char* out, size_t size, const crash_number_fields& fields)
{
    size_t length = 0;
    bool fits = true;
    const char* const pieces[] = {"\"",    g_paths.program,      "\" ", fields.pid,    " ",     fields.tid,
                                  " ",     fields.address,       " \"", k_build_label, "\" \"", g_paths.exe_folder,
                                  "\" \"", g_paths.dumps_folder, "\""};
    for (const char* piece : pieces) {
        fits = crash_append(out, size, &length, piece) && fits;
    }
    return fits;
}

}  // namespace

crash_code_handling crash_code_classify(uint32_t code)
{
    if ((code >= 0xC0000000u && code <= 0xDFFFFFFFu) || code == CRASH_CODE_BREAKPOINT ||
        code == CRASH_CODE_ALLOCATION_FAILED) {
        return crash_code_handling::fatal;
    }
    return code == CRASH_CODE_DUMP_REQUEST ? crash_code_handling::dump_and_continue : crash_code_handling::pass_on;
}

void crash_handler_install()
{
    string_narrow(g_paths.exe_folder, program_exe_folder(), sizeof(g_paths.exe_folder));
    string_narrow(g_paths.dumps_folder, program_dumps_folder(), sizeof(g_paths.dumps_folder));
    // Only the program beside the executable, by absolute path: a program of
    // that name elsewhere on the search path never sees the crashing process.
    g_paths.program[0] = '\0';
    if (g_paths.exe_folder[0] == '/') {
        size_t length = 0;
        if (!crash_append(g_paths.program, sizeof(g_paths.program), &length, g_paths.exe_folder) ||
            !crash_append(g_paths.program, sizeof(g_paths.program), &length, k_report_program)) {
            g_paths.program[0] = '\0';
        }
    }
    crash_layer_install(&crash_exception_handler);
    std::set_new_handler(&crash_new_handler);
}

int32_t crash_exception_handler(crash_record* record)
{
    switch (crash_code_classify(record->code)) {
        case crash_code_handling::pass_on:
            return CRASH_CONTINUE_SEARCH;
        case crash_code_handling::dump_and_continue:
            crash_dump_run(record);
            return CRASH_CONTINUE_EXECUTION;
        case crash_code_handling::fatal:
            break;
    }
    if (crash_debugger_attached() || g_crashing.test_and_set()) {
        return CRASH_CONTINUE_SEARCH;
    }
    // Ending with a status leaves no system fault report behind, whether the
    // dump worked or not.
    crash_dump_run(record);
    crash_exit(1);
}

void crash_new_handler()
{
    crash_raise(CRASH_CODE_ALLOCATION_FAILED);
    // Passed on: the failure cannot be continued from.
    std::abort();
}

bool crash_command_line_format(char* out, size_t size, uint64_t process_id, uint64_t thread_id, const void* record)
{
    crash_number_fields fields;
    crash_number_fields_fill(&fields, process_id, thread_id, record);
    return crash_line_format(out, size, fields);
}

bool crash_dump_run(const crash_record* record)
{
    if (!crash_program_runnable(g_paths.program)) {
        return false;
    }
    crash_number_fields fields;
    crash_number_fields_fill(&fields, crash_process_id(), crash_thread_id(), record);
    char line[k_line_size];
    crash_line_format(line, sizeof(line), fields);
    crash_debug_write(line);
    const char* const argv[] = {g_paths.program, fields.pid,         fields.tid,           fields.address,
                                k_build_label,   g_paths.exe_folder, g_paths.dumps_folder, nullptr};
    return crash_spawn_and_wait(argv);
}
