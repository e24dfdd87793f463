#include "game/multi/multi_core/multi_member.h"

#include <algorithm>

#include "game/interface/localization/localization_filter.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_clock.h"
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
    multi_connection_read_member_info(member, packet);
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

// ---- liveness and link statistics ----

namespace {

constexpr uint32_t LOSS_MIN_RECORDS = 20;
constexpr uint32_t RECORD_AGE_MS = 1000;
constexpr float LINK_ABOVE_AVERAGE = 0.05f;
constexpr float LINK_LOSS_HIGH = 0.15f;
constexpr uint32_t LINK_REPORT_MIN_BYTES = 4;
constexpr uint8_t TYPE_BADCON = 8;

struct rate_sum {
    uint64_t bits = 0;
    uint32_t oldest_age = 0;
    bool any = false;
};

void add_records(const multi_connection* c, int32_t mode, uint32_t now, rate_sum* sum)
{
    for (uint32_t i = 0; i < c->current_send_record; ++i) {
        const multi_send_record& r = c->send_records[i];
        const uint32_t age = now - r.time_sent;
        if (mode == 1 && r.acknowledged == 0 && age >= RECORD_AGE_MS) {
            continue;
        }
        sum->bits += r.bits_sent;
        sum->oldest_age = sum->any ? std::max(sum->oldest_age, age) : age;
        sum->any = true;
    }
}

}  // namespace

bool multi_connection_check_alive(multi_connection* c)
{
    if (c == nullptr || c->state > MULTI_STATE_PENDING) {
        return false;
    }
    if (c->state == MULTI_STATE_PENDING) {
        return true;
    }
    const uint32_t silence = multi_now_ms() - c->last_receive_time;
    if (silence > MULTI_TIMED_OUT_MS) {
        multi_connection_set_state(c, MULTI_STATE_TIMED_OUT);
        return false;
    }
    return silence <= MULTI_SILENT_MS;
}

float multi_connection_loss_ratio(const multi_connection* c)
{
    const uint32_t now = multi_now_ms();
    uint32_t counted = 0;
    uint32_t lost = 0;
    for (uint32_t i = 0; i < c->current_send_record; ++i) {
        const multi_send_record& r = c->send_records[i];
        if (r.excluded != 0 || now - r.time_sent <= RECORD_AGE_MS) {
            continue;
        }
        ++counted;
        lost += r.acknowledged == 0 ? 1 : 0;
    }
    return counted >= LOSS_MIN_RECORDS ? static_cast<float>(lost) / static_cast<float>(counted) : 0.0f;
}

uint32_t multi_connection_bit_rate(const multi_connection* c, int32_t mode)
{
    const uint32_t now = multi_now_ms();
    rate_sum sum;
    if (c->local != 0) {
        multi_connection* all[MULTI_MAX_CONNECTIONS];
        const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
        for (uint32_t i = 0; i < count; ++i) {
            if (all[i]->local == 0 && all[i]->state <= MULTI_STATE_SILENT) {
                add_records(all[i], mode, now, &sum);
            }
        }
    } else if (c->state <= MULTI_STATE_SILENT) {
        add_records(c, mode, now, &sum);
    }
    if (!sum.any) {
        return 0;
    }
    const float seconds = std::max(1.0f, static_cast<float>(sum.oldest_age) / 1000.0f);
    return static_cast<uint32_t>(static_cast<float>(sum.bits) / seconds);
}

uint16_t multi_link_flags(const float ratio[2], const bool noted[2])
{
    const uint32_t n = (noted[0] ? 1u : 0u) + (noted[1] ? 1u : 0u);
    const float average = n != 0 ? ((noted[0] ? ratio[0] : 0.0f) + (noted[1] ? ratio[1] : 0.0f)) / n : 0.0f;
    uint16_t flags = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        if (noted[i] && (ratio[i] - LINK_ABOVE_AVERAGE > average || ratio[i] > LINK_LOSS_HIGH)) {
            flags = static_cast<uint16_t>(flags | (1u << i));
        }
    }
    return flags;
}

void multi_connection_report_link(multi_connection* c, uint32_t leftover)
{
    if (c == nullptr || (leftover <= LINK_REPORT_MIN_BYTES && c->local == 0)) {
        return;
    }
    const multi_session* const session = multi_session_get_current();
    if (session == nullptr) {
        return;
    }
    float ratio[2] = {0.0f, 0.0f};
    bool noted[2] = {false, false};
    for (multi_connection* m = multi_session_ring_next(session, nullptr); m != nullptr;
         m = multi_session_ring_next(session, m)) {
        if (m->index >= 2) {
            return;  // the flags have room for two members only
        }
        if (m->local == 0) {
            ratio[m->index] = multi_connection_loss_ratio(m);
            noted[m->index] = true;
        }
    }
    const uint16_t flags = multi_link_flags(ratio, noted);
    if (c->local != 0) {
        c->link_flags = flags;
        timestamp_realtime_set(&c->link_flag_timer, MULTI_LINK_FLAG_MS);
        return;
    }
    multi_packet p;
    if (multi_packet_begin(&p, TYPE_BADCON)) {
        bitstream_write_bits(&p.stream, &flags, 16);
        multi_packet_send(&p, c);
    }
}

// ---- member data ----

void multi_member_data_read(multi_packet* packet, multi_member_data* out)
{
    bitstream* const s = &packet->stream;
    *out = multi_member_data{};
    bitstream_read_bits(s, &out->player_net_id, 16);
    bitstream_read_bits(s, &out->voice, 1);
    bitstream_read_bits(s, &out->announced_rate, 32);
}

void multi_member_data_apply(multi_connection* c, const multi_member_data& data)
{
    c->player_net_id = data.player_net_id;
    c->voice = data.voice;
    c->announced_rate = data.announced_rate;
}

void multi_connection_read_member_info(multi_connection* c, multi_packet* packet)
{
    multi_member_data data;
    multi_member_data_read(packet, &data);
    multi_member_data_apply(c, data);
}

void multi_connection_read_name(multi_connection* c, multi_packet* packet)
{
    multi_read_wstring(packet, c->name, MULTI_NAME_CHARS);
    c->name[MULTI_NAME_CHARS - 1] = 0;
    multi_connection_refresh_display_name(c);
}

void multi_connection_refresh_display_name(multi_connection* c)
{
    localization_filter_string(c->display_name, MULTI_NAME_CHARS, c->name, 0);
}

void multi_connection_set_state_value(multi_connection* c, uint32_t value)
{
    if (c == nullptr || c->member_state == value) {
        return;
    }
    c->member_state = value;
    multi_packet p;
    if (c->local != 0 && c->session != nullptr && begin_state_value(&p, value)) {
        multi_packet_send_all(&p, c->session);
    }
}

void multi_connection_request_state(multi_connection* c)
{
    multi_packet p;
    if (c == nullptr || c->local != 0 || !multi_packet_begin(&p, TYPE_UPD_STATE)) {
        return;
    }
    const uint8_t kind = 1;
    bitstream_write_bits(&p.stream, &kind, 8);
    multi_packet_send(&p, c);
}

ebn_object* multi_connection_get_player(const multi_connection* c)
{
    if (c == nullptr || c->player_net_id == DC_NET_ID_INVALID) {
        return nullptr;
    }
    ebn_object* const object = object_handle_table_find(object_from_net_id(c->player_net_id));
    return object_is_type(object, OBJECT_TYPE_PLAYER) ? object : nullptr;
}
