// Writes datagrams as the connection layer assembles them, every message
// kind written by the project's own writers: the seed corpus of the intake
// fuzz target. Each seed's first byte names the world it is meant for and
// its sender (multi_intake_setup.h).
#include <cstdarg>
#include <string>

#include "fuzz_seeds.h"
#include "game/gamewide/async_action.h"
#include "game/gamewide/debris_flows.h"
#include "game/gamewide/game_calendar.h"
#include "game/gamewide/gameplay_slots.h"
#include "game/gamewide/vegetation_switch.h"
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_lan.h"
#include "game/multi/multi_core/multi_session_ops.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/objects/base_object.h"
#include "multi/multi_intake_setup.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint8_t FROM_PEER = 0;
constexpr uint8_t FROM_STRANGER = 1;

uint8_t selector(multi_fuzz::world_mode mode, uint8_t sender)
{
    return static_cast<uint8_t>(mode << 1 | sender);
}

struct corpus {
    std::filesystem::path folder;
    uint32_t count = 0;
    bool ok = true;

    void add(uint8_t select, const bytes& datagram)
    {
        bytes seed{select};
        seed.insert(seed.end(), datagram.begin(), datagram.end());
        ok &= write_seed(folder, "datagram_" + std::to_string(count++) + ".bin", seed);
    }
    // Every datagram captured so far, for the world and sender.
    void add_captured(uint8_t select)
    {
        for (const bytes& d : multi_fuzz::captured()) {
            add(select, d);
        }
        multi_fuzz::captured().clear();
    }
};

void queue(multi_connection* c, uint8_t type, uint32_t value, const char* text)
{
    multi_packet p;
    if (!multi_packet_begin(&p, type)) {
        return;
    }
    bitstream_write_bytes(&p.stream, &value, 4);
    multi_write_string(&p, text);
    multi_write_wstring(&p, u"wide");
    multi_packet_send(&p, c);
}

// Format arguments behind the fields reading_handler reads first.
void write_format_args(multi_packet* p, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    multi_write_format_args(format, args, p);
    va_end(args);
}

void queue_with_args(multi_connection* c)
{
    multi_packet p;
    if (!multi_packet_begin(&p, multi_fuzz::TYPE_RELIABLE)) {
        return;
    }
    const uint32_t value = 5;
    bitstream_write_bytes(&p.stream, &value, 4);
    multi_write_string(&p, "args");
    multi_write_wstring(&p, u"w");
    const uint16_t bits = 0x1ABC;
    bitstream_write_bits(&p.stream, &bits, 13);
    multi_write_handle(&p, OBJECT_HANDLE_NONE);
    write_format_args(&p, u"%d %s %5.1f %s", int32_t{7}, u"text", 1.5, u"");
    multi_packet_send(&p, c);
}

// A member message of a core type with the given body bytes.
void queue_core(multi_connection* c, uint8_t type, std::initializer_list<uint8_t> body)
{
    multi_packet p;
    if (!multi_packet_begin(&p, type)) {
        return;
    }
    for (const uint8_t b : body) {
        bitstream_write_bytes(&p.stream, &b, 1);
    }
    multi_packet_send(&p, c);
}

// One message alone in reliable block `block` of a datagram.
bytes in_block(multi_packet* p, uint16_t block)
{
    multi_packet_finish(p);
    bytes d = {0, 1, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block), 1};
    d.insert(d.end(), multi_packet_bytes(p), multi_packet_bytes(p) + multi_packet_size(p));
    d.push_back(0xFF);
    d.push_back(0xFF);
    return d;
}

// The wire layer's own traffic and the member messages, from a member.
void member_traffic(corpus& out)
{
    multi_fuzz::world& w = multi_fuzz::setup(multi_fuzz::WORLD_MEMBER);
    multi_connection* const c = w.peer;
    multi_fuzz::captured().clear();
    queue(c, multi_fuzz::TYPE_RELIABLE, 1, "hello");
    queue(c, multi_fuzz::TYPE_ORDERED, 2, "ordered");
    queue(c, multi_fuzz::TYPE_ORDERED, 3, "next");
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    for (uint16_t id = 0; id < 5; ++id) {
        multi_connection_note_block(c, id);
    }
    multi_connection_note_datagram(c, 1);
    multi_connection_send_ack_reply(c, 50);
    multi_connection_send_acks(c);
    queue(c, multi_fuzz::TYPE_RELIABLE, 4, "");
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    queue_with_args(c);
    // Member information, state values, the link report, the link
    // maintenance and a member leaving: upd_conn, upd_state (a value, a
    // request), badcon, qos, bw_info, down_lmt, conn_left, hrtbeat.
    queue_core(c, 6, {1, 0x05, 0x10, 0x01, 0x00, 0xE0, 0x00, 0x00});
    queue_core(c, 25, {0, 42, 0, 0, 0});
    queue_core(c, 25, {1});
    queue_core(c, 8, {0x02, 0x00});
    queue_core(c, 16, {0x00, 0xE0, 0x01, 0x00});
    queue_core(c, 18, {0x00, 0xC0, 0x00, 0x00});
    queue_core(c, 20, {0x00, 0x20, 0x00, 0x00});
    queue_core(c, 28, {});
    queue_core(c, 22, {0});
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    // Hide requests ("misc_packet" sub-id 19) as the object model sends them.
    object_send_hide_request(c, 0x1001, true, true);
    object_send_hide_request(c, 0x0002, false, false);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    // The game core's messages as their senders write them: the host's
    // "game_clock", "actn_reqs" for actions of machine 1, and the debris
    // flows' operations (misc_packet sub-id 37), with an add-object message
    // built by hand (adding needs a live object to send).
    game_calendar_init();
    game_calendar_sync_send();
    async_action_finish(0x1005, nullptr);
    async_action_complete(0x1006);
    const int32_t flow = debris_flow_create(0, false);
    debris_flow_set_active(flow, vector3{1.0f, 2.0f, 3.0f}, vector3{0.0f, 0.0f, 1.0f}, 1.0f, 2.0f, 30.0f, 1.5f,
                           OBJECT_HANDLE_NONE, true, true, false);
    debris_flow_add_avoid_object(flow, OBJECT_HANDLE_NONE, false);
    debris_flow_set_inactive(flow, false);
    debris_flow_destroy(flow, false);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    multi_packet add;
    if (multi_packet_begin(&add, MULTI_GAME_TYPE_MISC_PACKET)) {
        const uint8_t sub_id = MISC_PACKET_DEBRIS_FLOW;
        const uint8_t op = DEBRIS_OP_ADD_OBJECT;
        const object_handle handle = 0x0000000100000002ull;
        const float speeds[3] = {1.0f, 2.0f, 0.5f};
        bitstream_write_bits(&add.stream, &sub_id, 8);
        bitstream_write_bits(&add.stream, &op, 4);
        bitstream_write_bytes(&add.stream, &flow, 4);
        bitstream_write_bytes(&add.stream, &handle, 8);
        bitstream_write_bytes(&add.stream, speeds, sizeof speeds);
        bitstream_write_bool(&add.stream, 1);
        bitstream_write_bool(&add.stream, 0);
        multi_packet_send(&add, c);
    }
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    // The vegetation switch (misc_packet sub-id 45) both ways as its sender
    // writes it, and an envelope whose sub-id lies beyond the table.
    vegetation_disable_set(true, VEGETATION_SYNC_PARTNER);
    vegetation_disable_set(false, VEGETATION_SYNC_PARTNER);
    multi_packet beyond;
    if (multi_packet_begin(&beyond, MULTI_GAME_TYPE_MISC_PACKET)) {
        const uint8_t sub_id = 200;
        bitstream_write_bits(&beyond.stream, &sub_id, 8);
        bitstream_write_bool(&beyond.stream, 1);
        multi_packet_send(&beyond, c);
    }
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    // "gameplay_changed" as the slot switch writes it: into a mission (the
    // four zero bytes), out of it (the mission end record), into a
    // diversion.
    for (const int32_t slot : {GAMEPLAY_SLOT_MISSION, GAMEPLAY_SLOT_NORMAL, GAMEPLAY_SLOT_DIVERSION}) {
        gameplay_slot_request(slot, nullptr);
        gameplay_slot_switch();
    }
    gameplay_slots_reset();
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);

    // Synced systems: joined, started, a value, the state list, a vote and
    // leaving, as this side writes them for the member.
    synced_system* const s = synced_system_find_or_create_by_id(50, w.session, true);
    synced_system_start(s, 3);
    synced_system_set_state(s, 4);
    synced_system_send_state_list(c, w.session);
    multi_packet vote;
    if (multi_packet_begin(&vote, MULTI_TYPE_SYNCED_SYS)) {
        const uint8_t fields[4] = {50, 6, 1, 1};
        bitstream_write_bytes(&vote.stream, fields, 4);
        multi_packet_send(&vote, c);
    }
    synced_system_reset(s);
    multi_connection_send_left(c, 1, 3);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    for (const uint8_t sender : {FROM_PEER, FROM_STRANGER}) {
        for (const bytes& d : multi_fuzz::captured()) {
            out.add(selector(multi_fuzz::WORLD_MEMBER, sender), d);
        }
    }
    multi_fuzz::captured().clear();
}

// Join requests from a stranger, and what the host answers; the answers are
// the joining world's seeds.
void join_traffic(corpus& out)
{
    multi_fuzz::world& w = multi_fuzz::setup(multi_fuzz::WORLD_HOST);
    const uint8_t to_host = selector(multi_fuzz::WORLD_HOST, FROM_STRANGER);
    for (const uint32_t version : {MULTI_PROTOCOL_VERSION - 1, MULTI_PROTOCOL_VERSION}) {
        multi_packet p;
        multi_join_write_request(&p, &w.session->description, w.local, version, 0x1234, version % 2 == 0);
        out.add(to_host, in_block(&p, 0));
    }
    multi_packet ping;
    if (multi_packet_begin(&ping, MULTI_TYPE_PING)) {
        const uint32_t version = MULTI_PROTOCOL_VERSION;
        const uint8_t zero = 0;
        bitstream_write_bytes(&ping.stream, &version, 4);
        bitstream_write_bits(&ping.stream, &zero, 8);
        multi_packet_finish(&ping);
        bytes d = {0, 0, 0xFF, 0xFF};
        d.insert(d.end(), multi_packet_bytes(&ping), multi_packet_bytes(&ping) + multi_packet_size(&ping));
        out.add(to_host, d);
    }
    // The stranger's request admitted: the admission, the state list, the
    // member list, the clock, a refusal, a notice, the pong of the host.
    multi_fuzz::captured().clear();
    multi_packet request;
    multi_join_write_request(&request, &w.session->description, w.local, MULTI_PROTOCOL_VERSION, 1, false);
    const bytes datagram = in_block(&request, 0);
    multi_receive_datagram(datagram.data(), static_cast<uint32_t>(datagram.size()), &w.stranger_address);
    multi_connection* const newcomer = multi_session_find_member(w.session, 1);
    if (newcomer != nullptr) {
        multi_join_process();
        multi_process();
        multi_connection_send_datagram(newcomer, MULTI_DATAGRAM_MAX);
        multi_join_announce_member(newcomer, w.local);
        multi_connection_send_datagram(newcomer, MULTI_DATAGRAM_MAX);
    }
    multi_join_refuse(&w.stranger_address, 8);
    multi_packet notice;
    if (multi_packet_begin(&notice, MULTI_TYPE_JOIN_UNREL)) {
        const uint8_t fields[2] = {3, 1};
        bitstream_write_bytes(&notice.stream, fields, 2);
        multi_packet_send_to_address(&notice, &w.stranger_address);
    }
    lan_send_pong(nullptr, w.session, false);
    out.add_captured(selector(multi_fuzz::WORLD_JOINER, FROM_PEER));
}

// The replication messages as this machine's writers make them for the
// member. The member's own body is written as if controlled here, so that
// the seeds name it as its controller would.
void replication_traffic(corpus& out)
{
    multi_fuzz::world& w = multi_fuzz::setup(multi_fuzz::WORLD_REPLICATION);
    multi_connection* const c = w.peer;
    if (c == nullptr || w.mine == nullptr || w.theirs == nullptr) {
        out.ok = false;
        return;
    }
    multi_fuzz::captured().clear();
    dc_master_object* const theirs = w.theirs;
    theirs->controller_index = w.local->index;
    // dc_create, dc_rupdate, dc_update (against the default state), the
    // hello reply, then the control messages and a dc_detach.
    dc_announce_create_all(theirs);
    theirs->header_pending = 0xFF;
    dc_send_rupdate(c);
    dc_build_update(c, 500);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    multi_packet hello;
    if (multi_packet_begin(&hello, DC_MSG_HELLO)) {
        const uint8_t zero = 0;
        const uint8_t generation = 1;
        bitstream_write_bits(&hello.stream, &zero, 1);
        bitstream_write_bytes(&hello.stream, &generation, 1);
        multi_packet_send(&hello, c);
    }
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    dc_give_control(theirs, c);
    dc_request_control(w.mine, nullptr, 0);
    dc_refuse_control(w.mine, c);
    dc_take_control(w.mine, 9, nullptr);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    multi_packet dirty;
    if (multi_packet_begin(&dirty, 12)) {
        const uint8_t count = 1;
        bitstream_write_bytes(&dirty.stream, &count, 1);
        bitstream_write_bytes(&dirty.stream, &w.mine->net_id, 2);
        multi_packet_send(&dirty, c);
    }
    dc_entry_detach_object(theirs, true);
    multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    out.add_captured(selector(multi_fuzz::WORLD_REPLICATION, FROM_PEER));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    corpus out;
    out.folder = *folder;
    member_traffic(out);
    join_traffic(out);
    replication_traffic(out);
    out.ok &= write_seed(*folder, "empty.bin", bytes{0, 0x00, 0x01, 0xFF, 0xFF});
    multi_fuzz::replication().stop();
    multi_core_stop();
    return out.ok && out.count != 0 ? 0 : 1;
}
