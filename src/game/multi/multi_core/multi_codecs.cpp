#include "game/multi/multi_core/multi_codecs.h"

#include <cstring>

#include "game/multi/multi_core/multi_packet.h"
#include "lib/jolib/stream2/stream2_container.h"

uint16_t multi_half_encode(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    if (exponent < 120 || exponent > 134) {
        return 0;
    }
    const uint32_t sign = bits >> 31;
    return static_cast<uint16_t>((sign << 15) | ((exponent - 120) << 11) | ((bits & 0x7FFFFF) >> 12));
}

float multi_half_decode(uint16_t half)
{
    const uint32_t sign = half >> 15;
    const uint32_t exponent = ((half >> 11) & 0xF) + 120;
    const uint32_t mantissa = static_cast<uint32_t>(half & 0x7FF) << 12;
    const uint32_t bits = (sign << 31) | (exponent << 23) | mantissa;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void multi_write_half(multi_packet* packet, float value)
{
    if (bitstream_free_bytes(&packet->stream) >= 2) {
        const uint16_t half = multi_half_encode(value);
        bitstream_write_bytes(&packet->stream, &half, 2);
    }
}

float multi_read_half(multi_packet* packet)
{
    uint16_t half = 0;
    bitstream_read_bytes(&packet->stream, &half, 2);
    return multi_half_decode(half);
}

void multi_write_half_vector3(multi_packet* packet, const vector3& value)
{
    multi_write_half(packet, value.x);
    multi_write_half(packet, value.y);
    multi_write_half(packet, value.z);
}

void multi_write_half_vector3(multi_packet* packet, const vector4& value)
{
    multi_write_half_vector3(packet, vector3{value.x, value.y, value.z});
}

void multi_read_half_vector3(multi_packet* packet, vector3* out)
{
    out->x = multi_read_half(packet);
    out->y = multi_read_half(packet);
    out->z = multi_read_half(packet);
}

void multi_read_half_vector4(multi_packet* packet, vector4* out)
{
    vector3 v;
    multi_read_half_vector3(packet, &v);
    *out = vector4{v.x, v.y, v.z, v.z};
}

void multi_write_timestamp(multi_packet* packet, const timestamp& value)
{
    if (bitstream_free_bytes(&packet->stream) >= 4) {
        const int32_t left = timestamp_valid(value) ? timestamp_time_left(value) : MULTI_TIMESTAMP_UNSET;
        bitstream_write_bytes(&packet->stream, &left, 4);
    }
}

void multi_read_timestamp(multi_packet* packet, timestamp* out, int32_t delay_ms)
{
    int32_t left = MULTI_TIMESTAMP_UNSET;
    bitstream_read_bytes(&packet->stream, &left, 4);
    if (left == MULTI_TIMESTAMP_UNSET) {
        timestamp_init_unset(out);
        return;
    }
    // A peer's value is clamped to the clock's half wrap, where timestamps
    // stop being comparable.
    int64_t fire = static_cast<int64_t>(left) - delay_ms;
    if (fire > k_clock_half_ms - 1) {
        fire = k_clock_half_ms - 1;
    } else if (fire < -(k_clock_half_ms - 1)) {
        fire = -(k_clock_half_ms - 1);
    }
    timestamp_set(out, static_cast<int32_t>(fire));
}

void multi_write_container(multi_packet* packet, const stream2_container* container)
{
    const char* const name = container != nullptr ? stream2_container_get_name(container) : nullptr;
    multi_write_string(packet, name != nullptr ? name : "");
}

stream2_container* multi_read_container(multi_packet* packet)
{
    // Any name that fits a message fits here, so a long name is looked up
    // rather than read as empty.
    char name[MULTI_PACKET_STORAGE];
    multi_read_string(packet, name, sizeof(name));
    // With no container defined there is nothing to find, whether or not
    // the streaming system has started.
    if (name[0] == 0 || stream2_container_count() == 0) {
        return nullptr;
    }
    return stream2_container_find(name);
}
