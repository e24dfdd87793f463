// Bit and byte packing over a caller's buffer, under every network message.
// Whole bytes go byte-aligned to the byte cursor; odd bits are gathered,
// least significant first, into a separate "bit byte" claimed at the byte
// cursor when the first odd bit arrives. Readers repeat the writer's sequence
// of operations. The stream never allocates and never owns its buffer.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"
#include "lib/jolib/util/math/math_types.h"

struct bitstream {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t write_byte_count = 0;
    uint32_t write_bit_byte = 0;
    uint8_t write_bit_offset = 0;  // 0: no bit byte open
    uint32_t read_byte_cursor = 0;
    uint32_t read_bit_byte = 0;
    uint8_t read_bit_offset = 0;
    uint32_t length = 0;  // valid bits
};

bitstream* bitstream_init(bitstream* stream, void* buffer, uint32_t capacity, uint32_t length_bytes);
void bitstream_clear(bitstream* stream);

uint32_t bitstream_bits_written(const bitstream* stream);
uint32_t bitstream_free_bits(const bitstream* stream);
uint32_t bitstream_free_bytes(const bitstream* stream);
uint32_t bitstream_bits_consumed(const bitstream* stream);
uint32_t bitstream_remaining_bits(const bitstream* stream);

// Writes the low n bits of `source`; a run that does not fit is dropped whole.
void bitstream_write_bits(bitstream* stream, const void* source, uint32_t n);
// ORs n bits into `destination` (callers zero it first). Returns the top bit
// of the value read; false, with nothing read, when fewer than n bits remain.
bool bitstream_read_bits(bitstream* stream, void* destination, uint32_t n);

// The address of the copied bytes inside the buffer, or null when they do
// not fit.
uint8_t* bitstream_write_bytes(bitstream* stream, const void* source, uint32_t n);
bool bitstream_read_bytes(bitstream* stream, void* destination, uint32_t n);
void bitstream_skip_bytes(bitstream* stream, uint32_t n);
void bitstream_skip_write_bytes(bitstream* stream, uint32_t n);

// The list shape several messages share: a count byte, then that many
// entries that each open with a 16-bit id (2 whole bytes). `each(id)` reads
// whatever of the entry follows its id and returns false to stop. False when
// the stream ran short of the count or an id, or `each` stopped.
template <class Each>
bool bitstream_read_counted_ids(bitstream* stream, Each&& each)
{
    uint8_t count = 0;
    if (!bitstream_read_bytes(stream, &count, 1)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        if (!bitstream_read_bytes(stream, &id, 2) || !each(id)) {
            return false;
        }
    }
    return true;
}

void bitstream_write_bool(bitstream* stream, uint8_t value);
bool bitstream_read_bool(bitstream* stream);
// A signed value held in n bits, sign-extended when n < 32; 0 when short.
int32_t bitstream_read_bits_ones_extended(bitstream* stream, uint32_t n);

void bitstream_write_vector3(bitstream* stream, const vector3& value);
void bitstream_write_vec128_xyz(bitstream* stream, const vector4& value);

// Reads a 16-bit net id (2 whole bytes; 0 on a short stream) and returns the
// live object it names when that object is a human, or for the vehicle form
// a vehicle; null otherwise.
ebn_object* bitstream_read_human(bitstream* stream);
ebn_object* bitstream_read_vehicle(bitstream* stream);
