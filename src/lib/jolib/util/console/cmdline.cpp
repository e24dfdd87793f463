#include "lib/jolib/util/console/cmdline.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "lib/jolib/util/memory/mempool.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t FLAGS_CLEARED_AT_INIT = 0x001 | CMDLINE_REPEATED | CMDLINE_SEEN | CMDLINE_PRESENT | 0x080;

struct cmdline_argument {
    char* text;
    bool used;
};

struct cmdline_state {
    cmdline_option* pending = nullptr;  // first option of each ring, null when empty
    cmdline_option* parsed = nullptr;
    cmdline_argument args[CMDLINE_MAX_ARGS] = {};
    uint32_t arg_count = 0;
    bool exit_hook_registered = false;
};

// Constant-initialised, so options built during static initialisation of
// other files may link into it whatever the order.
constinit cmdline_state g_cmdline;

fixed_mempool<CMDLINE_POOL_SIZE>& command_line_pool()
{
    static fixed_mempool<CMDLINE_POOL_SIZE> pool("command_line", 1, 0);
    return pool;
}

// Zeroes memory that held secrets in a way the compiler may not drop as a
// dead store.
void wipe(void* memory, size_t size)
{
    volatile unsigned char* p = static_cast<volatile unsigned char*>(memory);
    for (size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

char lower_ascii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_nocase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower_ascii(*a) != lower_ascii(*b)) {
            return false;
        }
    }
    return *a == *b;
}

void ring_unlink(cmdline_option* option)
{
    if (option->next == nullptr) {
        return;
    }
    for (cmdline_option** head : {&g_cmdline.pending, &g_cmdline.parsed}) {
        if (*head == option) {
            *head = option->next != option ? option->next : nullptr;
        }
    }
    option->previous->next = option->next;
    option->next->previous = option->previous;
    option->next = nullptr;
    option->previous = nullptr;
}

// Appends a lone option, or a whole ring starting at `first`, at the end of
// the ring whose first member is *head.
void ring_append(cmdline_option** head, cmdline_option* first)
{
    if (*head == nullptr) {
        *head = first;
        return;
    }
    cmdline_option* const last = first->previous;
    cmdline_option* const tail = (*head)->previous;
    tail->next = first;
    first->previous = tail;
    last->next = *head;
    (*head)->previous = last;
}

template <class fn>
void for_each_option(cmdline_option* head, fn&& visit)
{
    if (head == nullptr) {
        return;
    }
    cmdline_option* o = head;
    do {
        cmdline_option* const next = o->next;
        visit(o);
        o = next;
    } while (o != head);
}

// Copies text into the pool; null when it does not fit (it is dropped).
char* pool_copy(const char* text, size_t length, uint64_t keep_free)
{
    mempool& pool = command_line_pool();
    if (pool.free_bytes() < length + 1 + keep_free) {
        return nullptr;
    }
    char* const copy = static_cast<char*>(pool.alloc(length + 1, 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

// Value lists are built one option at a time, so the strings of a list lie
// back to back in the pool. Each value keeps one byte free for the list's
// closing empty string.
void append_value(cmdline_option* option, const char* text)
{
    char* const copy = pool_copy(text, std::strlen(text), 1);
    if (copy == nullptr) {
        return;
    }
    if (option->values == nullptr) {
        option->values = copy;
    } else {
        option->flags |= CMDLINE_REPEATED;
    }
}

void end_value_list(const cmdline_option* option)
{
    if (option->values != nullptr) {
        pool_copy("", 0, 0);
    }
}

// Size of a value list in bytes, its closing empty string included.
size_t value_list_size(const char* values)
{
    size_t size = 0;
    while (values[size] != '\0') {
        size += std::strlen(values + size) + 1;
    }
    return size + 1;
}

void add_argument(const char* text, size_t length, bool* skip_next)
{
    if (*skip_next) {
        *skip_next = false;
        return;
    }
    if (g_cmdline.arg_count >= CMDLINE_MAX_ARGS) {
        return;
    }
    char* const copy = pool_copy(text, length, 0);
    if (copy != nullptr) {
        g_cmdline.args[g_cmdline.arg_count++] = {copy, false};
    }
}

uint32_t count_quotes(const char* text)
{
    uint32_t n = 0;
    for (; *text != '\0'; ++text) {
        n += *text == '"' ? 1 : 0;
    }
    return n;
}

bool split(const char* text, bool skip_first)
{
    if (std::strlen(text) > CMDLINE_MAX_TEXT) {
        return false;
    }
    char copy[CMDLINE_MAX_TEXT + 1];
    char joined[CMDLINE_MAX_TEXT + 1];
    std::strcpy(copy, text);
    g_cmdline.arg_count = 0;
    for (cmdline_argument& a : g_cmdline.args) {
        a = {nullptr, false};
    }

    bool skip_next = skip_first;
    bool in_quotes = false;
    size_t joined_length = 0;
    for (char* at = copy;;) {
        at += std::strspn(at, "= \t");
        if (*at == '\0') {
            break;
        }
        char* const chunk = at;
        const size_t length = std::strcspn(chunk, "= \t");
        at += length;
        if (*at != '\0') {
            *at++ = '\0';
        }
        const bool toggles = count_quotes(chunk) == 1;
        if (!in_quotes && !toggles) {
            add_argument(chunk, length, &skip_next);
            continue;
        }
        // The joined text is never longer than the chunks and the delimiters
        // between them, so it fits as the text did.
        if (in_quotes) {
            joined[joined_length++] = ' ';
        }
        std::memcpy(joined + joined_length, chunk, length);
        joined_length += length;
        if (in_quotes && toggles) {
            add_argument(joined, joined_length, &skip_next);
            joined_length = 0;
        }
        in_quotes = in_quotes != toggles;
    }
    // A quote that is never closed still gives its text as one argument.
    if (in_quotes) {
        add_argument(joined, joined_length, &skip_next);
    }
    wipe(copy, sizeof(copy));
    wipe(joined, sizeof(joined));
    return true;
}

bool match()
{
    bool ok = true;
    const uint32_t count = g_cmdline.arg_count;
    cmdline_argument* const args = g_cmdline.args;
    for_each_option(g_cmdline.pending, [&](cmdline_option* option) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!equal_nocase(args[i].text, option->name)) {
                continue;
            }
            option->flags |= CMDLINE_SEEN | CMDLINE_PRESENT;
            args[i].used = true;
            if ((option->flags & CMDLINE_TAKES_VALUE) == 0) {
                continue;
            }
            if (i + 1 >= count) {
                ok = false;
                continue;
            }
            const char* const value = args[i + 1].text;
            if (value[0] == '-' && value[1] != '\0') {
                ok = false;  // the value is missing; the option stays present
            } else if (value[0] != '\0') {
                append_value(option, value);
                args[i + 1].used = true;
            }
        }
        end_value_list(option);
    });
    for_each_option(g_cmdline.pending, [&](cmdline_option* option) {
        if ((option->flags & CMDLINE_COLLECTOR) == 0) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (!args[i].used && args[i].text[0] != '-') {
                append_value(option, args[i].text);
            }
        }
        option->flags |= CMDLINE_REPEATED | CMDLINE_SEEN | CMDLINE_PRESENT;
        end_value_list(option);
    });
    return ok;
}

// Splits every value at commas outside double quotes and not after a
// backslash. The chunks stay in place; empty chunks ("a,,b", ",a") are
// closed up, since an empty string would end the list there and lose the
// values behind it.
void split_values_at_commas(cmdline_option* option)
{
    if (option->values == nullptr) {
        return;
    }
    char* const list = option->values;
    const size_t size = value_list_size(list);
    size_t write = 0;
    bool in_quotes = false;
    char previous = '\0';  // the byte before `read` as it was, not as rewritten
    for (size_t read = 0; read + 1 < size; ++read) {
        const char original = list[read];
        char c = original;
        if (c == '\0') {
            in_quotes = false;  // each value starts outside quotes
        } else if (c == '"') {
            in_quotes = !in_quotes;
        } else if (c == ',' && !in_quotes && previous != '\\') {
            c = '\0';
        }
        previous = original;
        // Skip a terminator that would make an empty value.
        if (c == '\0' && (write == 0 || list[write - 1] == '\0')) {
            continue;
        }
        list[write++] = c;
    }
    // The closing empty string, and zeros over the bytes given up.
    std::memset(list + write, 0, size - write);
    if (write == 0) {
        option->values = nullptr;  // only commas: no value at all
    }
}

void take_password(const char* password)
{
    if (password == nullptr || password[0] == '\0') {
        return;
    }
    for_each_option(g_cmdline.pending, [&](cmdline_option* option) {
        if (!equal_nocase(option->name, CMDLINE_AUTH_PASSWORD_NAME)) {
            return;
        }
        char* const copy = pool_copy(password, std::strlen(password), 1);
        if (copy == nullptr) {
            return;
        }
        pool_copy("", 0, 0);
        cmdline_option_wipe(option);
        option->values = copy;
        option->flags = (option->flags | CMDLINE_SEEN | CMDLINE_PRESENT) & ~CMDLINE_REPEATED;
    });
}

bool value_has_kind(const char* value, uint32_t kind)
{
    char* end = nullptr;
    switch (kind) {
        case CMDLINE_KIND_INTEGER:
            std::strtoll(value, &end, 10);
            return end != value && *end == '\0';
        case CMDLINE_KIND_FLOAT:
            std::strtod(value, &end);
            return end != value && *end == '\0';
        case CMDLINE_KIND_BOOL:
            return equal_nocase(value, "0") || equal_nocase(value, "1") || equal_nocase(value, "false") ||
                   equal_nocase(value, "true");
        default:
            return true;
    }
}

const cmdline_option* find_pending(const char* name)
{
    const cmdline_option* found = nullptr;
    for_each_option(g_cmdline.pending, [&](cmdline_option* option) {
        if (found == nullptr && equal_nocase(option->name, name)) {
            found = option;
        }
    });
    return found;
}

bool validate()
{
    bool ok = true;
    const uint32_t count = g_cmdline.arg_count;
    for (uint32_t i = 0; i < count; ++i) {
        const char* const text = g_cmdline.args[i].text;
        const cmdline_option* const option = find_pending(text);
        if (option == nullptr) {
            ok = ok && text[0] != '-';
        } else if (option->values != nullptr) {
            ++i;  // its value may begin with '-'
        }
    }
    for_each_option(g_cmdline.pending, [&](cmdline_option* earlier) {
        for (cmdline_option* later = earlier->next; later != g_cmdline.pending; later = later->next) {
            if (equal_nocase(earlier->name, later->name)) {
                earlier->flags &= ~CMDLINE_PRESENT;
                ok = false;
                break;
            }
        }
    });
    for_each_option(g_cmdline.pending, [&](cmdline_option* option) {
        const uint32_t f = option->flags;
        const bool seen = (f & CMDLINE_SEEN) != 0;
        bool valid = true;
        if ((f & CMDLINE_REQUIRED) != 0 && !seen) {
            ok = false;
        }
        if (seen && (f & CMDLINE_TAKES_VALUE) != 0 && option->values == nullptr) {
            valid = false;
        }
        if (seen && option->values != nullptr && (f & CMDLINE_KIND_MASK) != 0) {
            for (uint32_t n = 0; const char* value = cmdline_option_value(option, n); ++n) {
                valid = valid && value_has_kind(value, f & CMDLINE_KIND_MASK);
            }
        }
        if ((f & CMDLINE_REPEATED) != 0 && (f & CMDLINE_COLLECTOR) == 0) {
            valid = false;
        }
        if (!valid) {
            option->flags &= ~CMDLINE_PRESENT;
            ok = false;
        }
    });
    return ok;
}

void cleanup_exit_hook(uint32_t)
{
    cmdline_cleanup();
}

}  // namespace

cmdline_option::cmdline_option(const char* option_name, uint32_t option_flags, void* option_user_data)
{
    cmdline_option_init(this, option_name, option_flags, option_user_data);
}

cmdline_option::~cmdline_option()
{
    values = nullptr;
    ring_unlink(this);
}

void cmdline_option_init(cmdline_option* option, const char* name, uint32_t flags, void* user_data)
{
    if (option == nullptr) {
        return;
    }
    ring_unlink(option);
    option->name = name != nullptr ? name : "";
    option->flags = flags & ~FLAGS_CLEARED_AT_INIT;
    if (option->name[0] == '\0') {
        option->flags |= CMDLINE_COLLECTOR;
    }
    option->values = nullptr;
    option->user_data = user_data;
    option->next = option;
    option->previous = option;
    ring_append(&g_cmdline.pending, option);
}

bool cmdline_parse(const char* text, bool validate_options, bool skip_first, const char* auth_password)
{
    const bool split_ok = split(text != nullptr ? text : "", skip_first);
    const bool match_ok = match();
    for_each_option(g_cmdline.pending, split_values_at_commas);
    take_password(auth_password);
    const bool valid = !validate_options || validate();

    // The argument copies are not needed any more and may hold a secret.
    for (uint32_t i = 0; i < g_cmdline.arg_count; ++i) {
        wipe(g_cmdline.args[i].text, std::strlen(g_cmdline.args[i].text));
        g_cmdline.args[i] = {nullptr, false};
    }
    g_cmdline.arg_count = 0;
    if (g_cmdline.pending != nullptr) {
        ring_append(&g_cmdline.parsed, g_cmdline.pending);
        g_cmdline.pending = nullptr;
    }
    if (!g_cmdline.exit_hook_registered) {
        g_cmdline.exit_hook_registered = os_register_exit_hook(cleanup_exit_hook);
    }
    return split_ok && match_ok && valid;
}

bool cmdline_parse_process(int argc, char** argv)
{
    // One character more than a parse accepts: a longer line is cut here to
    // a length the parse still refuses.
    char joined[CMDLINE_MAX_TEXT + 2];
    size_t length = 0;
    auto put = [&](char c) {
        if (length < CMDLINE_MAX_TEXT + 1) {
            joined[length++] = c;
        }
    };
    for (int i = 0; i < argc; ++i) {
        const char* const arg = argv[i] != nullptr ? argv[i] : "";
        const bool quote = std::strpbrk(arg, " \t") != nullptr;
        if (i > 0) {
            put(' ');
        }
        if (quote) {
            put('"');
        }
        for (const char* c = arg; *c != '\0'; ++c) {
            put(*c);
        }
        if (quote) {
            put('"');
        }
    }
    joined[length] = '\0';

    char password[CMDLINE_POOL_SIZE];
    const bool from_environment = os_env_take(CMDLINE_AUTH_PASSWORD_ENV, password, sizeof(password));
    const bool ok = cmdline_parse(joined, true, true, from_environment ? password : nullptr);
    wipe(joined, sizeof(joined));
    wipe(password, sizeof(password));

    const size_t name_length = std::strlen(CMDLINE_AUTH_PASSWORD_NAME);
    for (int i = 1; i < argc; ++i) {
        char* const arg = argv[i];
        if (arg == nullptr) {
            continue;
        }
        if (equal_nocase(arg, CMDLINE_AUTH_PASSWORD_NAME)) {
            if (i + 1 < argc && argv[i + 1] != nullptr) {
                wipe(argv[i + 1], std::strlen(argv[i + 1]));
            }
        } else if (std::strlen(arg) > name_length && arg[name_length] == '=') {
            const char saved = arg[name_length];
            arg[name_length] = '\0';
            const bool is_password = equal_nocase(arg, CMDLINE_AUTH_PASSWORD_NAME);
            arg[name_length] = saved;
            if (is_password) {
                wipe(arg + name_length + 1, std::strlen(arg + name_length + 1));
            }
        }
    }
    return ok;
}

const char* cmdline_option_value(const cmdline_option* option, uint32_t n)
{
    if (option == nullptr || option->values == nullptr) {
        return nullptr;
    }
    const char* value = option->values;
    for (; *value != '\0'; value += std::strlen(value) + 1) {
        if (n-- == 0) {
            return value;
        }
    }
    return nullptr;
}

void cmdline_option_wipe(cmdline_option* option)
{
    if (option == nullptr || option->values == nullptr) {
        return;
    }
    wipe(option->values, value_list_size(option->values));
    option->values = nullptr;
}

void cmdline_cleanup()
{
    for (cmdline_option* head : {g_cmdline.pending, g_cmdline.parsed}) {
        for_each_option(head, [](cmdline_option* option) {
            option->values = nullptr;
            option->flags |= CMDLINE_SEEN;
        });
    }
    for (cmdline_argument& a : g_cmdline.args) {
        a = {nullptr, false};
    }
    g_cmdline.arg_count = 0;
    mempool& pool = command_line_pool();
    wipe(pool.base, pool.top);
    pool.release_all();
}
