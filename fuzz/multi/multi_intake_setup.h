// The worlds the intake fuzz target and its seed program share: the core
// message types, the game's messages ("gameplay_changed", type 52, and
// "misc_packet", type 69, among them),
// an ordered and a plain reliable type (whose handler
// reads values, texts, an object reference and format arguments), over the
// started co-op core. Each input builds its world afresh, so that whatever
// one input did, the next finds the world as described:
//   0 member  this machine hosts a LAN session; a member at 127.0.0.1:5000;
//   1 host    this machine hosts a listening LAN session alone (a stranger
//             may ask to join);
//   2 joiner  this machine is joining the session hosted at 127.0.0.1:5000.
//   3 replication  the member world with replication running on both
//             machines (the test body registered, value 2), body 1 bound
//             to an entry controlled here and body 2 to one of the member's
//             (net id 0x1001), both known to the member.
// The first byte of an input picks the world (bits 1-2) and the sender
// (bit 0: 0 the address 127.0.0.1:5000, 1 a stranger at :6000); the rest is
// the datagram.
#pragma once

#include <cstdint>
#include <vector>

#include "coop_node/dc_test_body.h"
#include "coop_node/dc_test_replication.h"
#include "game/gamewide/core_pools.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_codecs.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/multi_game_packets.h"

namespace multi_fuzz {

constexpr uint8_t TYPE_RELIABLE = 101;
constexpr uint8_t TYPE_ORDERED = 102;
constexpr uint32_t LOCAL_IPV4 = 0x7F000001;

enum world_mode : uint8_t { WORLD_MEMBER = 0, WORLD_HOST = 1, WORLD_JOINER = 2, WORLD_REPLICATION = 3 };
constexpr uint32_t WORLD_COUNT = 4;
constexpr uint16_t PEER_BODY_NET_ID = 0x1001;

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
    multi_session* session = nullptr;
    multi_connection* local = nullptr;
    multi_connection* peer = nullptr;  // the member, or the host being joined
    multi_address peer_address = multi_address_udp(LOCAL_IPV4, 5000);
    multi_address stranger_address = multi_address_udp(LOCAL_IPV4, 6000);
    dc_master_object* mine = nullptr;    // replication world: controlled here
    dc_master_object* theirs = nullptr;  // ... and by the member
};

// Never destroyed: at exit the core it would detach from is gone already.
inline dc_test_replication& replication()
{
    static dc_test_replication* const r = new dc_test_replication();
    return *r;
}

// Replication running on both machines with the two shared bodies.
inline void start_replication(world& w)
{
    dc_net_id_set_counter(1);
    if (!replication().start(w.session, DC_TEST_BODY_TYPE_ID) || w.peer == nullptr) {
        return;
    }
    synced_system* const system = replication().system();
    system->members[w.peer->index].joined = 1;
    system->members[w.peer->index].started = 1;
    system->members[w.peer->index].value = 2;
    dc_test_body_clear_all();
    dc_test_body_state rest{};
    rest.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    rest.hit_points = 5;
    dc_test_body_place(1, rest);
    dc_test_body_place(2, rest);
    w.mine = dc_create_entry(1, DC_TEST_BODY_TYPE_ID);
    w.theirs = dc_create_entry_with_id(2, DC_TEST_BODY_TYPE_ID, PEER_BODY_NET_ID);
    for (dc_master_object* e : {w.mine, w.theirs}) {
        if (e != nullptr) {
            dc_entry_state_for(e, w.peer->index)->presence_flags = 1;
        }
    }
    if (w.theirs != nullptr) {
        w.theirs->controller_index = w.peer->index;
    }
    w.peer->objects_awaiting_count = 0;
}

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

inline multi_session_settings lan_settings()
{
    multi_session_settings s;
    s.synced_system_id = 1;
    s.closed = 0;
    s.max_members = 2;
    s.flags = MULTI_SESSION_FLAG_LAN;
    return s;
}

// Builds the world of the mode from a fresh core.
inline world& setup(world_mode mode = WORLD_MEMBER)
{
    static world w;
    static bool once = false;
    if (!once) {
        once = true;
        multi_packet_table_clear();
        multi_core_register_packets();
        multi_game_register_packets();
        multi_packet_register(TYPE_RELIABLE, "f_rel", nullptr, reading_handler, MULTI_DIR_BOTH, 5, MULTI_NO_STREAM);
        multi_packet_register(TYPE_ORDERED, "f_ord", nullptr, reading_handler, MULTI_DIR_BOTH, 5, 1);
        memory_create_core_pools();
        multi_set_local_ipv4(LOCAL_IPV4);
        transport_set_impairment(&capture, nullptr);
    }
    // Replication goes first: its entries name the connections.
    replication().stop();
    w.mine = nullptr;
    w.theirs = nullptr;
    multi_core_stop();
    multi_core_start();
    w.session = multi_session_create();
    w.local = w.session != nullptr ? w.session->local : nullptr;
    w.peer = nullptr;
    if (w.session == nullptr) {
        return w;
    }
    multi_session_set_current(w.session);
    multi_session_settings settings = lan_settings();
    if (mode == WORLD_REPLICATION) {
        settings.synced_system_id = 2;  // the member-state system is not replication's
    }
    if (mode == WORLD_JOINER) {
        multi_session_description d;
        d.address_word = LOCAL_IPV4;
        d.host_address = w.peer_address;
        d.settings = settings;
        multi_session_join(w.session, &d, 0);
        w.peer = w.session->host != w.local ? w.session->host : nullptr;
        return w;
    }
    multi_session_set_listening(w.session);
    multi_session_host(w.session, &settings);
    if (mode == WORLD_MEMBER || mode == WORLD_REPLICATION) {
        w.peer = multi_connection_create(&w.peer_address, 1, w.session, nullptr, false);
        if (w.peer != nullptr) {
            multi_connection_make_live(w.peer);
            multi_session_add_member(w.session, w.peer);
            w.peer->synced_state = 1;
        }
    }
    if (mode == WORLD_REPLICATION) {
        start_replication(w);
    }
    return w;
}

}  // namespace multi_fuzz
