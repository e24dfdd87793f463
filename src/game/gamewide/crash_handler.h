// The game's crash handling over the crash layer: a fatal fault or a failed
// allocation starts the report program "crashdumper" from the executable's
// folder, waits for it, and ends the process with status 1; a dump request
// writes a report and the program goes on.
//
// crash_handler_install runs on the main thread at start, after the program
// folders are known; everything the fault path needs is prepared there. The
// handler runs on the faulting thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/crash/crash.h"

enum class crash_code_handling : uint8_t {
    pass_on,            // not ours: the next handler sees it
    fatal,              // dump, then end the process with status 1
    dump_and_continue,  // dump, then carry on
};

// The code table: 0xC0000000 to 0xDFFFFFFF, the breakpoint 0x80000003 and
// the failed allocation 0xEBADF00D are fatal; 0x06000000 is a dump request.
crash_code_handling crash_code_classify(uint32_t code);

// Prepares the report program's path (the executable folder's
// "crashdumper"; none without an executable folder), the build label and
// the two folders, catches the fatal signals and sets the new-handler.
void crash_handler_install();

// The handler of every caught fault and raised code: CRASH_CONTINUE_SEARCH
// or CRASH_CONTINUE_EXECUTION. A fatal code with a debugger attached, or
// while another fatal fault is being handled, is passed on; otherwise the
// report program runs and the process ends with status 1.
int32_t crash_exception_handler(crash_record* record);

// The new-handler: raises CRASH_CODE_ALLOCATION_FAILED; the allocation is not
// retried (when the fault is passed on, the process aborts).
void crash_new_handler();

// Writes the command line to the debug output, runs the report program with
// its seven fields and waits for it. False when there is no report program
// or it could not be started.
bool crash_dump_run(const crash_record* record);

// The command line crash_dump_run writes: "\"%s\" %08x %08x %p \"%s\" \"%s\"
// \"%s\"" of the report program, process id, thread id, record address,
// build label, executable folder and dumps folder. False when it was cut.
bool crash_command_line_format(char* out, size_t size, uint64_t process_id, uint64_t thread_id, const void* record);
