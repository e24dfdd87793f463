#include "lib/jolib/util/strings/string_util.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/jolib/util/memory/allocator.h"

namespace {

// Length of src, reading no further than limit characters.
size_t bounded_length(const char* src, size_t limit)
{
    const void* end = std::memchr(src, 0, limit);
    return end ? size_t(static_cast<const char*>(end) - src) : limit;
}

char lower(char c)
{
    return char(std::tolower(static_cast<unsigned char>(c)));
}

bool is_blank_char(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Shared by format_int_grouped and format_uint64_grouped_rotating. The
// counter is atomic so that threads formatting at once get different
// buffers; a caller may still keep only 16 results alive.
constexpr int kRotatingBuffers = 16;
constexpr size_t kRotatingSize = 513;
char g_rotating[kRotatingBuffers][kRotatingSize];
std::atomic<uint32_t> g_rotating_next{0};

char* next_rotating_buffer()
{
    return g_rotating[g_rotating_next.fetch_add(1, std::memory_order_relaxed) % kRotatingBuffers];
}

// Inserts "," every three digits into the plain decimal text `plain` (an
// optional minus, then digits) and writes the result to dst.
char* group_digits(char* dst, size_t size, const char* plain)
{
    const bool negative = plain[0] == '-';
    const char* digits = plain + (negative ? 1 : 0);
    const size_t count = std::strlen(digits);
    const size_t commas = (count - 1) / 3;
    if (size_t(negative) + count + commas >= size) {
        if (size > 0) {
            dst[0] = 0;
        }
        return nullptr;
    }
    char* out = dst;
    if (negative) {
        *out++ = '-';
    }
    const size_t first = count % 3 ? count % 3 : 3;
    std::memcpy(out, digits, first);
    out += first;
    for (size_t i = first; i < count; i += 3) {
        *out++ = ',';
        std::memcpy(out, digits + i, 3);
        out += 3;
    }
    *out = 0;
    return dst;
}

bool wildcard(const char* text, const char* pattern, bool ignore_case)
{
    if (!text || !pattern) {
        return false;
    }
    const char* star = nullptr;    // pattern just after the last '*'
    const char* resume = nullptr;  // text where matching after that '*' began
    while (*text) {
        if (*pattern == '*') {
            ++pattern;
            if (!*pattern) {
                return true;
            }
            star = pattern;
            resume = text;
            continue;
        }
        const bool same = ignore_case ? lower(*pattern) == lower(*text) : *pattern == *text;
        if (*pattern && (*pattern == '?' || same)) {
            ++pattern;
            ++text;
            continue;
        }
        if (!star) {
            return false;
        }
        pattern = star;
        text = ++resume;
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return !*pattern;
}

}  // namespace

void safe_strncpy(char* dst, const char* src, size_t size)
{
    string_copy_count(dst, size, src);
}

void safe_strcat(char* dst, const char* src, size_t size)
{
    if (size == 0) {
        return;
    }
    const size_t used = bounded_length(dst, size);
    if (used == size) {
        dst[size - 1] = 0;
        return;
    }
    string_copy_count(dst + used, size - used, src);
}

int safe_sprintf(char* dst, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(dst, size, format, args);
    va_end(args);
    if (n < 0) {
        if (size > 0) {
            dst[0] = 0;
        }
        return -1;
    }
    return size_t(n) < size ? n : -1;
}

int string_copy_count(char* dst, size_t size, const char* src)
{
    if (size == 0) {
        return 0;
    }
    const size_t n = src ? bounded_length(src, size - 1) : 0;
    std::memcpy(dst, src ? src : "", n);
    dst[n] = 0;
    return int(n);
}

void string_copy_lower(char* dst, size_t size, const char* src)
{
    const int n = string_copy_count(dst, size, src);
    for (int i = 0; i < n; ++i) {
        dst[i] = lower(dst[i]);
    }
}

void string_to_lower(char* text)
{
    for (; text && *text; ++text) {
        *text = lower(*text);
    }
}

char* string_dup(const char* text, v_allocator* allocator)
{
    if (!text || !allocator) {
        return nullptr;
    }
    const size_t size = std::strlen(text) + 1;
    auto* const copy = static_cast<char*>(allocator->alloc(size, 0, __FILE__, __LINE__));
    if (copy) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

bool string_is_blank(const char* text)
{
    if (!text) {
        return true;
    }
    while (is_blank_char(*text)) {
        ++text;
    }
    return *text == 0;
}

void string_trim_copy(char* dst, size_t size, const char* src)
{
    if (size == 0) {
        return;
    }
    if (!src) {
        dst[0] = 0;
        return;
    }
    while (is_blank_char(*src)) {
        ++src;
    }
    size_t n = std::strlen(src);
    while (n > 0 && is_blank_char(src[n - 1])) {
        --n;
    }
    if (n > size - 1) {
        n = size - 1;
    }
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool string_has_prefix_nocase(const char* text, const char* prefix)
{
    if (text == nullptr || prefix == nullptr) {
        return false;
    }
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix))) {
            return false;
        }
    }
    return true;
}

// The walk deliberately never steps back: after a partial match the text
// continues with the character that broke it, which is not compared with the
// pattern's first character again, so "ab" is not found in "aab". Name lookups
// written against this rule rely on it, so it stays as it is.
const char* stristr(const char* text, const char* pattern)
{
    if (!text || !pattern) {
        return nullptr;
    }
    const char* p = pattern;
    const char* start = nullptr;
    for (; *text && *p; ++text) {
        if (lower(*text) == lower(*p)) {
            if (!start) {
                start = text;
            }
            ++p;
        } else {
            p = pattern;
            start = nullptr;
        }
    }
    return *p ? nullptr : start;
}

bool wildcard_match(const char* text, const char* pattern)
{
    return wildcard(text, pattern, false);
}

bool wildcard_match_nocase(const char* text, const char* pattern)
{
    return wildcard(text, pattern, true);
}

const char* format_int_grouped(int32_t value)
{
    char plain[24];
    std::snprintf(plain, sizeof plain, "%lld", static_cast<long long>(value));
    return group_digits(next_rotating_buffer(), kRotatingSize - 1, plain);
}

char* format_uint64_grouped(char* dst, size_t size, uint64_t value)
{
    char plain[24];
    std::snprintf(plain, sizeof plain, "%llu", static_cast<unsigned long long>(value));
    return group_digits(dst, size, plain);
}

char* format_int64_grouped(char* dst, size_t size, int64_t value)
{
    char plain[24];
    std::snprintf(plain, sizeof plain, "%lld", static_cast<long long>(value));
    return group_digits(dst, size, plain);
}

char* format_uint64_grouped_rotating(uint64_t value)
{
    return format_uint64_grouped(next_rotating_buffer(), kRotatingSize - 1, value);
}
