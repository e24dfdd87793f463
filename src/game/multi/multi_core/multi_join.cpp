#include "game/multi/multi_core/multi_join.h"

#include <cstring>

#include "game/gamewide/content_sets.h"
#include "game/gamewide/missions.h"
#include "game/level/content_package_set.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_invites.h"
#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_rate_control.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_session_ops.h"
#include "game/multi/multi_core/synced_system.h"
#include "lib/jolib/util/time/clocks.h"

namespace {

constexpr uint32_t REASON_LEFT = 3;

// The join queue: one record, so one request is considered at a time. A
// second requester gets its connection and member slot but no record (and
// is not admitted) until the first is done.
struct join_record {
    bool used = false;
    multi_connection* connection = nullptr;
    uint32_t token = 0;
    bool invited = false;
    uint32_t state = MULTI_JOIN_RECORD_NEW;
    timestamp_realtime notice_timer{-1};
};

join_record g_join_record;
multi_join_decision_fn g_decision = nullptr;

void free_record()
{
    g_join_record = join_record{};
}

bool multi_join_begin(multi_packet* p, uint8_t type, int32_t kind)
{
    if (!multi_packet_begin(p, type)) {
        return false;
    }
    const int8_t k = static_cast<int8_t>(kind);
    bitstream_write_bytes(&p->stream, &k, 1);
    return true;
}

void write_u8(multi_packet* p, uint8_t value)
{
    bitstream_write_bytes(&p->stream, &value, 1);
}

void write_u32(multi_packet* p, uint32_t value)
{
    bitstream_write_bytes(&p->stream, &value, 4);
}

void write_content_set(multi_packet* p)
{
    uint8_t set[MULTI_CONTENT_SET_BYTES];
    content_packages_loaded_set(set);
    bitstream_write_bytes(&p->stream, set, sizeof(set));
}

void write_announcement(multi_packet* p, const multi_connection* member)
{
    write_u8(p, member->index);
    multi_address_write(&member->address, p);
    online_user_id_write(&member->user_ids, p);
    multi_connection_write_member_info(p, member);
    multi_write_wstring(p, member->name);
}

void send_refusal_on(multi_connection* c, int32_t reason)
{
    multi_packet p;
    if (multi_join_begin(&p, MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_REFUSED)) {
        write_u8(&p, static_cast<uint8_t>(reason));
        multi_packet_send(&p, c);
    }
}

void admit(multi_connection* c)
{
    multi_session* const s = c->session;
    if (s == nullptr || !multi_session_hosting(s)) {
        return;
    }
    multi_connection* const host = s->local;
    multi_packet p;
    if (multi_join_begin(&p, MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_ADMITTED)) {
        write_u8(&p, c->index);
        write_u8(&p, s->member_system != nullptr ? s->member_system->id : s->description.settings.synced_system_id);
        write_u8(&p, host->index);
        online_user_id_write(&host->user_ids, &p);
        multi_connection_write_member_info(&p, host);
        multi_write_wstring(&p, host->name);
        write_content_set(&p);
        write_u32(&p, s->game_clock.value);
        write_u32(&p, s->real_clock.value);
        multi_packet_send(&p, c);
    }
    synced_system_send_state_list(c, s);
    if (multi_join_begin(&p, MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_MEMBER_LIST)) {
        uint8_t count = 0;
        for (multi_connection* m = multi_session_ring_next(s, nullptr); m != nullptr;
             m = multi_session_ring_next(s, m)) {
            count = static_cast<uint8_t>(count + (m != host && m != c ? 1 : 0));
        }
        write_u8(&p, count);
        for (multi_connection* m = multi_session_ring_next(s, nullptr); m != nullptr;
             m = multi_session_ring_next(s, m)) {
            if (m != host && m != c) {
                write_announcement(&p, m);
            }
        }
        multi_packet_send(&p, c);
    }
    for (multi_connection* m = multi_session_ring_next(s, nullptr); m != nullptr; m = multi_session_ring_next(s, m)) {
        if (m != host && m != c) {
            multi_join_announce_member(m, c);
        }
    }
}

// The host of a listening session this machine offers, matching the ident.
multi_session* offered_session(const multi_session_description* description)
{
    multi_session* const s = multi_session_find(description);
    return s != nullptr && s == multi_session_get_listening() && multi_session_hosting(s) ? s : nullptr;
}

}  // namespace

// ---- the joining side ----

bool multi_join_write_request(multi_packet* p, const multi_session_description* description,
                              const multi_connection* local, uint32_t version, uint32_t token, bool invited)
{
    if (description == nullptr || local == nullptr ||
        !multi_join_begin(p, MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_REQUEST)) {
        return false;
    }
    write_u32(p, version);
    write_u32(p, multi_connection_wanted_budget(nullptr));
    write_u32(p, token);
    const uint8_t invited_bit = invited ? 1 : 0;
    bitstream_write_bits(&p->stream, &invited_bit, 1);
    multi_address_write(&local->address, p);
    multi_session_description_write(p, description);
    online_user_id_write(&multi_online_state_get()->local_ids, p);
    multi_connection_write_member_info(p, local);
    multi_write_wstring(p, local->name);
    write_content_set(p);
    return true;
}

void multi_session_send_join_request(multi_session* s, uint32_t token, bool invited)
{
    multi_packet p;
    if (s != nullptr && s->host != nullptr && s->host != s->local &&
        multi_join_write_request(&p, &s->description, s->local, MULTI_PROTOCOL_VERSION, token, invited)) {
        multi_packet_send(&p, s->host);
    }
}

// ---- receiving ----

void multi_join_handle_message(multi_packet* packet, multi_sender* sender)
{
    if (sender == nullptr || bitstream_remaining_bits(&packet->stream) < 8) {
        return;
    }
    const int32_t kind = bitstream_read_bits_ones_extended(&packet->stream, 8);
    if (kind == MULTI_JOIN_KIND_REQUEST) {
        multi_join_handle_request(packet, sender);
        return;
    }
    multi_connection* const from = sender->connection;
    multi_session* const s = from != nullptr ? from->session : nullptr;
    // Answers and announcements count only from the session's host, at a
    // machine that does not host it.
    if (s == nullptr || from != s->host || multi_session_hosting(s)) {
        return;
    }
    if (kind >= MULTI_JOIN_KIND_ADMITTED && kind <= MULTI_JOIN_KIND_MEMBER_LIST) {
        multi_session_join_answer(s, kind, packet);
    } else if (kind == MULTI_JOIN_KIND_NEW_MEMBER) {
        multi_join_add_announced_member(packet, from);
    }
}

void multi_join_handle_request(multi_packet* packet, multi_sender* sender)
{
    // Only a stranger asks to join, and only a machine that offers a
    // session it hosts answers.
    const multi_session* const listening = multi_session_get_listening();
    if (sender->connection != nullptr || sender->address == nullptr || !multi_session_hosting(listening)) {
        return;
    }
    if (mission_is_starting()) {
        multi_join_refuse(sender->address, MULTI_REFUSE_NOT_ALLOWED);
        return;
    }
    bitstream* const st = &packet->stream;
    uint32_t version = 0;
    bitstream_read_bytes(st, &version, 4);
    if (version != MULTI_PROTOCOL_VERSION) {
        multi_join_refuse(sender->address, MULTI_REFUSE_VERSION);
        return;
    }
    uint32_t rate = 0;
    uint32_t token = 0;
    uint8_t invited = 0;
    bitstream_read_bytes(st, &rate, 4);
    bitstream_read_bytes(st, &token, 4);
    bitstream_read_bits(st, &invited, 1);
    multi_address address;
    multi_address_read(&address, packet);
    multi_session_description description;
    multi_session_description_read(packet, &description);
    online_user_id ids;
    online_user_id_read(&ids, packet);
    // The requester is where its datagram came from, whatever it wrote.
    std::memcpy(&address, sender->address, MULTI_ADDRESS_ID_BYTES);
    // Over the peer-to-peer carrier the online services name the sender:
    // a body that names another product user is dropped unanswered.
    const bool online_sender = sender->address->ipv4 == 0;
    if (online_sender && !online_user_id_product_equal(&ids, sender->address->product_user_id)) {
        return;
    }
    multi_session* const s = offered_session(&description);
    if (s == nullptr) {
        multi_join_refuse(sender->address, MULTI_REFUSE_NO_SESSION);
        return;
    }
    // "Invited" is the requester's own claim: online, it counts only when
    // this host invited that product user to the session.
    if (!multi_session_is_lan(s) && !multi_online_invited(sender->address->product_user_id)) {
        invited = 0;
    }
    if (!multi_session_is_lan(s) && multi_session_find_connection_by_user(s, &ids) != nullptr) {
        return;
    }
    if (!multi_session_is_joinable(s, nullptr)) {
        // A requester that knew the session was closed gets no answer.
        if (description.settings.closed == 0) {
            multi_join_refuse(sender->address, MULTI_REFUSE_FULL);
        }
        return;
    }
    if (s->description.settings.permission == MULTI_PERMISSION_INVITE_ONLY && invited == 0) {
        multi_join_refuse(sender->address, MULTI_REFUSE_NOT_ALLOWED);
        return;
    }
    const uint8_t index = multi_session_free_index(s);
    multi_connection* const c =
        index != MULTI_NO_INDEX ? multi_connection_create(&address, index, s, &ids, false) : nullptr;
    if (c == nullptr) {
        return;
    }
    multi_connection_read_member_info(c, packet);
    multi_connection_read_name(c, packet);
    uint8_t set[MULTI_CONTENT_SET_BYTES] = {};
    bitstream_read_bytes(st, set, sizeof(set));
    content_set_store_peer(set);
    multi_connection_make_live(c);
    multi_session_add_member(s, c);
    if (!multi_session_is_lan(s)) {
        multi_session_register_member(s, c);
    }
    if (!g_join_record.used) {
        g_join_record.used = true;
        g_join_record.connection = c;
        g_join_record.token = token;
        g_join_record.invited = invited != 0;
        g_join_record.state = MULTI_JOIN_RECORD_NEW;
        timestamp_init_unset(&g_join_record.notice_timer);
    }
    // The rest of the datagram comes from a member now. The request itself
    // arrived before its connection existed, so its place in the ordered
    // stream is taken here: the requester's next message on it follows.
    sender->connection = c;
    sender->address = &c->address;
    const uint8_t stream = packet->type != nullptr ? packet->type->order_stream : MULTI_NO_STREAM;
    if (stream != MULTI_NO_STREAM) {
        c->expected_stream_seq[stream] = static_cast<uint16_t>(multi_packet_stream_seq(packet) + 1);
    }
}

void multi_join_add_announced_member(multi_packet* packet, multi_connection* from)
{
    multi_session* const s = from != nullptr ? from->session : nullptr;
    bitstream* const st = &packet->stream;
    if (s == nullptr || bitstream_remaining_bits(st) < 8) {
        return;
    }
    uint8_t index = MULTI_NO_INDEX;
    bitstream_read_bytes(st, &index, 1);
    multi_address address;
    multi_address_read(&address, packet);
    online_user_id ids;
    online_user_id_read(&ids, packet);
    multi_member_data data;
    multi_member_data_read(packet, &data);
    char16_t name[MULTI_NAME_CHARS] = {};
    multi_read_wstring(packet, name, MULTI_NAME_CHARS);
    if (index >= MULTI_MAX_CONNECTIONS || multi_session_find_member(s, index) != nullptr) {
        return;
    }
    multi_connection* const c = multi_connection_create(&address, index, s, &ids, false);
    if (c == nullptr) {
        return;
    }
    multi_member_data_apply(c, data);
    std::memcpy(c->name, name, sizeof(name));
    c->name[MULTI_NAME_CHARS - 1] = 0;
    multi_connection_refresh_display_name(c);
    multi_connection_make_live(c);
    multi_session_add_member(s, c);
}

bool multi_connection_make_live(multi_connection* c)
{
    if (c != nullptr && c->state > MULTI_STATE_SILENT) {
        c->state = MULTI_STATE_LIVE;
    }
    return true;
}

void multi_join_refuse(const multi_address* to, int32_t reason)
{
    multi_packet p;
    if (to != nullptr && multi_join_begin(&p, MULTI_TYPE_JOIN_UNREL, MULTI_JOIN_KIND_REFUSED)) {
        write_u8(&p, static_cast<uint8_t>(reason));
        multi_packet_send_to_address(&p, to);
    }
}

// ---- the host's pass ----

void multi_join_process()
{
    if (g_join_record.used) {
        multi_connection* const c = g_join_record.connection;
        const bool joinable = multi_session_is_joinable(c->session, c);
        const bool waiting =
            g_join_record.state == MULTI_JOIN_RECORD_WAITING || g_join_record.state == MULTI_JOIN_RECORD_DECIDING;
        if (!(waiting && joinable)) {
            if (!joinable) {
                if (g_join_record.state == MULTI_JOIN_RECORD_WAITING) {
                    g_join_record.state = MULTI_JOIN_RECORD_WITHDRAWN;
                    if (g_decision != nullptr) {
                        g_decision(1, c, g_join_record.invited);
                    }
                }
                free_record();
            } else if (g_join_record.state == MULTI_JOIN_RECORD_NEW) {
                if (g_decision != nullptr) {
                    g_join_record.state = MULTI_JOIN_RECORD_WAITING;
                    g_decision(0, c, g_join_record.invited);
                } else {
                    g_join_record.state = MULTI_JOIN_RECORD_ADMITTED;
                    admit(c);
                    free_record();
                }
            } else if (g_join_record.state == MULTI_JOIN_RECORD_ADMITTED) {
                admit(c);
                free_record();
            } else if (g_join_record.state == MULTI_JOIN_RECORD_WITHDRAWN ||
                       g_join_record.state == MULTI_JOIN_RECORD_REFUSED) {
                send_refusal_on(c, MULTI_REFUSE_BY_GAME);
                multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
                multi_connection_set_state(c, REASON_LEFT);
                free_record();
            }
        }
    }
    if (g_join_record.used &&
        (!timestamp_valid(g_join_record.notice_timer) || timestamp_realtime_elapsed(g_join_record.notice_timer))) {
        multi_packet p;
        if (multi_join_begin(&p, MULTI_TYPE_JOIN_UNREL, MULTI_JOIN_KIND_PENDING)) {
            write_u8(&p, g_join_record.connection->index);
            multi_packet_send(&p, g_join_record.connection);
        }
        timestamp_realtime_set(&g_join_record.notice_timer, MULTI_JOIN_NOTICE_MS);
    }
}

void multi_join_announce_member(multi_connection* target, multi_connection* member)
{
    multi_packet p;
    if (target != nullptr && member != nullptr &&
        multi_join_begin(&p, MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_NEW_MEMBER)) {
        write_announcement(&p, member);
        multi_packet_send(&p, target);
    }
}

void multi_join_set_decision_callback(multi_join_decision_fn callback)
{
    g_decision = callback;
    if (callback == nullptr && g_join_record.used && g_join_record.state == MULTI_JOIN_RECORD_WAITING) {
        g_join_record.state = MULTI_JOIN_RECORD_ADMITTED;
    }
}

void multi_join_clear_decision_callback()
{
    g_decision = nullptr;
}

void multi_join_clear()
{
    free_record();
    g_decision = nullptr;
}

void multi_join_connection_removed(multi_connection* c)
{
    if (!g_join_record.used || g_join_record.connection != c) {
        return;
    }
    if (g_join_record.state == MULTI_JOIN_RECORD_WAITING && g_decision != nullptr) {
        g_decision(1, c, g_join_record.invited);
    }
    free_record();
}

void multi_join_decide(multi_join_decision operation)
{
    if (!g_join_record.used) {
        return;
    }
    struct rule {
        uint32_t from;
        uint32_t to;
    };
    static constexpr rule RULES[] = {
        {MULTI_JOIN_RECORD_WAITING, MULTI_JOIN_RECORD_DECIDING},   // acknowledge
        {MULTI_JOIN_RECORD_DECIDING, MULTI_JOIN_RECORD_ADMITTED},  // admit after acknowledging
        {MULTI_JOIN_RECORD_WAITING, MULTI_JOIN_RECORD_ADMITTED},   // admit at once
        {MULTI_JOIN_RECORD_DECIDING, MULTI_JOIN_RECORD_REFUSED},   // refuse after acknowledging
        {MULTI_JOIN_RECORD_WAITING, MULTI_JOIN_RECORD_REFUSED},    // refuse at once
    };
    const uint32_t i = static_cast<uint32_t>(operation);
    if (i < sizeof(RULES) / sizeof(RULES[0]) && g_join_record.state == RULES[i].from) {
        g_join_record.state = RULES[i].to;
    }
}

multi_connection* multi_join_pending_connection(uint32_t state)
{
    return g_join_record.used && g_join_record.state == state ? g_join_record.connection : nullptr;
}

int32_t multi_join_record_state()
{
    return g_join_record.used ? static_cast<int32_t>(g_join_record.state) : -1;
}

// ---- member data ----

void multi_connection_write_member_info(multi_packet* p, const multi_connection* c)
{
    const uint8_t voice = c->voice != 0 ? 1 : 0;
    bitstream_write_bits(&p->stream, &c->player_net_id, 16);
    bitstream_write_bits(&p->stream, &voice, 1);
    bitstream_write_bits(&p->stream, &c->announced_rate, 32);
}

// ---- leaving ----

void multi_send_leave()
{
    multi_session* const s = multi_session_get_current();
    multi_connection* const local = s != nullptr ? s->local : nullptr;
    if (local == nullptr) {
        return;
    }
    for (multi_connection* c = multi_session_ring_next(s, nullptr); c != nullptr; c = multi_session_ring_next(s, c)) {
        if (c->local != 0 || c->state > MULTI_STATE_SILENT) {
            continue;
        }
        // The reliable messages still queued stay: they hold earlier places
        // of the ordered stream, and the member would hold "conn_left" back
        // for ever waiting for them.
        multi_connection_clear_objects(c);
        multi_packet p;
        if (multi_packet_begin(&p, MULTI_TYPE_CONN_LEFT)) {
            const int8_t reason = REASON_LEFT;
            write_u8(&p, local->index);
            bitstream_write_bytes(&p.stream, &reason, 1);
            multi_packet_send(&p, c);
        }
        multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
    }
}

void multi_connection_send_left(multi_connection* c, uint8_t index, int32_t reason)
{
    multi_packet p;
    if (c == nullptr || c->state > MULTI_STATE_SILENT || !multi_packet_begin(&p, MULTI_TYPE_CONN_LEFT)) {
        return;
    }
    const int8_t r = static_cast<int8_t>(reason);
    write_u8(&p, index);
    bitstream_write_bytes(&p.stream, &r, 1);
    multi_packet_send(&p, c);
    if (index == c->index) {
        multi_connection_send_datagram(c, MULTI_DATAGRAM_MAX);
        multi_connection_set_state(c, static_cast<uint32_t>(reason));
    }
}

void multi_connection_broadcast_left(multi_connection* c, int32_t reason)
{
    multi_session* const s = c != nullptr ? c->session : nullptr;
    for (multi_connection* m = multi_session_ring_next(s, nullptr); m != nullptr; m = multi_session_ring_next(s, m)) {
        if (m != c && m->local == 0 && m->state <= MULTI_STATE_SILENT) {
            multi_connection_send_left(m, c->index, reason);
        }
    }
}
