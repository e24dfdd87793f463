// Command-line options. Each switch is a global cmdline_option next to the
// code that reads it, linked at static initialisation into the pending ring;
// program entry parses the command line once against the pending options,
// which then move to the parsed ring. Readers test CMDLINE_PRESENT and read
// values with cmdline_option_value. Main thread only, before other threads
// exist.
#pragma once

#include <cstdint>

// Bits of cmdline_option::flags.
constexpr uint32_t CMDLINE_TAKES_VALUE = 0x002;
constexpr uint32_t CMDLINE_COLLECTOR = 0x004;  // collects loose arguments (empty name)
constexpr uint32_t CMDLINE_REQUIRED = 0x008;
constexpr uint32_t CMDLINE_REPEATED = 0x010;  // given more than once
constexpr uint32_t CMDLINE_SEEN = 0x020;
constexpr uint32_t CMDLINE_PRESENT = 0x040;  // present and valid: the bit readers test
constexpr uint32_t CMDLINE_KIND_MASK = 0xF00;
constexpr uint32_t CMDLINE_KIND_INTEGER = 0x100;
constexpr uint32_t CMDLINE_KIND_FLOAT = 0x200;
constexpr uint32_t CMDLINE_KIND_BOOL = 0x300;

constexpr uint32_t CMDLINE_MAX_TEXT = 1023;  // longer command lines are not split at all
constexpr uint32_t CMDLINE_MAX_ARGS = 50;
constexpr uint32_t CMDLINE_POOL_SIZE = 1024;  // the "command_line" pool: argument texts and values

// The launcher's password may also come from this environment variable,
// which is the only way to pass one holding '=', ',', spaces or quotes
// intact. When set and not empty it wins over the command line.
constexpr const char* CMDLINE_AUTH_PASSWORD_ENV = "SKYLINE_AUTH_PASSWORD";
constexpr const char* CMDLINE_AUTH_PASSWORD_NAME = "-AUTH_PASSWORD";

struct cmdline_option {
    // Runs cmdline_option_init.
    cmdline_option(const char* option_name, uint32_t option_flags, void* option_user_data = nullptr);
    // Forgets the values and unlinks the option from its ring.
    ~cmdline_option();
    cmdline_option(const cmdline_option&) = delete;
    cmdline_option& operator=(const cmdline_option&) = delete;

    cmdline_option* next = nullptr;  // ring links; null while in no ring
    cmdline_option* previous = nullptr;
    const char* name = "";  // "-fullscreen", "+connect_lobby"; "" collects loose arguments
    // Consecutive terminated strings ending with an empty one, in the
    // "command_line" pool; null when the option has no value.
    char* values = nullptr;
    uint32_t flags = 0;
    void* user_data = nullptr;
};

// Sets the option up (the constructor calls it): keeps the flags without
// 0x001, 0x010, 0x020, 0x040 and 0x080, adds CMDLINE_COLLECTOR for an empty
// name, and appends the option at the end of the pending ring (taking it out
// of the ring it was in first).
void cmdline_option_init(cmdline_option* option, const char* name, uint32_t flags, void* user_data);

// Splits `text` into arguments, matches them against the pending options,
// validates them when asked, then moves the pending options onto the parsed
// ring. `auth_password`, when not null and not empty, becomes the only value
// of a pending "-AUTH_PASSWORD" option (it is never split). True when every
// step succeeded; writes no message. Copies of the arguments are wiped
// before it returns.
bool cmdline_parse(const char* text, bool validate, bool skip_first, const char* auth_password = nullptr);

// Program entry on Linux: joins argv with spaces (quoting arguments that hold
// a space or tab), takes the password from CMDLINE_AUTH_PASSWORD_ENV (the
// variable is removed from the environment), and runs cmdline_parse with
// validation, skipping the program path. Every copy made on the way is wiped,
// and the password's bytes in argv are overwritten with zeros so that other
// users no longer see them in the process list.
bool cmdline_parse_process(int argc, char** argv);

// The n-th value (from 0), null when the option has fewer values.
const char* cmdline_option_value(const cmdline_option* option, uint32_t n);

// Overwrites the option's values with zeros and forgets them; for secrets,
// once they have been handed on. Its flags stay as they are.
void cmdline_option_wipe(cmdline_option* option);

// The clean-up that the exit hook runs (and that may be run earlier once
// nothing needs a value any more): every option forgets its values and gets
// CMDLINE_SEEN, the arguments are forgotten, and the "command_line" pool is
// wiped and released.
void cmdline_cleanup();
