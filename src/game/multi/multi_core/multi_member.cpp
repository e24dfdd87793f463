#include "game/multi/multi_core/multi_member.h"

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/coop_session.h"

namespace {

constexpr uint8_t TYPE_UPD_CONN = 6;
constexpr uint8_t TYPE_DOWN_LMT = 20;
constexpr uint8_t TYPE_UPD_STATE = 25;

// Each "down_lmt" holds the wanted rate for 30 s longer than the one
// before. The count is capped so that a peer that keeps sending it can
// neither overflow the duration nor push it past half the clock's wrap,
// where a timer would read as fired (about 10 days at the cap).
constexpr int32_t DOWN_LIMIT_HOLD_MS = 30000;
constexpr int32_t DOWN_LIMIT_MAX_COUNT = 29000;
static_assert(int64_t{DOWN_LIMIT_MAX_COUNT} * DOWN_LIMIT_HOLD_MS < k_clock_half_ms);

multi_connection* sender_connection(multi_sender* sender)
{
    return sender != nullptr ? sender->connection : nullptr;
}

uint32_t read_u32(multi_packet* packet)
{
    uint32_t value = 0;
    bitstream_read_bits(&packet->stream, &value, 32);
    return value;
}

bool begin_state_value(multi_packet* p, uint32_t value)
{
    if (!multi_packet_begin(p, TYPE_UPD_STATE)) {
        return false;
    }
    const uint8_t kind = 0;
    bitstream_write_bits(&p->stream, &kind, 8);
    bitstream_write_bits(&p->stream, &value, 32);
    return true;
}

}  // namespace

void multi_upd_conn_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from == nullptr || from->session == nullptr) {
        return;
    }
    bitstream* const s = &packet->stream;
    uint8_t index = 0;
    bitstream_read_bits(s, &index, 8);
    multi_connection* const member = multi_session_find_member(from->session, index);
    if (member == nullptr) {
        return;
    }
    if (index != from->index && !multi_connection_is_host(from)) {
        return;
    }
    uint16_t net_id = 0;
    uint8_t voice = 0;
    uint32_t rate = 0;
    bitstream_read_bits(s, &net_id, 16);
    bitstream_read_bits(s, &voice, 1);
    bitstream_read_bits(s, &rate, 32);
    member->player_net_id = net_id;
    member->voice = voice;
    member->announced_rate = rate;
}

void multi_send_state_value(multi_connection* to, uint32_t value)
{
    multi_packet p;
    if (to != nullptr && begin_state_value(&p, value)) {
        multi_packet_send(&p, to);
    }
}

void multi_upd_state_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from == nullptr) {
        return;
    }
    bitstream* const s = &packet->stream;
    int32_t kind = 0;
    if (bitstream_remaining_bits(s) >= 8) {
        kind = bitstream_read_bits_ones_extended(s, 8);
    }
    if (kind == 1) {
        multi_connection* const local = from->session != nullptr ? from->session->local : nullptr;
        if (local != nullptr) {
            multi_send_state_value(from, local->member_state);
        }
        return;
    }
    if (kind != 0) {
        return;
    }
    uint32_t value = 0;
    bitstream_read_bits(s, &value, 32);
    if (value == from->member_state) {
        return;
    }
    from->member_state = value;
    if (from->local != 0 && from->session != nullptr) {
        multi_packet p;
        if (begin_state_value(&p, value)) {
            multi_packet_send_all(&p, from->session);
        }
    }
}

void multi_badcon_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from == nullptr) {
        return;
    }
    uint16_t flags = 0;
    bitstream_read_bits(&packet->stream, &flags, 16);
    from->link_flags = flags;
    timestamp_realtime_set(&from->link_flag_timer, MULTI_LINK_FLAG_MS);
}

void multi_conn_left_handle_message(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from == nullptr || from->session == nullptr) {
        return;
    }
    multi_session* const session = from->session;
    uint8_t index = 0;
    bitstream_read_bits(&packet->stream, &index, 8);
    const int32_t reason =
        bitstream_remaining_bits(&packet->stream) >= 8 ? bitstream_read_bits_ones_extended(&packet->stream, 8) : 0;
    multi_connection* const member = multi_session_find_member(session, index);
    if (member == nullptr) {
        return;
    }
    if (member != from && !multi_connection_is_host(from)) {
        return;
    }
    multi_connection_set_state(member, static_cast<uint32_t>(reason));
    if (member == session->local && session == multi_session_get_current()) {
        coop_member_removed(session);
        coop_session_end_notice(reason == 3 ? 6 : reason == 15 ? 7 : 1);
    } else if (multi_connection_is_host(member) && reason == 3) {
        coop_session_end_notice(6);
    }
}

void multi_connection_send_member_info(multi_connection* c)
{
    if (c == nullptr || c->session == nullptr) {
        return;
    }
    multi_packet p;
    if (!multi_packet_begin(&p, TYPE_UPD_CONN)) {
        return;
    }
    bitstream_write_bits(&p.stream, &c->index, 8);
    bitstream_write_bits(&p.stream, &c->player_net_id, 16);
    const uint8_t voice = c->voice != 0 ? 1 : 0;
    bitstream_write_bits(&p.stream, &voice, 1);
    bitstream_write_bits(&p.stream, &c->announced_rate, 32);
    for (multi_connection* m = multi_session_ring_next(c->session, nullptr); m != nullptr;
         m = multi_session_ring_next(c->session, m)) {
        if (m != c && m->local == 0 && m->state <= MULTI_STATE_PENDING) {
            multi_packet_send(&p, m);
        }
    }
}

void multi_qos_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from != nullptr) {
        from->qos_value = read_u32(packet);
    }
}

void multi_bw_info_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from == nullptr) {
        return;
    }
    from->announced_rate = read_u32(packet);
    if (from->player_net_id != 0) {
        multi_connection_send_member_info(from);
    }
}

void multi_send_down_limit()
{
    multi_session* const session = multi_session_get_current();
    multi_packet p;
    if (session == nullptr || !multi_packet_begin(&p, TYPE_DOWN_LMT)) {
        return;
    }
    const uint32_t rate = multi_measure_receive_rate();
    bitstream_write_bits(&p.stream, &rate, 32);
    multi_packet_send_all(&p, session);
}

void multi_snd_lmt_handler(multi_packet*, multi_sender* sender)
{
    if (sender_connection(sender) != nullptr) {
        multi_send_down_limit();
    }
}

void multi_down_lmt_handler(multi_packet* packet, multi_sender* sender)
{
    multi_connection* const from = sender_connection(sender);
    if (from == nullptr) {
        return;
    }
    from->wanted_rate = read_u32(packet);
    if (from->wanted_rate_count < DOWN_LIMIT_MAX_COUNT) {
        ++from->wanted_rate_count;
    } else {
        from->wanted_rate_count = DOWN_LIMIT_MAX_COUNT;
    }
    timestamp_realtime_set(&from->wanted_rate_timer, from->wanted_rate_count * DOWN_LIMIT_HOLD_MS);
    multi_share_bandwidth();
}
