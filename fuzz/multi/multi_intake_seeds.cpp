// Writes datagrams as the connection layer assembles them: the seed corpus
// of the intake fuzz target.
#include <cstdarg>
#include <string>

#include "fuzz_seeds.h"
#include "game/gamewide/async_action.h"
#include "game/gamewide/debris_flows.h"
#include "game/gamewide/game_calendar.h"
#include "game/objects/base_object.h"
#include "multi/multi_intake_setup.h"

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    multi_fuzz::world& w = multi_fuzz::setup();
    multi_connection* const c = w.peer;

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
    // request), badcon, qos, bw_info, down_lmt, conn_left.
    queue_core(c, 6, {1, 0x05, 0x10, 0x01, 0x00, 0xE0, 0x00, 0x00});
    queue_core(c, 25, {0, 42, 0, 0, 0});
    queue_core(c, 25, {1});
    queue_core(c, 8, {0x02, 0x00});
    queue_core(c, 16, {0x00, 0xE0, 0x01, 0x00});
    queue_core(c, 18, {0x00, 0xC0, 0x00, 0x00});
    queue_core(c, 20, {0x00, 0x20, 0x00, 0x00});
    queue_core(c, 7, {1, 3});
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

    bool ok = true;
    uint32_t n = 0;
    for (const std::vector<uint8_t>& d : multi_fuzz::captured()) {
        for (const uint8_t sender : {0, 1}) {
            std::vector<uint8_t> seed{sender};
            seed.insert(seed.end(), d.begin(), d.end());
            ok &= write_seed(*folder, "datagram_" + std::to_string(n++) + ".bin", seed);
        }
    }
    const std::vector<uint8_t> empty_datagram = {0, 0x00, 0x01, 0xFF, 0xFF};
    ok &= write_seed(*folder, "empty.bin", empty_datagram);
    return ok && n != 0 ? 0 : 1;
}
