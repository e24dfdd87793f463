// The console: a small command interpreter. Commands are registered by name
// with a help text and a callback; a line is tokenised, its first word looks
// the command up, and the callback reads its own arguments with
// console_next_arg. A line can also ask for a command's help ("help name",
// "man name", "name ?") or its state ("? name"). Messages go to the console
// output line. Main thread only: the interpreter state is process-wide, so a
// callback must not execute another line.
#pragma once

#include <cstdint>

// Type bits of an argument; console_next_arg accepts a set of them.
constexpr uint32_t CONSOLE_ARG_NONE = 0x001;  // the line has ended
constexpr uint32_t CONSOLE_ARG_TEXT = 0x002;
constexpr uint32_t CONSOLE_ARG_INT = 0x008;
constexpr uint32_t CONSOLE_ARG_FLOAT = 0x010;
constexpr uint32_t CONSOLE_ARG_HEX = 0x020;
constexpr uint32_t CONSOLE_ARG_TRUE = 0x040;
constexpr uint32_t CONSOLE_ARG_FALSE = 0x080;
constexpr uint32_t CONSOLE_ARG_PLUS = 0x100;
constexpr uint32_t CONSOLE_ARG_MINUS = 0x200;
constexpr uint32_t CONSOLE_ARG_COMMA = 0x400;
constexpr uint32_t CONSOLE_ARG_ANY = 0x7FB;

constexpr uint32_t CONSOLE_MAX_COMMANDS = 4096;
constexpr uint32_t CONSOLE_LINE_SIZE = 256;     // 255 characters and the terminator
constexpr uint32_t CONSOLE_OUTPUT_SIZE = 1024;  // the output line: 1,023 characters

enum console_mode : int32_t {
    CONSOLE_MODE_RUN = 0,
    CONSOLE_MODE_HELP = 1,
    CONSOLE_MODE_STATUS = 2,
};

struct console_command;

// How the callback is called, by the record's type: 0, 1 and 2 with no
// arguments; 4 with the command record; 3 and 5 with a pointer to the
// interpreter's scratch value (zeroed before each call).
using console_fn_plain = void (*)();
using console_fn_record = void (*)(console_command* command);
using console_fn_scratch = void (*)(uint64_t* scratch);

struct console_command {
    const char* name = nullptr;  // matched without regard to case
    const char* help = nullptr;  // one line for help output
    union {
        console_fn_plain plain;
        console_fn_record record;
        console_fn_scratch scratch;
    } callback{nullptr};
    int32_t type = 0;
    uint8_t enabled = 0;  // a disabled command is skipped
    // Allow-list flag: only commands that set it may run from a co-op
    // partner's remote line (console_execute_remote). Off unless the
    // registering code turns it on.
    uint8_t remote_allowed = 0;
};

// Registers the command when the table holds fewer than 4,096 commands and
// none of that name (case-insensitive); the table stays sorted by name. The
// name, help and type are stored and the command is enabled either way; the
// callback is stored only when the registration succeeded (and the callback's
// form fits the type). Returns the record.
console_command* console_command_register(console_command* record, const char* name, const char* help, int32_t type,
                                          console_fn_plain callback);
console_command* console_command_register(console_command* record, const char* name, const char* help, int32_t type,
                                          console_fn_record callback);
console_command* console_command_register(console_command* record, const char* name, const char* help, int32_t type,
                                          console_fn_scratch callback);

// The registered command of that name (case-insensitive), or null.
console_command* console_command_find(const char* name);

// Formats the line (printf rules, cut to 255 characters) and executes it.
// 0 when the line was handled or there was nothing to do, -1 on an error
// (unknown command, bad keyword, an argument a callback could not read).
// Text from outside the program must be passed as the argument of a "%s"
// format, never as the format.
int console_execute(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The entry point for a co-op peer's console line. It runs only when
// `from_session_partner` is set (the sender is the session's own partner)
// and the command carries remote_allowed; otherwise the line is answered as
// an unknown command and nothing runs. Same results as console_execute.
int console_execute_remote(const char* line, bool from_session_partner);

// Reads the next token as the current argument. True when its type bits
// meet `accepted`. Otherwise false; when the argument is not optional an
// "invalid type" error is printed (not when the line simply ended and
// `accepted` lacks CONSOLE_ARG_NONE) and the command is abandoned: every
// later read fails and the line's result is -1. A callback returns as soon
// as a required read fails. A lone newline is never accepted.
bool console_next_arg(uint32_t accepted, bool optional);

// The standard body of a flag command: sets, clears or toggles `current`
// in run mode, prints the usage in help mode and the state in status mode.
// Returns the new value.
bool console_bool_arg(const char* name, const char* description, bool current);

// The current argument, for callbacks.
const char* console_arg_text();  // as typed (quotes removed from quoted text)
uint32_t console_arg_type();
int32_t console_arg_int();
float console_arg_float();
console_mode console_get_mode();

// Replaces the console output line with the message (at most 1,023
// characters kept).
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last message printed.
const char* console_output();

// What main initialisation passes: the drawing callbacks and the one that
// answers the screen's current size in pixels (the console asks it rather
// than keeping a size that a display change would leave behind). The
// console keeps a copy and draws nothing with it.
// Colours are bytes red, green, blue, alpha; the text callback answers the
// text's size in pixels.
struct console_draw_record {
    void (*draw_rect)(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t color[4]) = nullptr;
    void (*draw_text)(const char* text, int32_t x, int32_t y, int32_t font, int32_t* width, int32_t* height,
                      const uint8_t color[4]) = nullptr;
    void (*screen_size)(int32_t* width, int32_t* height) = nullptr;
};

// Resets the interpreter (and keeps a copy of `draw` when given).
void console_init(const console_draw_record* draw);
const console_draw_record* console_get_draw_record();  // null until given
// Called at shutdown; changes nothing the console uses.
void console_shutdown();
