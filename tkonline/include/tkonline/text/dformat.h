// FormatString, the library's own printf, and small text utilities over
// DBasicString. "%ls" and "%lc" take 16-bit text (char16_t) and write UTF-8.
#pragma once

#include <cstdint>

#include "tkonline/core/dresult.h"
#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::utilities {

// Builds text from a printf-style format. Flags "-+ #0", width and precision
// (digits or "*"), lengths hh h l ll j z L and conversions d i u o x X n c s
// p a A e E f F g G. "l" means 32 bits, as the library's callers expect; a
// directive that cannot be read stays in the output as written; "%%"
// writes "%". Floating conversions truncate their last digit. The invalid
// string on failure.
DString FormatString(const char* format, ...);

// Compares the string's bytes [start, min(end, length)) with NUL-terminated
// text as signed bytes: -1, 0 or 1; INT32_MIN for a string without storage
// or a null text.
int32_t CompareText(const DString& string, const char* text, uint32_t start, uint32_t end);
// True when the text is the string's own characters or compares equal.
bool EqualsText(const DString& string, const char* text);
// Appends one byte, doubling the room as needed; -979 without storage.
core::DResult AppendChar(DString& string, char byte);
// Grows (filling with zero bytes) or cuts the string to n characters.
core::DResult ResizeText(DString& string, uint32_t n);
// A string that uses the caller's NUL-terminated text as its storage. The
// caller keeps the text alive and ends the view with ForgetTextView.
DString MakeTextView(const char* text);
void ForgetTextView(DString& string);

}  // namespace tk::utilities
