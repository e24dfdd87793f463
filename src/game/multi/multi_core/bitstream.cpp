#include "game/multi/multi_core/bitstream.h"

#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_objects.h"

bitstream* bitstream_init(bitstream* stream, void* buffer, uint32_t capacity, uint32_t length_bytes)
{
    *stream = bitstream{};
    stream->data = static_cast<uint8_t*>(buffer);
    stream->capacity = buffer != nullptr ? capacity : 0;
    stream->length = length_bytes * 8;
    return stream;
}

void bitstream_clear(bitstream* stream)
{
    *stream = bitstream{};
}

uint32_t bitstream_bits_written(const bitstream* stream)
{
    uint32_t bits = stream->write_byte_count * 8;
    if (stream->write_bit_offset != 0) {
        bits -= 8u - stream->write_bit_offset;
    }
    return bits;
}

uint32_t bitstream_free_bits(const bitstream* stream)
{
    return stream->capacity * 8 - bitstream_bits_written(stream);
}

uint32_t bitstream_free_bytes(const bitstream* stream)
{
    return stream->capacity - stream->write_byte_count;
}

uint32_t bitstream_bits_consumed(const bitstream* stream)
{
    uint32_t bits = stream->read_byte_cursor * 8;
    if (stream->read_bit_offset != 0) {
        bits -= 8u - stream->read_bit_offset;
    }
    return bits;
}

uint32_t bitstream_remaining_bits(const bitstream* stream)
{
    const uint32_t consumed = bitstream_bits_consumed(stream);
    return stream->length > consumed ? stream->length - consumed : 0;
}

void bitstream_write_bits(bitstream* stream, const void* source, uint32_t n)
{
    if (bitstream_free_bits(stream) < n) {
        return;
    }
    const uint8_t* const src = static_cast<const uint8_t*>(source);
    const uint32_t whole = n / 8;
    const uint32_t rest = n % 8;
    if (whole != 0) {
        std::memcpy(stream->data + stream->write_byte_count, src, whole);
        stream->write_byte_count += whole;
    }
    for (uint32_t i = 0; i < rest; ++i) {
        if (stream->write_bit_offset == 0) {
            stream->write_bit_byte = stream->write_byte_count++;
            stream->data[stream->write_bit_byte] = 0;
        }
        const uint8_t bit = static_cast<uint8_t>((src[whole] >> i) & 1u);
        uint8_t& target = stream->data[stream->write_bit_byte];
        target = static_cast<uint8_t>((target & ~(1u << stream->write_bit_offset)) | (bit << stream->write_bit_offset));
        stream->write_bit_offset = static_cast<uint8_t>((stream->write_bit_offset + 1) % 8);
    }
    stream->length = bitstream_bits_written(stream);
}

bool bitstream_read_bits(bitstream* stream, void* destination, uint32_t n)
{
    if (n == 0 || bitstream_remaining_bits(stream) < n) {
        return false;
    }
    uint8_t* const dst = static_cast<uint8_t*>(destination);
    const uint32_t whole = n / 8;
    const uint32_t rest = n % 8;
    if (whole != 0) {
        std::memcpy(dst, stream->data + stream->read_byte_cursor, whole);
        stream->read_byte_cursor += whole;
    }
    bool top = whole != 0 && (dst[whole - 1] & 0x80u) != 0;
    for (uint32_t i = 0; i < rest; ++i) {
        if (stream->read_bit_offset == 0) {
            stream->read_bit_byte = stream->read_byte_cursor++;
        }
        const bool bit = ((stream->data[stream->read_bit_byte] >> stream->read_bit_offset) & 1u) != 0;
        if (bit) {
            dst[whole] = static_cast<uint8_t>(dst[whole] | (1u << i));
        }
        top = bit;
        stream->read_bit_offset = static_cast<uint8_t>((stream->read_bit_offset + 1) % 8);
    }
    return top;
}

uint8_t* bitstream_write_bytes(bitstream* stream, const void* source, uint32_t n)
{
    if (stream->data == nullptr || bitstream_free_bytes(stream) < n) {
        return nullptr;
    }
    uint8_t* const at = stream->data + stream->write_byte_count;
    if (n != 0) {
        std::memcpy(at, source, n);
    }
    stream->write_byte_count += n;
    stream->length = bitstream_bits_written(stream);
    return at;
}

bool bitstream_read_bytes(bitstream* stream, void* destination, uint32_t n)
{
    if (bitstream_remaining_bits(stream) < n * 8) {
        return false;
    }
    if (n != 0) {
        std::memcpy(destination, stream->data + stream->read_byte_cursor, n);
    }
    stream->read_byte_cursor += n;
    return true;
}

void bitstream_skip_bytes(bitstream* stream, uint32_t n)
{
    if (bitstream_remaining_bits(stream) >= n * 8) {
        stream->read_byte_cursor += n;
    }
}

void bitstream_skip_write_bytes(bitstream* stream, uint32_t n)
{
    if (bitstream_free_bytes(stream) >= n) {
        stream->write_byte_count += n;
        stream->length = bitstream_bits_written(stream);
    }
}

void bitstream_write_bool(bitstream* stream, uint8_t value)
{
    const uint8_t bit = value != 0 ? 1 : 0;
    if (bitstream_free_bits(stream) >= 1) {
        bitstream_write_bits(stream, &bit, 1);
    }
}

bool bitstream_read_bool(bitstream* stream)
{
    if (bitstream_bits_consumed(stream) >= stream->length) {
        return false;
    }
    uint8_t bit = 0;
    return bitstream_read_bits(stream, &bit, 1);
}

int32_t bitstream_read_bits_ones_extended(bitstream* stream, uint32_t n)
{
    if (n > 32 || bitstream_remaining_bits(stream) < n) {
        return 0;
    }
    uint8_t bytes[4] = {0, 0, 0, 0};
    const bool top = bitstream_read_bits(stream, bytes, n);
    if (top && n < 32) {
        uint32_t byte = n / 8;
        if (n % 8 != 0) {
            bytes[byte] = static_cast<uint8_t>(bytes[byte] | (0xFFu << (n % 8)));
            ++byte;
        }
        for (; byte < 4; ++byte) {
            bytes[byte] = 0xFF;
        }
    }
    int32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

void bitstream_write_vector3(bitstream* stream, const vector3& value)
{
    const float lanes[3] = {value.x, value.y, value.z};
    for (const float lane : lanes) {
        if (bitstream_free_bytes(stream) >= 4) {
            bitstream_write_bytes(stream, &lane, 4);
        }
    }
}

void bitstream_write_vec128_xyz(bitstream* stream, const vector4& value)
{
    bitstream_write_vector3(stream, vector3{value.x, value.y, value.z});
}

namespace {

ebn_object* read_object_of_type(bitstream* stream, uint32_t type_id)
{
    uint16_t net_id = DC_NET_ID_INVALID;
    bitstream_read_bytes(stream, &net_id, 2);
    return object_from_handle(object_from_net_id(net_id), type_id);
}

}  // namespace

ebn_object* bitstream_read_human(bitstream* stream)
{
    return read_object_of_type(stream, OBJECT_TYPE_HUMAN);
}

ebn_object* bitstream_read_vehicle(bitstream* stream)
{
    return read_object_of_type(stream, OBJECT_TYPE_VEHICLE);
}
