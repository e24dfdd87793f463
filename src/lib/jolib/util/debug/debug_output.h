// Errors, warnings and informational lines of engine code: printf-style
// texts tagged with a channel name (such as "always_on"), counted per level
// and handed to the registered sinks. Identical repeats can be folded into
// one line that counts them. Any thread may send texts; sinks are called
// without any lock held and may be called from several threads at once.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int32_t DEBUG_LEVEL_ERROR = 1;
constexpr int32_t DEBUG_LEVEL_WARNING = 2;
constexpr int32_t DEBUG_LEVEL_INFO = 3;

// Receives texts whose level is at most its own level. Each receiving call
// gets the restricted flag, the channel, the format and its arguments (the
// sink may consume the va_list; it gets its own copy) and returns a value
// that is passed back to the sender.
class debug_sink {
public:
    explicit debug_sink(int32_t sink_level) : level(sink_level) {}
    virtual ~debug_sink() = default;

    virtual int on_info(uint8_t restricted, const char* channel, const char* format, va_list args) = 0;
    virtual int on_error(uint8_t restricted, const char* channel, const char* format, va_list args) = 0;
    virtual int on_warning(uint8_t restricted, const char* channel, const char* format, va_list args) = 0;
    // True when the sink does not want texts sent with the restricted flag.
    virtual bool declines_restricted() { return false; }

    int32_t level;
};

// Level 1: counted as an error and given to the sinks' error operation.
void debug_error(bool restricted, const char* channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Level 2: counted and sent as a warning, or as an error while warnings are
// promoted.
void debug_warning(bool restricted, const char* channel, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Level 3: counted as information and given to the sinks' info operation.
void debug_info(bool restricted, const char* channel, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Sends a text of the given level (its counter is not touched): folds it
// into the pending text when folding is on and it repeats that text, else
// delivers it to the sinks, last registered first. Returns the result of the
// last sink called, 0 when none was or the text was folded.
int debug_output_filtered(int32_t level, uint8_t restricted, const char* channel, const char* format, va_list args);

// Delivers "...Previous message duplicated %u additional times." for the
// pending text when it has repeats, then forgets the pending text. Runs at
// process exit (normal return and os_exit alike).
void debug_flush_repeats();

// Sink list. At most DEBUG_MAX_SINKS; false when full, when the sink is null
// or already registered. A sink must stay alive until it is removed, and is
// removed only while no other thread sends texts.
constexpr int DEBUG_MAX_SINKS = 16;
bool debug_add_sink(debug_sink* sink);
bool debug_remove_sink(debug_sink* sink);

// The program's own sink: writes errors and warnings to standard error, one
// line each. Called at start; registering it again does nothing.
void debug_register_stderr_sink();

// Repeat folding and warning promotion: both off at start; a positive value
// turns one on.
void debug_set_repeat_folding(int32_t value);
void debug_set_warning_promotion(int32_t value);

// Texts sent per level since start (folded repeats included).
uint32_t debug_error_count();
uint32_t debug_warning_count();
uint32_t debug_info_count();
