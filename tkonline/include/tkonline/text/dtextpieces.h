// Pieces of text shared by the JSON writer and FormatString.
#pragma once

#include <cstdint>

#include "tkonline/core/dresult.h"
#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::utilities {

// Appends a non-negative finite value as its integer part, ".", and the
// first `places` fraction digits, each found by multiplying the remaining
// fraction by 10 and truncating (so 0.29 at two places gives "28": the
// double nearest 0.29 lies below it). With `trim`, trailing zeros of the
// fraction are dropped down to one digit. places 0 writes no point.
core::DResult AppendFixedPoint(DString& out, double magnitude, uint32_t places, bool trim);

// Appends 16-bit units as UTF-8, each unit on its own: below 0x80 one byte,
// below 0x800 two, else three (surrogate halves are not combined).
core::DResult AppendUtf8Units(DString& out, const char16_t* units, uint32_t count);

}  // namespace tk::utilities
