// The local layer's packet form (online_sdk_local.h).
#include <cstring>

#include "platform/online/online_sdk_local.h"

namespace {

constexpr uint8_t MAGIC[4] = {'L', 'P', '2', 'P'};

// Texts: 1 to `max` bytes, no terminator inside.
bool text_fits(const char* text, uint32_t max, uint32_t* length)
{
    const size_t n = strnlen(text, max + 1);
    if (n == 0 || n > max) {
        return false;
    }
    *length = static_cast<uint32_t>(n);
    return true;
}

struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool take(size_t n, const uint8_t** out)
    {
        if (size - at < n) {
            return false;
        }
        *out = data + at;
        at += n;
        return true;
    }
    bool byte(uint8_t* out)
    {
        const uint8_t* p = nullptr;
        if (!take(1, &p)) {
            return false;
        }
        *out = *p;
        return true;
    }
    // A u8-length text of 1 to `max` bytes with no zero byte inside.
    bool text(char* out, uint32_t max)
    {
        uint8_t length = 0;
        const uint8_t* p = nullptr;
        if (!byte(&length) || length == 0 || length > max || !take(length, &p) ||
            std::memchr(p, 0, length) != nullptr) {
            return false;
        }
        std::memcpy(out, p, length);
        out[length] = 0;
        return true;
    }
};

}  // namespace

uint32_t online_local_packet_write(const online_local_packet& packet, uint8_t* out, uint32_t capacity)
{
    uint32_t sender_length = 0;
    uint32_t socket_length = 0;
    if (!text_fits(packet.sender, ONLINE_LOCAL_ID_MAX, &sender_length) ||
        !text_fits(packet.socket_name, ONLINE_LOCAL_SOCKET_NAME_MAX, &socket_length) ||
        packet.payload_size > ONLINE_LOCAL_PAYLOAD_MAX || (packet.payload_size > 0 && packet.payload == nullptr) ||
        packet.kind > ONLINE_LOCAL_CLOSE) {
        return 0;
    }
    const uint32_t total = 4 + 1 + 1 + 1 + sender_length + 1 + socket_length + 1 + 2 + packet.payload_size;
    if (out == nullptr || capacity < total) {
        return 0;
    }
    uint8_t* p = out;
    std::memcpy(p, MAGIC, 4);
    p += 4;
    *p++ = ONLINE_LOCAL_PACKET_VERSION;
    *p++ = packet.kind;
    *p++ = static_cast<uint8_t>(sender_length);
    std::memcpy(p, packet.sender, sender_length);
    p += sender_length;
    *p++ = static_cast<uint8_t>(socket_length);
    std::memcpy(p, packet.socket_name, socket_length);
    p += socket_length;
    *p++ = packet.channel;
    *p++ = static_cast<uint8_t>(packet.payload_size & 0xFF);
    *p++ = static_cast<uint8_t>(packet.payload_size >> 8);
    if (packet.payload_size > 0) {
        std::memcpy(p, packet.payload, packet.payload_size);
    }
    return total;
}

bool online_local_packet_read(const uint8_t* data, size_t size, online_local_packet* out)
{
    if (data == nullptr || out == nullptr) {
        return false;
    }
    reader r{data, size};
    const uint8_t* magic = nullptr;
    uint8_t version = 0;
    uint8_t kind = 0;
    online_local_packet packet;
    if (!r.take(4, &magic) || std::memcmp(magic, MAGIC, 4) != 0 || !r.byte(&version) ||
        version != ONLINE_LOCAL_PACKET_VERSION || !r.byte(&kind) || kind > ONLINE_LOCAL_CLOSE ||
        !r.text(packet.sender, ONLINE_LOCAL_ID_MAX) || !r.text(packet.socket_name, ONLINE_LOCAL_SOCKET_NAME_MAX) ||
        !r.byte(&packet.channel)) {
        return false;
    }
    const uint8_t* length_bytes = nullptr;
    if (!r.take(2, &length_bytes)) {
        return false;
    }
    const uint32_t length = static_cast<uint32_t>(length_bytes[0]) | (static_cast<uint32_t>(length_bytes[1]) << 8);
    if (length > ONLINE_LOCAL_PAYLOAD_MAX || !r.take(length, &packet.payload) || r.at != size) {
        return false;
    }
    packet.kind = static_cast<online_local_packet_kind>(kind);
    packet.payload_size = length;
    *out = packet;
    return true;
}
