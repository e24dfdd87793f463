// Narrow-string helpers of the core library: bounded copy, append and print
// that always leave a terminated string, ASCII case folding, a case-insensitive
// search, wildcard matching, blank tests and trimming, and decimal text with
// thousands separators. Texts are byte strings. Every call may be made from
// any thread unless its line says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies at most size - 1 characters of src and terminates dst (nothing is
// written when size is 0). A null src copies as the empty string.
void safe_strncpy(char* dst, const char* src, size_t size);

// Appends at most size - 1 - strlen(dst) characters of src; dst is always
// terminated within size bytes, even when it arrived unterminated there.
void safe_strcat(char* dst, const char* src, size_t size);

// printf-style print into dst, always terminated when size > 0. Returns the
// character count, or -1 when the text did not fit (dst then holds its first
// size - 1 characters) or could not be formatted.
int safe_sprintf(char* dst, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Copies at most size - 1 characters of src and terminates dst; returns the
// number of characters copied, without the terminator.
int string_copy_count(char* dst, size_t size, const char* src);

// Copies at most size - 1 characters of src lower-cased and terminates dst.
void string_copy_lower(char* dst, size_t size, const char* src);

// Lower-cases text in place.
void string_to_lower(char* text);

class v_allocator;
// A copy of text in memory taken from the allocator (strlen + 1 bytes, the
// allocator's default alignment). Null when text is null or the allocator
// refuses; the memory belongs to the allocator.
char* string_dup(const char* text, v_allocator* allocator);

// True for a null pointer, an empty text or a text made only of space, tab,
// line feed and carriage return (other control characters are not blank).
bool string_is_blank(const char* text);

// Copies src without its leading and trailing spaces, tabs, line feeds and
// carriage returns into dst, at most size - 1 characters, terminated. An
// all-blank or null src gives the empty string.
void string_trim_copy(char* dst, size_t size, const char* src);

// Case-insensitive search for pattern in text. The search never steps back
// after a partial match: "ab" is not found in "aab". Null when not found,
// when either argument is null and for an empty pattern.
// Whether the text begins with the prefix, compared without regard to case
// (ASCII); false for a null text.
bool string_has_prefix_nocase(const char* text, const char* prefix);
const char* stristr(const char* text, const char* pattern);
inline char* stristr(char* text, const char* pattern)
{
    return const_cast<char*>(stristr(static_cast<const char*>(text), pattern));
}

// Matches text against a pattern in which '*' stands for any run of
// characters and '?' for any one character. The first is case-sensitive, the
// second compares letters without regard to case. Null arguments never match.
bool wildcard_match(const char* text, const char* pattern);
bool wildcard_match_nocase(const char* text, const char* pattern);

// value in decimal with "," every three digits ("-1,234,567"), in the next of
// 16 rotating buffers: a caller may keep at most 16 such results alive at
// once (shared with format_uint64_grouped_rotating).
const char* format_int_grouped(int32_t value);

// value in decimal with "," every three digits into dst. Null (and dst left
// empty when size > 0) when the text with its separators needs size
// characters or more.
char* format_uint64_grouped(char* dst, size_t size, uint64_t value);
char* format_int64_grouped(char* dst, size_t size, int64_t value);

// format_uint64_grouped into the next of the same 16 rotating buffers.
char* format_uint64_grouped_rotating(uint64_t value);
