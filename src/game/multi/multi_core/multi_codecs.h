// Compact wire forms of values that game messages carry: 16-bit floats and
// vectors of them, and game-clock timestamps as the time left.
//
// Compact float: bit 15 sign, bits 11-14 exponent e (0..14), bits 0-10
// mantissa m; value = (-1)^sign * 2^(e - 7) * (1 + m / 2048). Magnitudes
// below 2^-7 or from 256 up (zero, infinities, NaN) are written as 0, which
// reads back as 2^-7.
#pragma once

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
