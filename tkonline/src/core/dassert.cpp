#include "tkonline/core/dassert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>

namespace tk::core {

namespace {

// Every formatting step works in one caller-stack buffer of this size, so
// that assertion and log paths never allocate and threads share nothing.
constexpr int kLineBufferSize = 2048;

}  // namespace

const char* LogLevelName(uint8_t level)
{
    switch (level) {
        case 0:
            return "Debug";
        case 1:
            return "Info";
        case 2:
            return "Error";
        case 3:
            return "Assert";
        default:
            return "Unknown";
    }
}

AssertHandlerSlotType& AssertHandlerSlot()
{
    static AssertHandlerSlotType slot;
    return slot;
}

LogHandlerSlotType& LogHandlerSlot()
{
    static LogHandlerSlotType slot;
    return slot;
}

void SetAssertHandler(AssertHandler handler)
{
    AssertHandlerSlot().Handler.store(handler, std::memory_order_relaxed);
}

void SetLogHandler(LogHandler handler)
{
    LogHandlerSlot().Handler.store(handler, std::memory_order_relaxed);
}

static void WriteLogV(LogHandlerSlotType& slot, const char* category, LogLevel level, const char* format, va_list args)
{
    char buffer[kLineBufferSize];
    if (const LogHandler handler = slot.Handler.load(std::memory_order_relaxed)) {
        if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) {
            return;
        }
        handler(category, buffer);
        return;
    }

    const int prefix =
        std::snprintf(buffer, sizeof buffer, "[%s] [%s] ", LogLevelName(static_cast<uint8_t>(level)), category);
    if (prefix < 0) {
        return;
    }
    // A prefix that filled the buffer leaves no room for the message; the
    // cut below still ends the line properly.
    const int used = prefix < kLineBufferSize - 1 ? prefix : kLineBufferSize - 1;
    const int message = std::vsnprintf(buffer + used, static_cast<size_t>(kLineBufferSize - used), format, args);
    if (message < 0) {
        return;
    }
    // The total the text wanted; when it and the line feed and terminator do
    // not fit, the last two bytes become line feed and terminator.
    const long total = static_cast<long>(prefix) + message;
    if (total + 2 <= kLineBufferSize) {
        buffer[total] = '\n';
        buffer[total + 1] = '\0';
    } else {
        buffer[kLineBufferSize - 2] = '\n';
        buffer[kLineBufferSize - 1] = '\0';
    }
    std::fwrite(buffer, 1, std::strlen(buffer), stdout);
}

void WriteLog(LogHandlerSlotType& slot, const char* category, LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLogV(slot, category, level, format, args);
    va_end(args);
}

int ReportAssertionFailure(AssertHandlerSlotType& slot, const char* expression, const char* function, const char* file,
                           int line, const char* format, ...)
{
    char message[kLineBufferSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (written < 0) {
        return 0;
    }

    if (const AssertHandler handler = slot.Handler.load(std::memory_order_relaxed)) {
        return handler(expression, function, file, line, message);
    }

    WriteLog(LogHandlerSlot(), "Application/Assert", LogLevel::Assert,
             "Assertion '%s' failed in %s() function: %s. Location: %s:%d", expression, function, message, file, line);
    std::fflush(stdout);
    std::terminate();
}

}  // namespace tk::core
