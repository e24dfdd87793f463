#include "lib/jolib/util/strings/wide_string.h"

#include <cstdarg>
#include <cstdio>
#include <type_traits>

namespace {

// Collects the printed characters; counts what would have been printed past
// the end so that the caller can tell a cut text.
struct wide_sink {
    char16_t* buffer;
    size_t count;
    size_t length = 0;

    void put(char16_t c)
    {
        if (length + 1 < count) {
            buffer[length] = c;
        }
        ++length;
    }
    void repeat(char16_t c, int times)
    {
        for (int i = 0; i < times; ++i) {
            put(c);
        }
    }
};

struct print_field {
    bool left = false;
    char flags[8] = {};
    int flag_count = 0;
    int width = -1;
    int precision = -1;
    enum { none, hh, h, l, ll, big_l, z, j, t } length = none;
};

template <class char_type>
size_t text_length(const char_type* text, int precision)
{
    size_t n = 0;
    while ((precision < 0 || n < static_cast<size_t>(precision)) && text[n] != 0) {
        ++n;
    }
    return n;
}

template <class char_type>
void put_text(wide_sink& out, const char_type* text, const print_field& field)
{
    static const char16_t null_text[] = u"(null)";
    if (text == nullptr) {
        put_text(out, null_text, field);
        return;
    }
    const size_t n = text_length(text, field.precision);
    const int pad = field.width > static_cast<int>(n) ? field.width - static_cast<int>(n) : 0;
    if (!field.left) {
        out.repeat(u' ', pad);
    }
    for (size_t i = 0; i < n; ++i) {
        // Narrow bytes widen as 0..255.
        out.put(static_cast<char16_t>(static_cast<std::make_unsigned_t<char_type>>(text[i])));
    }
    if (field.left) {
        out.repeat(u' ', pad);
    }
}

void put_char(wide_sink& out, char16_t c, const print_field& field)
{
    const int pad = field.width > 1 ? field.width - 1 : 0;
    if (!field.left) {
        out.repeat(u' ', pad);
    }
    out.put(c);
    if (field.left) {
        out.repeat(u' ', pad);
    }
}

// Numbers go through the narrow printf of one conversion: the digits are
// ASCII either way, so widening them is exact.
template <class value_type>
bool put_number(wide_sink& out, const print_field& field, const char* length_text, char conversion, value_type value)
{
    char narrow_format[64];
    int at = 0;
    narrow_format[at++] = '%';
    for (int i = 0; i < field.flag_count; ++i) {
        narrow_format[at++] = field.flags[i];
    }
    if (field.width >= 0) {
        at += std::snprintf(narrow_format + at, sizeof narrow_format - at, "%d", field.width);
    }
    if (field.precision >= 0) {
        at += std::snprintf(narrow_format + at, sizeof narrow_format - at, ".%d", field.precision);
    }
    std::snprintf(narrow_format + at, sizeof narrow_format - at, "%s%c", length_text, conversion);

    char digits[1100];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(digits, sizeof digits, narrow_format, value);
#pragma GCC diagnostic pop
    if (n < 0 || static_cast<size_t>(n) >= sizeof digits) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        out.put(static_cast<char16_t>(static_cast<unsigned char>(digits[i])));
    }
    return true;
}

int vformat(char16_t* buffer, size_t count, const char16_t* format, va_list args)
{
    if (buffer == nullptr || count == 0) {
        return -1;
    }
    wide_sink out{buffer, count};
    bool ok = format != nullptr;
    for (const char16_t* p = format; ok && *p != 0; ++p) {
        if (*p != u'%') {
            out.put(*p);
            continue;
        }
        ++p;
        print_field field;
        for (;; ++p) {
            const char16_t f = *p;
            if (f != u'-' && f != u'+' && f != u' ' && f != u'#' && f != u'0') {
                break;
            }
            field.left = field.left || f == u'-';
            if (field.flag_count < 7) {
                field.flags[field.flag_count++] = static_cast<char>(f);
            }
        }
        if (*p == u'*') {
            field.width = va_arg(args, int);
            if (field.width < 0) {
                field.left = true;
                if (field.flag_count < 7) {
                    field.flags[field.flag_count++] = '-';
                }
                field.width = field.width == -2147483647 - 1 ? 2147483647 : -field.width;
            }
            // Padding is written one character at a time: a width from the
            // arguments is bounded like a written one.
            ok = field.width <= 100000;
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') {
                field.width = (field.width < 0 ? 0 : field.width) * 10 + (*p - u'0');
                if (field.width > 100000) {
                    ok = false;
                    break;
                }
                ++p;
            }
        }
        if (*p == u'.') {
            ++p;
            field.precision = 0;
            if (*p == u'*') {
                field.precision = va_arg(args, int);
                if (field.precision < 0) {
                    field.precision = -1;  // as if omitted
                }
                ok = ok && field.precision <= 100000;
                ++p;
            } else {
                while (*p >= u'0' && *p <= u'9') {
                    field.precision = field.precision * 10 + (*p - u'0');
                    if (field.precision > 100000) {
                        ok = false;
                        break;
                    }
                    ++p;
                }
            }
        }
        if (!ok) {
            break;
        }
        // Length modifiers.
        if (p[0] == u'h' && p[1] == u'h') {
            field.length = print_field::hh;
            p += 2;
        } else if (p[0] == u'h') {
            field.length = print_field::h;
            ++p;
        } else if (p[0] == u'l' && p[1] == u'l') {
            field.length = print_field::ll;
            p += 2;
        } else if (p[0] == u'l') {
            field.length = print_field::l;
            ++p;
        } else if (p[0] == u'L') {
            field.length = print_field::big_l;
            ++p;
        } else if (p[0] == u'z') {
            field.length = print_field::z;
            ++p;
        } else if (p[0] == u'j') {
            field.length = print_field::j;
            ++p;
        } else if (p[0] == u't') {
            field.length = print_field::t;
            ++p;
        } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
            field.length = print_field::ll;
            p += 3;
        } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
            field.length = print_field::none;
            p += 3;
        }
        const char16_t c = *p;
        switch (c) {
            case u'%':
                out.put(u'%');
                break;
            case u'd':
            case u'i': {
                long long v;
                switch (field.length) {
                    case print_field::hh:
                        v = static_cast<signed char>(va_arg(args, int));
                        break;
                    case print_field::h:
                        v = static_cast<short>(va_arg(args, int));
                        break;
                    case print_field::l:
                        v = va_arg(args, long);
                        break;
                    case print_field::ll:
                        v = va_arg(args, long long);
                        break;
                    case print_field::z:
                        v = static_cast<long long>(va_arg(args, size_t));
                        break;
                    case print_field::j:
                        v = static_cast<long long>(va_arg(args, intmax_t));
                        break;
                    case print_field::t:
                        v = static_cast<long long>(va_arg(args, ptrdiff_t));
                        break;
                    default:
                        v = va_arg(args, int);
                        break;
                }
                ok = put_number(out, field, "ll", 'd', v);
                break;
            }
            case u'u':
            case u'o':
            case u'x':
            case u'X': {
                unsigned long long v;
                switch (field.length) {
                    case print_field::hh:
                        v = static_cast<unsigned char>(va_arg(args, unsigned));
                        break;
                    case print_field::h:
                        v = static_cast<unsigned short>(va_arg(args, unsigned));
                        break;
                    case print_field::l:
                        v = va_arg(args, unsigned long);
                        break;
                    case print_field::ll:
                        v = va_arg(args, unsigned long long);
                        break;
                    case print_field::z:
                        v = va_arg(args, size_t);
                        break;
                    case print_field::j:
                        v = static_cast<unsigned long long>(va_arg(args, uintmax_t));
                        break;
                    case print_field::t:
                        v = static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
                        break;
                    default:
                        v = va_arg(args, unsigned);
                        break;
                }
                ok = put_number(out, field, "ll", static_cast<char>(c), v);
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                if (field.length == print_field::big_l) {
                    ok = put_number(out, field, "L", static_cast<char>(c), va_arg(args, long double));
                } else {
                    ok = put_number(out, field, "", static_cast<char>(c), va_arg(args, double));
                }
                break;
            case u'p':
                ok = put_number(out, field, "", 'p', va_arg(args, void*));
                break;
            case u'c':
            case u'C': {
                const bool narrow = c == u'C' || field.length == print_field::h;
                const int v = va_arg(args, int);
                put_char(out, narrow ? static_cast<char16_t>(static_cast<unsigned char>(v)) : static_cast<char16_t>(v),
                         field);
                break;
            }
            case u's':
            case u'S':
                if (c == u'S' || field.length == print_field::h) {
                    put_text(out, va_arg(args, const char*), field);
                } else {
                    put_text(out, va_arg(args, const char16_t*), field);
                }
                break;
            default:
                // %n, an unknown conversion or a format cut after '%'.
                ok = false;
                break;
        }
        if (c == 0) {
            break;
        }
    }
    const bool fits = ok && out.length < count;
    buffer[fits ? out.length : (out.length < count ? out.length : count - 1)] = 0;
    buffer[count - 1] = 0;
    return fits ? static_cast<int>(out.length) : -1;
}

}  // namespace

int safe_swprintf(char16_t* buffer, size_t count, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vformat(buffer, count, format, args);
    va_end(args);
    return n;
}

int safe_swprintf_narrow_format(char16_t* buffer, size_t count, const char* format, ...)
{
    char16_t wide_format[1024];
    string_widen(wide_format, format, sizeof wide_format / sizeof wide_format[0]);
    va_list args;
    va_start(args, format);
    const int n = vformat(buffer, count, wide_format, args);
    va_end(args);
    return n;
}

int safe_swprintf_1024(char16_t* buffer, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = vformat(buffer, SAFE_SWPRINTF_1024_COUNT, format, args);
    va_end(args);
    return n;
}

void string_widen(char16_t* wide, const char* narrow, size_t count)
{
    if (wide == nullptr || count == 0) {
        return;
    }
    size_t i = 0;
    for (; narrow != nullptr && i < count && narrow[i] != '\0'; ++i) {
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(narrow[i]));
    }
    if (i < count) {
        wide[i] = 0;
    }
    wide[count - 1] = 0;
}

void string_narrow(char* narrow, const char16_t* wide, size_t count)
{
    if (narrow == nullptr || count == 0) {
        return;
    }
    size_t i = 0;
    for (; wide != nullptr && i < count && wide[i] != 0; ++i) {
        narrow[i] = static_cast<char>(wide[i] & 0xFF);
    }
    if (i < count) {
        narrow[i] = '\0';
    }
    narrow[count - 1] = '\0';
}

bool format_thousands(char16_t* buffer, size_t count, int32_t value)
{
    // Built backwards: "-2,147,483,648" is the longest text.
    char16_t text[16];
    size_t at = sizeof text / sizeof text[0];
    text[--at] = 0;
    const bool negative = value < 0;
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int digits = 0;
    do {
        if (digits != 0 && digits % 3 == 0) {
            text[--at] = u',';
        }
        text[--at] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    if (negative) {
        text[--at] = u'-';
    }
    const size_t length = sizeof text / sizeof text[0] - 1 - at;
    if (buffer == nullptr || length >= count) {
        return false;
    }
    for (size_t i = 0; i <= length; ++i) {
        buffer[i] = text[at + i];
    }
    return true;
}

int wide_compare_narrow(const char16_t* wide, const char* narrow)
{
    char16_t widened[1024];
    string_widen(widened, narrow != nullptr ? narrow : "", sizeof widened / sizeof widened[0]);
    static const char16_t empty[] = u"";
    const char16_t* a = wide != nullptr ? wide : empty;
    for (size_t i = 0;; ++i) {
        const uint16_t ca = a[i];
        const uint16_t cb = widened[i];
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

char16_t char_upper(char16_t c)
{
    if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) {
        return static_cast<char16_t>(c - 0x20);
    }
    switch (c) {
        case 0x9A:
            return 0x8A;
        case 0x9C:
            return 0x8C;
        case 0xFF:
            return 0x9F;
        default:
            return c;
    }
}

void wide_upper(char16_t* text)
{
    for (char16_t* p = text; p != nullptr && *p != 0; ++p) {
        *p = char_upper(*p);
    }
}
