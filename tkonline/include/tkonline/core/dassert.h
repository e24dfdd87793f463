// Assertions and log lines of the online library. Both go through one
// process-wide handler slot each; with no handler installed a failed
// assertion writes one log line to standard output and ends the program.
#pragma once

#include <atomic>
#include <cstdint>

namespace tk::core {

enum class LogLevel : uint8_t { Debug = 0, Info = 1, Error = 2, Assert = 3 };

// "Debug", "Info", "Error", "Assert"; "Unknown" for any other value.
const char* LogLevelName(uint8_t level);

// Called with (expression, function name, source file, line, message); the
// guarded operation goes on after it returns.
using AssertHandler = int (*)(const char* expression, const char* function, const char* file, int line,
                              const char* message);
// Called with (category, message); the level is not passed.
using LogHandler = void (*)(const char* category, const char* message);

struct AssertHandlerSlotType {
    std::atomic<AssertHandler> Handler{nullptr};
};
struct LogHandlerSlotType {
    std::atomic<LogHandler> Handler{nullptr};
};

// The process-wide slots, created on first use; empty at start.
AssertHandlerSlotType& AssertHandlerSlot();
LogHandlerSlotType& LogHandlerSlot();

// Install a handler (null empties the slot). Meant for start-up, before
// other threads use the library.
void SetAssertHandler(AssertHandler handler);
void SetLogHandler(LogHandler handler);

// Formats the message into 2,048 bytes (cut if longer), then calls the
// installed handler and returns its result; with none installed, logs
// "Application/Assert" and terminates.
int ReportAssertionFailure(AssertHandlerSlotType& slot, const char* expression, const char* function, const char* file,
                           int line, const char* format, ...) __attribute__((format(printf, 6, 7)));

// One log line: to the installed log handler (message only), otherwise
// "[level] [category] message\n" on standard output, at most 2,048 bytes.
void WriteLog(LogHandlerSlotType& slot, const char* category, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace tk::core

// Reports a failed precondition. `expression_text` is the condition as the
// guarded operation states it; the operation goes on when a handler returns.
#define TK_ASSERT_TEXT(condition, expression_text, function, file, message)                                        \
    ((condition) ? true                                                                                            \
                 : (::tk::core::ReportAssertionFailure(::tk::core::AssertHandlerSlot(), expression_text, function, \
                                                       file, __LINE__, "%s", message),                             \
                    false))
