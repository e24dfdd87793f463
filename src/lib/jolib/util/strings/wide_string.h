// The engine's wide text: 16-bit characters (char16_t), whatever the
// platform's wchar_t is. Bounded printing with a format, widening and
// narrowing, thousands separators, comparison and a Windows-1252 upper-case
// map. Counts are in characters. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// printf-style printing into a buffer of `count` characters, always
// terminated (the last character, count - 1, is always 0). Returns the number
// of characters printed, or -1 when the text and its terminator do not fit
// (the buffer then holds the first count - 1 characters) or the format
// cannot be printed. Nothing is written when count is 0.
//
// Conversions: d i u o x X, f F e E g G a A, p, c, s, %% with the C flags,
// width, precision (both may be *) and length modifiers (hh h l ll L z j t,
// and I64 / I32). As in the engine's wide formats everywhere, %s and %ls take
// a wide (char16_t) string, %hs and %S a narrow one; %c and %lc take a wide
// character, %hc and %C a narrow one. A null string prints "(null)". %n is
// refused (-1): a format must never write through its arguments. So are
// widths and precisions above 100,000 and numbers longer than 1,000
// characters.
int safe_swprintf(char16_t* buffer, size_t count, const char16_t* format, ...);

// The format is widened first (at most 1,023 characters kept); then as
// safe_swprintf.
int safe_swprintf_narrow_format(char16_t* buffer, size_t count, const char* format, ...);

// safe_swprintf into a buffer of 1,024 characters.
constexpr size_t SAFE_SWPRINTF_1024_COUNT = 1024;
int safe_swprintf_1024(char16_t* buffer, const char16_t* format, ...);

// Copies each byte as a character 0..255 up to the terminator (included
// when there is room) or `count` characters; character count - 1 is always
// set to 0. Nothing is written when count is 0. A null text copies as "".
void string_widen(char16_t* wide, const char* narrow, size_t count);

// Copies the low byte of each character, the same way.
void string_narrow(char* narrow, const char16_t* wide, size_t count);

// The value in decimal with a comma between groups of three digits
// ("-1,234,567"). When the text would need `count` characters or more the
// buffer is left unchanged and false is returned.
bool format_thousands(char16_t* buffer, size_t count, int32_t value);

// Widens the narrow text (at most 1,023 characters) and compares character
// by character as unsigned 16-bit values: -1, 0 or 1. Null compares as "".
int wide_compare_narrow(const char16_t* wide, const char* narrow);

// Upper case by the Windows-1252 map for characters up to 255; others stay.
char16_t char_upper(char16_t c);
void wide_upper(char16_t* text);
