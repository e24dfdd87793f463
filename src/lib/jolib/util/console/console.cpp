#include "lib/jolib/util/console/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

enum char_class : uint8_t { CLASS_SINGLE, CLASS_WORD, CLASS_NUMBER, CLASS_QUOTE, CLASS_END };

constexpr struct class_table {
    char_class of[256] = {};
    constexpr class_table()
    {
        for (int c = 0; c < 256; ++c) {
            of[c] = CLASS_SINGLE;
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            of[c] = CLASS_WORD;
            of[c - 'A' + 'a'] = CLASS_WORD;
        }
        for (const char c : {'_', '#', '$', '?', '!', ':', '*', '\\'}) {
            of[static_cast<unsigned char>(c)] = CLASS_WORD;
        }
        for (int c = '0'; c <= '9'; ++c) {
            of[c] = CLASS_NUMBER;
        }
        for (const char c : {'.', '-', '+'}) {
            of[static_cast<unsigned char>(c)] = CLASS_NUMBER;
        }
        of[static_cast<unsigned char>('"')] = CLASS_QUOTE;
        of[0] = CLASS_END;
    }
} CLASSES;

char_class class_of(char c)
{
    return CLASSES.of[static_cast<unsigned char>(c)];
}

char console_lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int compare_nocase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const unsigned char la = static_cast<unsigned char>(console_lower_ascii(*a));
        const unsigned char lb = static_cast<unsigned char>(console_lower_ascii(*b));
        if (la != lb || la == 0) {
            return la < lb ? -1 : (la > lb ? 1 : 0);
        }
    }
}

enum token_kind { TOKEN_END, TOKEN_RUN, TOKEN_QUOTED, TOKEN_SINGLE };

struct interpreter {
    char line[CONSOLE_LINE_SIZE];
    uint32_t pos;                   // read position in line
    char token[CONSOLE_LINE_SIZE];  // as typed
    char lower[CONSOLE_LINE_SIZE];  // ASCII lower case (quoted tokens keep their case)
    char arg_text[CONSOLE_LINE_SIZE];
    char previous_text[CONSOLE_LINE_SIZE];
    uint32_t arg_type;
    int32_t arg_int;
    float arg_float;
    console_mode mode;
    bool trace;
    // Set when a callback's required argument could not be read: every later
    // read fails and the line's result is -1. This stands in for jumping out
    // of the callback, which C++ frames cannot survive.
    bool abandoned;
    uint64_t scratch;
    char output[CONSOLE_OUTPUT_SIZE];
    console_draw_record draw;
    bool has_draw;
};

constinit interpreter g_console{};

struct command_table {
    console_command* commands[CONSOLE_MAX_COMMANDS];
    uint32_t count;
};

// Constant-initialised, so commands may register during static
// initialisation of any file.
constinit command_table g_commands{};

void trace(const char* format, const char* text)
{
    if (g_console.trace) {
        console_print(format, text);
    }
}

token_kind read_token()
{
    interpreter& in = g_console;
    while (in.line[in.pos] == ' ' || in.line[in.pos] == '\t') {
        ++in.pos;
    }
    uint32_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < CONSOLE_LINE_SIZE) {
            in.token[n++] = c;
        }
    };
    token_kind kind;
    const char first = in.line[in.pos];
    switch (class_of(first)) {
        case CLASS_END:
            kind = TOKEN_END;
            break;
        case CLASS_WORD:
        case CLASS_NUMBER:
            kind = TOKEN_RUN;
            while (class_of(in.line[in.pos]) == CLASS_WORD || class_of(in.line[in.pos]) == CLASS_NUMBER) {
                put(in.line[in.pos++]);
            }
            break;
        case CLASS_QUOTE:
            kind = TOKEN_QUOTED;
            put(in.line[in.pos++]);
            while (in.line[in.pos] != '\0' && in.line[in.pos] != '"') {
                put(in.line[in.pos++]);
            }
            if (in.line[in.pos] == '"') {
                ++in.pos;
            }
            // The closing quote is always there, even when the line ended first.
            if (n + 1 >= CONSOLE_LINE_SIZE) {
                --n;
            }
            put('"');
            break;
        default:
            kind = TOKEN_SINGLE;
            put(in.line[in.pos++]);
            break;
    }
    in.token[n] = '\0';
    for (uint32_t i = 0; i <= n; ++i) {
        in.lower[i] = kind == TOKEN_QUOTED ? in.token[i] : console_lower_ascii(in.token[i]);
    }
    return kind;
}

// Number-class text that converts completely (so "-", "+" and "1.2.3" are
// not numbers).
void classify_number(const char* text)
{
    interpreter& in = g_console;
    bool all_number = text[0] != '\0';
    bool has_point = false;
    for (const char* c = text; *c != '\0'; ++c) {
        all_number = all_number && class_of(*c) == CLASS_NUMBER;
        has_point = has_point || *c == '.';
    }
    char* end = nullptr;
    if (all_number) {
        const double value = std::strtod(text, &end);
        if (*end == '\0') {
            in.arg_type |= CONSOLE_ARG_FLOAT;
            in.arg_float = static_cast<float>(value);
        }
    }
    if (all_number && !has_point) {
        const long long value = std::strtoll(text, &end, 10);
        if (*end == '\0' && value >= INT32_MIN && value <= INT32_MAX) {
            in.arg_type |= CONSOLE_ARG_INT;
            in.arg_int = static_cast<int32_t>(value);
        }
    }
    if (text[0] == '0' && text[1] == 'x' && std::strchr("0123456789abcdef", text[2]) != nullptr && text[2] != '\0') {
        const unsigned long long value = std::strtoull(text + 2, &end, 16);
        if (*end == '\0' && value <= UINT32_MAX) {
            in.arg_type |= CONSOLE_ARG_HEX | CONSOLE_ARG_INT;
            in.arg_int = static_cast<int32_t>(static_cast<uint32_t>(value));
            in.arg_float = static_cast<float>(value);
        }
    }
}

// Reads a token into the current argument and sets its type bits.
void read_argument()
{
    interpreter& in = g_console;
    std::memcpy(in.previous_text, in.arg_text, sizeof(in.arg_text));
    const token_kind kind = read_token();
    in.arg_type = 0;
    in.arg_int = 0;
    in.arg_float = 0.0f;
    if (kind == TOKEN_END) {
        in.arg_text[0] = '\0';
        in.arg_type = CONSOLE_ARG_NONE;
        return;
    }
    if (kind == TOKEN_QUOTED) {
        const size_t length = std::strlen(in.token);
        std::memcpy(in.arg_text, in.token + 1, length - 2);
        in.arg_text[length - 2] = '\0';
        in.arg_type = CONSOLE_ARG_TEXT;
        return;
    }
    std::memcpy(in.arg_text, in.token, sizeof(in.token));
    in.arg_type = CONSOLE_ARG_TEXT;
    classify_number(in.lower);
    const char* const w = in.lower;
    if (std::strcmp(w, "on") == 0 || std::strcmp(w, "true") == 0) {
        in.arg_type |= CONSOLE_ARG_TRUE;
    } else if (std::strcmp(w, "off") == 0 || std::strcmp(w, "false") == 0) {
        in.arg_type |= CONSOLE_ARG_FALSE;
    } else if (std::strcmp(w, "+") == 0) {
        in.arg_type |= CONSOLE_ARG_PLUS;
    } else if (std::strcmp(w, "-") == 0) {
        in.arg_type |= CONSOLE_ARG_MINUS;
    } else if (std::strcmp(w, ",") == 0) {
        in.arg_type |= CONSOLE_ARG_COMMA;
    }
    if (in.arg_type & CONSOLE_ARG_INT) {
        in.arg_type |= in.arg_int != 0 ? CONSOLE_ARG_TRUE : CONSOLE_ARG_FALSE;
    }
    if (in.trace) {
        console_print("next arg is '%s', was originally '%s'\n", in.lower, in.arg_text);
        if (in.arg_type & CONSOLE_ARG_HEX) {
            console_print("Found hex number! %x\n", static_cast<uint32_t>(in.arg_int));
        } else if (in.arg_type & CONSOLE_ARG_INT) {
            console_print("Found int32 number! %d\n", in.arg_int);
        } else if (in.arg_type & CONSOLE_ARG_FLOAT) {
            console_print("Found float number! %f\n", static_cast<double>(in.arg_float));
        }
    }
}

bool is_newline_token()
{
    return std::strcmp(g_console.token, "\n") == 0;
}

const char* rest_of_line()
{
    const char* rest = g_console.line + g_console.pos;
    while (*rest == ' ' || *rest == '\t') {
        ++rest;
    }
    return rest;
}

bool callback_fits(int32_t type, int form)
{
    switch (type) {
        case 0:
        case 1:
        case 2:
            return form == 0;
        case 4:
            return form == 1;
        case 3:
        case 5:
            return form == 2;
        default:
            return false;
    }
}

// Stores what every registration stores; true when the record may go into
// the table.
bool prepare_registration(console_command* record, const char* name, const char* help, int32_t type, int form)
{
    if (record == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < g_commands.count; ++i) {
        if (g_commands.commands[i] == record) {
            return false;  // already registered: left as it is
        }
    }
    record->name = name;
    record->help = help;
    record->type = type;
    record->enabled = 1;
    return name != nullptr && g_commands.count < CONSOLE_MAX_COMMANDS && console_command_find(name) == nullptr &&
           callback_fits(type, form);
}

void insert_sorted(console_command* record)
{
    uint32_t at = 0;
    while (at < g_commands.count && compare_nocase(g_commands.commands[at]->name, record->name) <= 0) {
        ++at;
    }
    std::memmove(&g_commands.commands[at + 1], &g_commands.commands[at],
                 (g_commands.count - at) * sizeof(g_commands.commands[0]));
    g_commands.commands[at] = record;
    ++g_commands.count;
}

int execute_line(bool remote, bool from_session_partner)
{
    interpreter& in = g_console;
    in.pos = 0;
    in.mode = CONSOLE_MODE_RUN;
    in.trace = false;
    in.abandoned = false;
    in.arg_text[0] = '\0';

    read_argument();
    if (std::strcmp(in.lower, "debug") == 0 && in.arg_type != CONSOLE_ARG_NONE) {
        in.trace = true;
        read_argument();
    }
    console_mode mode = CONSOLE_MODE_RUN;
    if (std::strcmp(in.lower, "?") == 0) {
        read_argument();
        if (in.arg_type == CONSOLE_ARG_NONE) {
            return 0;
        }
        mode = CONSOLE_MODE_STATUS;
    } else if (std::strcmp(in.lower, "help") == 0 || std::strcmp(in.lower, "man") == 0) {
        read_argument();
        if (in.arg_type == CONSOLE_ARG_NONE) {
            return 0;
        }
        mode = CONSOLE_MODE_HELP;
    }
    if (std::strchr(in.line + in.pos, '?') != nullptr) {
        mode = CONSOLE_MODE_HELP;
    }
    if ((in.arg_type & CONSOLE_ARG_TEXT) == 0) {
        console_print("Invalid keyword '%s'\n", in.arg_text);
        return -1;
    }
    trace("Searching for command '%s'\n", in.arg_text);
    console_command* const command = console_command_find(in.arg_text);
    // A remote line sees only the allow-listed commands, and only when it
    // comes from the session's partner; to the sender everything else looks
    // unregistered.
    if (command == nullptr || (remote && (!from_session_partner || command->remote_allowed == 0))) {
        console_print("Unknown command '%s'\n", in.arg_text);
        return -1;
    }
    if (command->enabled == 0) {
        console_print("Skipping disabled command '%s'\n", command->name);
        return 0;
    }
    in.mode = mode;
    trace(mode == CONSOLE_MODE_RUN    ? "Calling function '%s'\n"
          : mode == CONSOLE_MODE_HELP ? "Doing help for '%s'\n"
                                      : "Checking status for '%s'\n",
          command->name);
    in.scratch = 0;
    switch (command->type) {
        case 0:
        case 1:
        case 2:
            command->callback.plain();
            break;
        case 4:
            command->callback.record(command);
            break;
        default:
            command->callback.scratch(&in.scratch);
            break;
    }
    if (in.abandoned) {
        return -1;
    }
    if (in.mode != CONSOLE_MODE_RUN) {
        return 0;
    }
    read_argument();
    if (in.arg_type != CONSOLE_ARG_NONE && !is_newline_token()) {
        console_print("Ignoring the unused command line tail '%s %s'\n", in.arg_text, rest_of_line());
    }
    return 0;
}

}  // namespace

console_command* console_command_register(console_command* record, const char* name, const char* help, int32_t type,
                                          console_fn_plain callback)
{
    if (prepare_registration(record, name, help, type, 0)) {
        record->callback.plain = callback;
        insert_sorted(record);
    }
    return record;
}

console_command* console_command_register(console_command* record, const char* name, const char* help, int32_t type,
                                          console_fn_record callback)
{
    if (prepare_registration(record, name, help, type, 1)) {
        record->callback.record = callback;
        insert_sorted(record);
    }
    return record;
}

console_command* console_command_register(console_command* record, const char* name, const char* help, int32_t type,
                                          console_fn_scratch callback)
{
    if (prepare_registration(record, name, help, type, 2)) {
        record->callback.scratch = callback;
        insert_sorted(record);
    }
    return record;
}

console_command* console_command_find(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g_commands.count; ++i) {
        if (compare_nocase(g_commands.commands[i]->name, name) == 0) {
            return g_commands.commands[i];
        }
    }
    return nullptr;
}

int console_execute(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_console.line[0] = '\0';
    const int written = format != nullptr ? std::vsnprintf(g_console.line, sizeof(g_console.line), format, args) : 0;
    va_end(args);
    if (written < 0) {
        g_console.line[0] = '\0';
    }
    return execute_line(false, false);
}

int console_execute_remote(const char* line, bool from_session_partner)
{
    std::snprintf(g_console.line, sizeof(g_console.line), "%s", line != nullptr ? line : "");
    return execute_line(true, from_session_partner);
}

bool console_next_arg(uint32_t accepted, bool optional)
{
    interpreter& in = g_console;
    if (in.abandoned) {
        return false;
    }
    read_argument();
    const bool newline = is_newline_token();
    if (!newline && (in.arg_type & accepted) != 0) {
        return true;
    }
    if (optional) {
        return false;
    }
    if (!newline && in.arg_type != CONSOLE_ARG_NONE) {
        console_print("Error: '%s' invalid type\n", in.arg_text);
    }
    in.abandoned = true;
    return false;
}

bool console_bool_arg(const char* name, const char* description, bool current)
{
    interpreter& in = g_console;
    switch (in.mode) {
        case CONSOLE_MODE_HELP:
            console_print("Usage: %s [bool]\nSets/toggles %s.\n", name, description);
            return current;
        case CONSOLE_MODE_STATUS:
            console_print("%s is %s\n", name, current ? "TRUE" : "FALSE");
            return current;
        case CONSOLE_MODE_RUN:
        default:
            break;
    }
    if (!console_next_arg(CONSOLE_ARG_NONE | CONSOLE_ARG_TRUE | CONSOLE_ARG_FALSE, true)) {
        if (!in.abandoned) {
            console_print("Usage: %s [bool]\nSets/toggles %s.\n", name, description);
        }
        return current;
    }
    if (in.arg_type & CONSOLE_ARG_TRUE) {
        return true;
    }
    if (in.arg_type & CONSOLE_ARG_FALSE) {
        return false;
    }
    const bool toggled = !current;
    console_print("%s is %s\n", name, toggled ? "TRUE" : "FALSE");
    return toggled;
}

const char* console_arg_text()
{
    return g_console.arg_text;
}

uint32_t console_arg_type()
{
    return g_console.arg_type;
}

int32_t console_arg_int()
{
    return g_console.arg_int;
}

float console_arg_float()
{
    return g_console.arg_float;
}

console_mode console_get_mode()
{
    return g_console.mode;
}

void console_print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_console.output[0] = '\0';
    const int written =
        format != nullptr ? std::vsnprintf(g_console.output, sizeof(g_console.output), format, args) : 0;
    va_end(args);
    if (written < 0) {
        g_console.output[0] = '\0';
    }
}

const char* console_output()
{
    return g_console.output;
}

void console_init(const console_draw_record* draw)
{
    interpreter& in = g_console;
    const console_draw_record kept = in.draw;
    const bool had_draw = in.has_draw;
    in = interpreter{};
    in.draw = draw != nullptr ? *draw : kept;
    in.has_draw = draw != nullptr || had_draw;
}

const console_draw_record* console_get_draw_record()
{
    return g_console.has_draw ? &g_console.draw : nullptr;
}

void console_shutdown() {}
