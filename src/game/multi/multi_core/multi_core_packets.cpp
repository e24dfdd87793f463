// The core message types 0 to 32 and the send calls of a message.
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core_global_sync.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_lan.h"
#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"

namespace {

// Types whose handlers belong to parts of the core not built yet (voice):
// for now their messages are accepted and ignored.
void handler_not_yet(multi_packet*, multi_sender*) {}

bool synced_member_joined(multi_connection* connection, void* system)
{
    return synced_system_member_joined(static_cast<const synced_system*>(system), connection);
}

// Types the protocol keeps but gives no action.
void handler_empty(multi_packet*, multi_sender*) {}

void handler_no_connect(multi_packet* packet, multi_sender*)
{
    uint8_t index = 0;
    bitstream_read_bytes(&packet->stream, &index, 1);
}

struct core_type {
    uint8_t id;
    const char* name;
    int32_t direction;
    uint8_t flags;
    uint8_t stream;
    multi_packet_handler handler;
    multi_packet_validator validator;
};

constexpr uint8_t NONE = MULTI_NO_STREAM;

const core_type CORE_TYPES[] = {
    {0, "ping", 2, 0, NONE, lan_ping_handle_message, nullptr},
    {1, "pong", 2, 0, NONE, lan_pong_handle_message, nullptr},
    {2, "voice", 2, 6, NONE, handler_not_yet, nullptr},
    {3, "voice_info", 2, 7, 0, handler_not_yet, multi_validate_session_started},
    {4, "join_rel", 2, 1, 0, multi_join_handle_message, nullptr},
    {5, "join_unrel", 2, 0, NONE, multi_join_handle_message, nullptr},
    {6, "upd_conn", 2, 7, 0, multi_upd_conn_handler, nullptr},
    {7, "conn_left", 2, 7, 0, multi_conn_left_handle_message, nullptr},
    {8, "badcon", 1, 6, NONE, multi_badcon_handler, nullptr},
    {9, "dc_hello", 2, 7, 0, dc_hello_handler, nullptr},
    {10, "dc_rupdate", 2, 7, 0, dc_rupdate_handler, nullptr},
    {11, "dc_update", 2, 6, NONE, dc_apply_update, multi_validate_session_started},
    {12, "dc_dirty", 2, 6, NONE, dc_dirty_handler, multi_validate_session_started},
    {13, "dc_create", 2, 7, NONE, dc_create_handler, nullptr},
    {14, "dc_detach", 2, 7, NONE, dc_detach_handler, nullptr},
    {15, "dc_own", 2, 7, 0, dc_own_handler, nullptr},
    {16, "qos", 2, 7, NONE, multi_qos_handler, multi_validate_session_started},
    {17, "clock", 0, 7, NONE, multi_clock_handler, nullptr},
    {18, "bw_info", 1, 7, NONE, multi_bw_info_handler, nullptr},
    {19, "snd_lmt", 0, 7, NONE, multi_snd_lmt_handler, nullptr},
    {20, "down_lmt", 2, 7, NONE, multi_down_lmt_handler, nullptr},
    {21, "migrate", 2, 7, NONE, handler_empty, nullptr},
    {22, "post_migration", 2, 7, NONE, multi_post_migration_handler, multi_validate_session_started},
    {23, "modify_session", 0, 7, NONE, handler_empty, nullptr},
    {24, "ext_data", 2, 0, NONE, handler_empty, nullptr},
    {25, "upd_state", 2, 7, 0, multi_upd_state_handler, nullptr},
    {26, "synced_sys", 2, 7, 0, synced_system_handle_message, nullptr},
    {27, "ack_reply", 2, 2, NONE, multi_ack_reply_handler, nullptr},
    {28, "hrtbeat", 2, 7, NONE, handler_empty, nullptr},
    {29, "no_connect", 1, 7, NONE, handler_no_connect, nullptr},
    {30, "bulltaco", 2, 2, NONE, handler_empty, nullptr},
    {31, "acks", 2, 2, NONE, multi_acks_handler, nullptr},
    {32, "global", 2, 7, 0, global_sync_handle_message, nullptr},
};

bool recording(multi_packet* packet)
{
    if (!machinima_is_recording()) {
        return false;
    }
    multi_packet_finish(packet);
    if (packet->type != nullptr && packet->stream.data != nullptr) {
        machinima_record_message(multi_packet_bytes(packet), multi_packet_size(packet));
    }
    return true;
}

}  // namespace

void multi_core_register_packets()
{
    for (const core_type& t : CORE_TYPES) {
        multi_packet_register(t.id, t.name, t.validator, t.handler, t.direction, t.flags, t.stream);
    }
}

void multi_packet_send(multi_packet* packet, multi_connection* connection, multi_delivery_fn callback, void* user)
{
    if (recording(packet)) {
        return;
    }
    multi_packet_finish(packet);
    if (packet->type == nullptr || packet->length_field == nullptr || connection == nullptr) {
        return;
    }
    if ((packet->type->flags & MULTI_FLAG_RELIABLE) != 0) {
        multi_connection_queue_reliable(connection, packet, callback, user);
    } else {
        multi_connection_queue_unreliable(connection, packet);
    }
}

void multi_packet_send_all(multi_packet* packet, multi_session* session, multi_connection_predicate predicate,
                           void* argument)
{
    if (recording(packet)) {
        return;
    }
    multi_packet_finish(packet);
    if (session == nullptr || packet->type == nullptr || packet->length_field == nullptr) {
        return;
    }
    const bool reliable = (packet->type->flags & MULTI_FLAG_RELIABLE) != 0;
    if (predicate == nullptr) {
        if (reliable) {
            multi_session_queue_reliable_all(session, packet);
        } else {
            multi_session_queue_unreliable_all(session, packet);
        }
        return;
    }
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0 && predicate(c, argument)) {
            multi_packet_send(packet, c);
        }
    }
}

void multi_packet_send_to_synced(multi_packet* packet, const synced_system* system)
{
    multi_packet_send_all(packet, system != nullptr ? system->session : nullptr, synced_member_joined,
                          const_cast<synced_system*>(system));
}

void multi_packet_send_to_address(multi_packet* packet, const multi_address* address)
{
    if (recording(packet)) {
        return;
    }
    multi_packet_finish(packet);
    if (packet->type == nullptr || packet->length_field == nullptr || address == nullptr ||
        (packet->type->flags & (MULTI_FLAG_RELIABLE | MULTI_FLAG_NEEDS_CONNECTION)) != 0) {
        return;
    }
    multi_send_unconnected(address, packet);
}

void multi_packet_broadcast(multi_packet* packet)
{
    if (recording(packet)) {
        return;
    }
    multi_packet_finish(packet);
    if (packet->type == nullptr || packet->length_field == nullptr) {
        return;
    }
    multi_send_broadcast(packet);
}
