// Shared by the multiplayer core tests that look at the wire: datagrams
// built from message bytes, the messages a datagram or a connection's
// queues hold, and the datagrams the transport was handed.
#pragma once

#include <cstring>
#include <vector>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_transport.h"

namespace multi_test {

using bytes = std::vector<uint8_t>;

// The whole message a writer produced (header included).
inline bytes message_bytes(multi_packet* p)
{
    multi_packet_finish(p);
    return bytes(multi_packet_bytes(p), multi_packet_bytes(p) + multi_packet_size(p));
}

struct block {
    uint16_t id;
    std::vector<bytes> messages;
};

// A datagram: sequence, reliable blocks, the terminator, unreliable messages.
inline bytes datagram(uint16_t seq, const std::vector<block>& blocks, const std::vector<bytes>& tail)
{
    bytes d = {static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
    for (const block& b : blocks) {
        d.push_back(static_cast<uint8_t>(b.id >> 8));
        d.push_back(static_cast<uint8_t>(b.id));
        d.push_back(static_cast<uint8_t>(b.messages.size()));
        for (const bytes& m : b.messages) {
            d.insert(d.end(), m.begin(), m.end());
        }
    }
    d.push_back(0xFF);
    d.push_back(0xFF);
    for (const bytes& m : tail) {
        d.insert(d.end(), m.begin(), m.end());
    }
    return d;
}

// Cuts a run of whole messages into messages.
inline void split_messages(const uint8_t* data, uint32_t size, std::vector<bytes>* out)
{
    uint32_t offset = 0;
    multi_packet p;
    while (offset < size) {
        const uint32_t at = offset;
        if (!multi_packet_parse_next(&p, data, size, &offset)) {
            return;
        }
        out->emplace_back(data + at, data + offset);
    }
}

// Every message of a datagram, the reliable blocks' first.
inline std::vector<bytes> messages_in(const bytes& d)
{
    std::vector<bytes> out;
    uint32_t at = 2;
    multi_packet p;
    while (at + 2 <= d.size() && ((d[at] << 8) | d[at + 1]) != 0xFFFF) {
        const uint8_t count = d[at + 2];
        at += 3;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t start = at;
            if (!multi_packet_parse_next(&p, d.data(), static_cast<uint32_t>(d.size()), &at)) {
                return out;
            }
            out.emplace_back(d.begin() + start, d.begin() + at);
        }
    }
    at += 2;
    if (at < d.size()) {
        split_messages(d.data() + at, static_cast<uint32_t>(d.size() - at), &out);
    }
    return out;
}

// The messages queued on a connection and not yet sent (reliable blocks
// first); they are taken off the queues.
inline std::vector<bytes> take_queued(multi_connection* c)
{
    std::vector<bytes> out;
    for (const multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        if (b->id == -1) {
            split_messages(b->data, b->length, &out);
        }
    }
    split_messages(c->outgoing, c->outgoing_used, &out);
    multi_connection_return_unsent_blocks(c);
    c->outgoing_used = 0;
    return out;
}

// The messages of one type among `messages`.
inline std::vector<bytes> of_type(const std::vector<bytes>& messages, uint8_t type)
{
    std::vector<bytes> out;
    for (const bytes& m : messages) {
        if (!m.empty() && m[0] == type) {
            out.push_back(m);
        }
    }
    return out;
}

// The body of a message (after its 3- or 5-byte header).
inline bytes body_of(const bytes& m)
{
    const multi_packet_type* const type = m.empty() ? nullptr : multi_packet_type_get(m[0]);
    const size_t header = type != nullptr && type->order_stream != MULTI_NO_STREAM ? 5 : 3;
    return m.size() >= header ? bytes(m.begin() + static_cast<std::ptrdiff_t>(header), m.end()) : bytes{};
}

// A received message as a reader sees it.
struct reader {
    bytes data;
    multi_packet packet;
    explicit reader(const bytes& m) : data(m) { multi_packet_parse(&packet, data.data(), uint32_t(data.size()), 0); }
};

struct sent_datagram {
    multi_address to;
    bytes data;
};

inline std::vector<sent_datagram>& sent_datagrams()
{
    static std::vector<sent_datagram> sent;
    return sent;
}

// An impairment hook that keeps every datagram instead of sending it.
inline bool capture_datagram(const multi_address* to, const uint8_t* data, uint32_t length, void*)
{
    sent_datagrams().push_back({*to, bytes(data, data + length)});
    return true;
}

// Every message the transport was handed (datagrams in order), then cleared.
inline std::vector<bytes> take_sent_messages()
{
    std::vector<bytes> out;
    for (const sent_datagram& d : sent_datagrams()) {
        const std::vector<bytes> in = messages_in(d.data);
        out.insert(out.end(), in.begin(), in.end());
    }
    sent_datagrams().clear();
    return out;
}

}  // namespace multi_test
