#include "tkonline/text/dtextpieces.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tk::utilities {

using core::DResult;

DResult AppendFixedPoint(DString& out, double magnitude, uint32_t places, bool trim)
{
    const double whole = std::floor(magnitude);
    char digits[320];
    int length;
    if (whole < 18446744073709551616.0) {
        // The integer part's digits, last first, at the end of the buffer.
        auto integer = static_cast<uint64_t>(whole);
        length = 0;
        do {
            digits[sizeof digits - 1 - length++] = static_cast<char>('0' + integer % 10);
            integer /= 10;
        } while (integer != 0);
        std::memmove(digits, digits + sizeof digits - length, static_cast<size_t>(length));
    } else {
        // Above 64 bits the integer part is written exactly from the double.
        length = std::snprintf(digits, sizeof digits, "%.0f", whole);
    }
    if (length < 0 || static_cast<size_t>(length) >= sizeof digits) {
        return DResult(core::kFailed);
    }
    if (places == 0) {
        return out.Append(digits, static_cast<uint32_t>(length));
    }
    digits[length++] = '.';
    // The digits of the double's exact value: x = m * 2^-s, so the fraction
    // is (m mod 2^s) / 2^s, and each digit is the next multiple of ten of
    // that numerator. Exact arithmetic keeps 0.29 (stored as
    // 0.28999999999999998) from rounding up to "29" as repeated floating
    // multiplication would.
    int exponent = 0;
    const double mantissa = std::frexp(magnitude, &exponent);
    const uint64_t m = static_cast<uint64_t>(std::ldexp(mantissa, 53));
    const int shift = 53 - exponent;
    double fraction = magnitude - whole;
    const bool exact = shift > 0 && shift <= 120;
    using Wide = unsigned __int128;
    const Wide mask = exact ? ((Wide{1} << shift) - 1) : 0;
    Wide numerator = exact ? (Wide{m} & mask) : 0;
    // The fraction digits join the integer part in the buffer, which is
    // appended whenever it fills: one append per value in the usual case.
    const uint32_t first = out.Length() + static_cast<uint32_t>(length) - 1;  // where the point lands
    for (uint32_t i = 0; i < places; ++i) {
        int digit;
        if (exact) {
            numerator *= 10;
            digit = static_cast<int>(numerator >> shift);
            numerator &= mask;
        } else {
            // Below 2^-67 (or with no fraction at all): the double's own
            // multiplication is close enough for the digits that remain.
            fraction *= 10.0;
            digit = static_cast<int>(fraction);
            if (digit > 9) {
                digit = 9;
            }
            fraction -= digit;
        }
        if (static_cast<size_t>(length) == sizeof digits) {
            const DResult result = out.Append(digits, static_cast<uint32_t>(length));
            if (result.IsFailure()) {
                return result;
            }
            length = 0;
        }
        digits[length++] = static_cast<char>('0' + digit);
    }
    const DResult result = out.Append(digits, static_cast<uint32_t>(length));
    if (result.IsFailure()) {
        return result;
    }
    if (trim) {
        uint32_t end = out.Length();
        while (end > first + 2 && out.Data()[end - 1] == '0') {
            --end;
        }
        out.SetLengthWithinRoom(end);
    }
    return DResult(0);
}

DResult AppendUtf8Units(DString& out, const char16_t* units, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t u = units[i];
        char bytes[3];
        uint32_t n;
        if (u < 0x80) {
            bytes[0] = static_cast<char>(u);
            n = 1;
        } else if (u < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (u >> 6));
            bytes[1] = static_cast<char>(0x80 | (u & 0x3F));
            n = 2;
        } else {
            bytes[0] = static_cast<char>(0xE0 | (u >> 12));
            bytes[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (u & 0x3F));
            n = 3;
        }
        const DResult result = out.Append(bytes, n);
        if (result.IsFailure()) {
            return result;
        }
    }
    return DResult(0);
}

}  // namespace tk::utilities
