// The world the intake fuzz target and its seed program share: the core
// message types, the game's "misc_packet" (type 69) and an ordered and a
// plain reliable type (whose handler reads values, texts, an object
// reference and format arguments), one session this machine hosts and plays
// in, and a member at 127.0.0.1:5000.
#pragma once

#include <cstdint>
#include <vector>

#include "game/multi/multi_core/multi_codecs.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_game/multi_game_packets.h"

namespace multi_fuzz {

constexpr uint8_t TYPE_RELIABLE = 101;
constexpr uint8_t TYPE_ORDERED = 102;

// Reads its body the way game handlers do: strings bounded by the message.
inline void reading_handler(multi_packet* packet, multi_sender*)
{
    char text[32];
    uint32_t value = 0;
    bitstream_read_bytes(&packet->stream, &value, 4);
    multi_read_string(packet, text, sizeof(text));
    char16_t wide[16];
    multi_read_wstring(packet, wide, 16);
    bitstream_read_bits_ones_extended(&packet->stream, 13);
    object_handle handle = OBJECT_HANDLE_NONE;
    multi_read_object(packet, &handle);
    char16_t formatted[48];
    multi_read_format_args(formatted, 48, u"%d %s %5.1f %s %d %lf %d", packet);
}

struct world {
    multi_session session;
    multi_connection* local = nullptr;
    multi_connection* peer = nullptr;
    multi_address peer_address = multi_address_udp(0x7F000001, 5000);
    multi_address stranger_address = multi_address_udp(0x7F000001, 6000);
};

inline std::vector<std::vector<uint8_t>>& captured()
{
    static std::vector<std::vector<uint8_t>> datagrams;
    return datagrams;
}

inline bool capture(const multi_address*, const uint8_t* bytes, uint32_t length, void*)
{
    captured().emplace_back(bytes, bytes + length);
    return true;
}

inline world& setup()
{
    static world w;
    static bool ready = false;
    if (ready) {
        return w;
    }
    ready = true;
    multi_packet_table_clear();
    multi_core_register_packets();
    multi_game_register_packets();
    multi_packet_register(TYPE_RELIABLE, "f_rel", nullptr, reading_handler, MULTI_DIR_BOTH, 5, MULTI_NO_STREAM);
    multi_packet_register(TYPE_ORDERED, "f_ord", nullptr, reading_handler, MULTI_DIR_BOTH, 5, 1);
    multi_connections_init_pools();
    transport_set_impairment(&capture, nullptr);
    w.session.state = 3;
    w.session.target_state = 3;
    const multi_address none = multi_address_udp(0, 0);
    w.local = multi_connection_create(&none, 0, &w.session, nullptr, true);
    w.peer = multi_connection_create(&w.peer_address, 1, &w.session, nullptr, false);
    w.local->state = MULTI_STATE_LIVE;
    w.peer->state = MULTI_STATE_LIVE;
    multi_session_ring_add(&w.session, w.local);
    multi_session_ring_add(&w.session, w.peer);
    w.session.local = w.local;
    w.session.host = w.local;
    multi_session_set_listening(&w.session);
    multi_session_set_current(&w.session);
    return w;
}

}  // namespace multi_fuzz
