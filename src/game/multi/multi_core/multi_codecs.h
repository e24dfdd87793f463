// Compact wire forms of values that game messages carry: 16-bit floats and
// vectors of them, and game-clock timestamps as the time left.
//
// Compact float: bit 15 sign, bits 11-14 exponent e (0..14), bits 0-10
// mantissa m; value = (-1)^sign * 2^(e - 7) * (1 + m / 2048). Magnitudes
// below 2^-7 or from 256 up (zero, infinities, NaN) are written as 0, which
// reads back as 2^-7.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/time/clocks.h"

struct multi_packet;

constexpr int32_t MULTI_TIMESTAMP_UNSET = 1'800'000'000;

uint16_t multi_half_encode(float value);
float multi_half_decode(uint16_t bits);

void multi_write_half(multi_packet* packet, float value);
float multi_read_half(multi_packet* packet);
void multi_write_half_vector3(multi_packet* packet, const vector3& value);
void multi_write_half_vector3(multi_packet* packet, const vector4& value);
void multi_read_half_vector3(multi_packet* packet, vector3* out);
// Reads x, y, z and stores {x, y, z, z}.
void multi_read_half_vector4(multi_packet* packet, vector4* out);

void multi_write_timestamp(multi_packet* packet, const timestamp& value);
// The timestamp fires `delay_ms` earlier than the time left the writer sent.
void multi_read_timestamp(multi_packet* packet, timestamp* out, int32_t delay_ms);

// A streaming container travels by its name: the text, the empty text for
// none.
struct stream2_container;
void multi_write_container(multi_packet* packet, const stream2_container* container);
// The container named by the text at the read position (the text and its
// terminator are skipped), or null for the empty text, an unknown name or
// a text without a terminator in the message.
stream2_container* multi_read_container(multi_packet* packet);

// Text built from a format whose arguments travel separately, so that the
// receiver formats them with its own (localized) format text.
//
// Wire form: a count byte, then per argument a 3-bit kind and its value:
// kind 0 integer (4 bytes, %d %i %D %I), kind 1 double (8 bytes, %f %F),
// kind 2 localized string by tag checksum (4 bytes) and kind 3 literal wide
// text (zero-terminated 16-bit characters), both for %s %S. In a
// conversion, digits and '.' are skipped, then one optional 'l'; other
// conversion characters take no argument. With 'l' an integer is still 32
// bits: callers pass int32_t.
enum multi_format_kind : uint8_t {
    MULTI_FORMAT_INT = 0,
    MULTI_FORMAT_DOUBLE = 1,
    MULTI_FORMAT_LOCALIZED = 2,
    MULTI_FORMAT_TEXT = 3,
};
// The receiver formats at most this many arguments.
constexpr uint32_t MULTI_FORMAT_MAX_ARGS = 5;

// Writes the arguments that `format` consumes from `args` (int32_t, double,
// const char16_t*), each field only when it fits.
void multi_write_format_args(const char16_t* format, va_list args, multi_packet* packet);
// Reads the arguments and builds `format` with them into `out` (always
// terminated within `capacity` characters). The first five arguments are
// used; further ones are read past. An argument is used only by a
// conversion of its own kind (%d/%i with an integer, %f with a double, %s
// with a string); a conversion whose argument is missing or of another
// kind prints its zero value (0, 0.0 or the empty text), and conversions
// that take no argument are copied as written, so the peer's data never
// decides how the receiver reads its arguments.
void multi_read_format_args(char16_t* out, uint32_t capacity, const char16_t* format, multi_packet* packet);
