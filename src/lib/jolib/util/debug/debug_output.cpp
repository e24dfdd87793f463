#include "lib/jolib/util/debug/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lib/jolib/util/strings/string_util.h"
#include "platform/os/os.h"

namespace {

constexpr size_t kChannelSize = 256;  // compared on the first 255 characters
constexpr size_t kTextSize = 1024;    // texts of 1,024 characters or more are never folded
constexpr const char* kDuplicateFormat = "...Previous message duplicated %u additional times.";

// The last text sent while folding is on. Read and changed only under
// debug_lock(). A text too long for `text` leaves nothing pending, so it can
// never be taken for a repeat of another long text.
struct pending_text {
    bool active;
    uint8_t restricted;
    int32_t level;  // also selects the receiving operation
    char channel[kChannelSize];
    char text[kTextSize];
    uint32_t repeats;
};
pending_text g_pending;

std::atomic<int32_t> g_folding{0};
std::atomic<int32_t> g_promotion{0};
std::atomic<uint32_t> g_error_count{0};
std::atomic<uint32_t> g_warning_count{0};
std::atomic<uint32_t> g_info_count{0};

// Registered sinks, delivered last first. Changed under debug_lock(); read
// without it, so each entry and the count are atomic.
std::atomic<debug_sink*> g_sinks[DEBUG_MAX_SINKS];
std::atomic<int> g_sink_count{0};

// Never destroyed: texts may still be sent and flushed while the process
// exits, after static destructors have begun.
os_critical_section& debug_lock()
{
    alignas(os_critical_section) static unsigned char storage[sizeof(os_critical_section)];
    static os_critical_section* const lock = new (storage) os_critical_section;
    return *lock;
}

// The pending repeats are reported at exit, whichever way the process ends.
const bool g_exit_action_registered = [] {
    debug_lock();
    os_register_exit_hook([](uint32_t) { debug_flush_repeats(); });
    std::atexit(debug_flush_repeats);
    return true;
}();

int call_sink(debug_sink* sink, int32_t level, uint8_t restricted, const char* channel, const char* format,
              va_list args)
{
    switch (level) {
        case DEBUG_LEVEL_ERROR:
            return sink->on_error(restricted, channel, format, args);
        case DEBUG_LEVEL_WARNING:
            return sink->on_warning(restricted, channel, format, args);
        default:
            return sink->on_info(restricted, channel, format, args);
    }
}

int deliver(int32_t level, uint8_t restricted, const char* channel, const char* format, va_list args)
{
    int result = 0;
    for (int i = g_sink_count.load(std::memory_order_acquire) - 1; i >= 0; --i) {
        debug_sink* const sink = g_sinks[i].load(std::memory_order_acquire);
        if (!sink) {
            break;
        }
        if ((restricted && sink->declines_restricted()) || sink->level < level) {
            continue;
        }
        // Each sink consumes its own copy: a va_list cannot be read twice.
        va_list copy;
        va_copy(copy, args);
        result = call_sink(sink, level, restricted, channel, format, copy);
        va_end(copy);
    }
    return result;
}

int deliver_line(int32_t level, uint8_t restricted, const char* channel, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int deliver_line(int32_t level, uint8_t restricted, const char* channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = deliver(level, restricted, channel, format, args);
    va_end(args);
    return result;
}

// The duplicate line of a pending text, copied out under the lock and
// delivered after it is left.
struct repeat_line {
    bool due = false;
    uint8_t restricted = 0;
    int32_t level = 0;
    uint32_t repeats = 0;
    char channel[kChannelSize];
};

// Under the lock: takes the pending text's repeats, if any, into line.
void take_repeats(repeat_line& line)
{
    if (!g_pending.active || g_pending.repeats == 0) {
        return;
    }
    line.due = true;
    line.restricted = g_pending.restricted;
    line.level = g_pending.level;
    line.repeats = g_pending.repeats;
    std::memcpy(line.channel, g_pending.channel, kChannelSize);
    g_pending.repeats = 0;
}

void deliver_repeats(const repeat_line& line)
{
    if (line.due) {
        deliver_line(line.level, line.restricted, line.channel, kDuplicateFormat, line.repeats);
    }
}

void send(std::atomic<uint32_t>& counter, int32_t level, bool restricted, const char* channel, const char* format,
          va_list args)
{
    counter.fetch_add(1, std::memory_order_relaxed);
    debug_output_filtered(level, restricted ? 1 : 0, channel, format, args);
}

// Writes errors and warnings to standard error as "[channel] error: text".
class stderr_sink final : public debug_sink {
public:
    stderr_sink() : debug_sink(DEBUG_LEVEL_WARNING) {}

    int on_info(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return write("info", channel, format, args);
    }
    int on_error(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return write("error", channel, format, args);
    }
    int on_warning(uint8_t, const char* channel, const char* format, va_list args) override
    {
        return write("warning", channel, format, args);
    }

private:
    static int write(const char* kind, const char* channel, const char* format, va_list args)
    {
        // One write per line where the text fits, so lines of different
        // threads do not interleave; a longer text is written in pieces.
        char text[kTextSize];
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        if (n < 0) {
            return 0;
        }
        const char* const name = channel ? channel : "";
        if (size_t(n) < sizeof text) {
            const char* const end = (n > 0 && text[n - 1] == '\n') ? "" : "\n";
            std::fprintf(stderr, "[%s] %s: %s%s", name, kind, text, end);
        } else {
            std::fprintf(stderr, "[%s] %s: ", name, kind);
            std::vfprintf(stderr, format, args);
            std::fputc('\n', stderr);
        }
        return 0;
    }
};

}  // namespace

int debug_output_filtered(int32_t level, uint8_t restricted, const char* channel, const char* format, va_list args)
{
    if (!channel) {
        channel = "";
    }
    if (g_folding.load(std::memory_order_relaxed) > 0) {
        char text[kTextSize];
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(text, sizeof text, format, copy);
        va_end(copy);
        const bool comparable = n >= 0 && size_t(n) < sizeof text;

        repeat_line line;
        os_critical_section& lock = debug_lock();
        lock.enter();
        if (comparable && g_pending.active && g_pending.level == level &&
            std::strncmp(g_pending.channel, channel, kChannelSize - 1) == 0 && std::strcmp(g_pending.text, text) == 0) {
            ++g_pending.repeats;
            lock.leave();
            return 0;
        }
        take_repeats(line);
        g_pending.active = comparable;
        if (comparable) {
            g_pending.restricted = restricted;
            g_pending.level = level;
            safe_strncpy(g_pending.channel, channel, kChannelSize);
            std::memcpy(g_pending.text, text, size_t(n) + 1);
        }
        lock.leave();
        deliver_repeats(line);
    }
    return deliver(level, restricted, channel, format, args);
}

void debug_error(bool restricted, const char* channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    send(g_error_count, DEBUG_LEVEL_ERROR, restricted, channel, format, args);
    va_end(args);
}

void debug_warning(bool restricted, const char* channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_promotion.load(std::memory_order_relaxed) > 0) {
        send(g_error_count, DEBUG_LEVEL_ERROR, restricted, channel, format, args);
    } else {
        send(g_warning_count, DEBUG_LEVEL_WARNING, restricted, channel, format, args);
    }
    va_end(args);
}

void debug_info(bool restricted, const char* channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    send(g_info_count, DEBUG_LEVEL_INFO, restricted, channel, format, args);
    va_end(args);
}

void debug_flush_repeats()
{
    repeat_line line;
    os_critical_section& lock = debug_lock();
    lock.enter();
    take_repeats(line);
    g_pending.active = false;
    lock.leave();
    deliver_repeats(line);
}

bool debug_add_sink(debug_sink* sink)
{
    if (!sink) {
        return false;
    }
    os_critical_section& lock = debug_lock();
    lock.enter();
    const int count = g_sink_count.load(std::memory_order_relaxed);
    bool added = count < DEBUG_MAX_SINKS;
    for (int i = 0; added && i < count; ++i) {
        added = g_sinks[i].load(std::memory_order_relaxed) != sink;
    }
    if (added) {
        g_sinks[count].store(sink, std::memory_order_release);
        g_sink_count.store(count + 1, std::memory_order_release);
    }
    lock.leave();
    return added;
}

bool debug_remove_sink(debug_sink* sink)
{
    os_critical_section& lock = debug_lock();
    lock.enter();
    const int count = g_sink_count.load(std::memory_order_relaxed);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        if (g_sinks[i].load(std::memory_order_relaxed) == sink) {
            found = i;
        }
    }
    if (found >= 0) {
        for (int i = found; i + 1 < count; ++i) {
            g_sinks[i].store(g_sinks[i + 1].load(std::memory_order_relaxed), std::memory_order_release);
        }
        g_sinks[count - 1].store(nullptr, std::memory_order_release);
        g_sink_count.store(count - 1, std::memory_order_release);
    }
    lock.leave();
    return found >= 0;
}

void debug_register_stderr_sink()
{
    // Never destroyed, like the lock: the exit flush may still write to it.
    alignas(stderr_sink) static unsigned char storage[sizeof(stderr_sink)];
    static stderr_sink* const sink = new (storage) stderr_sink;
    debug_add_sink(sink);
}

void debug_set_repeat_folding(int32_t value)
{
    g_folding.store(value, std::memory_order_relaxed);
}

void debug_set_warning_promotion(int32_t value)
{
    g_promotion.store(value, std::memory_order_relaxed);
}

uint32_t debug_error_count()
{
    return g_error_count.load(std::memory_order_relaxed);
}

uint32_t debug_warning_count()
{
    return g_warning_count.load(std::memory_order_relaxed);
}

uint32_t debug_info_count()
{
    return g_info_count.load(std::memory_order_relaxed);
}
