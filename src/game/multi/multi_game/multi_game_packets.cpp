#include "game/multi/multi_game/multi_game_packets.h"

#include "game/gamewide/async_action.h"
#include "game/gamewide/debris_flows.h"
#include "game/gamewide/game_calendar.h"
#include "game/gamewide/gameplay_message.h"
#include "game/gamewide/vegetation_switch.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/objects/base_object.h"

namespace {

using misc_handler = void (*)(multi_packet*, multi_sender*);

void misc_empty(multi_packet*, multi_sender*) {}

// The sub-table of "misc_packet"; entries whose owners are not built yet do
// nothing.
struct misc_handler_table {
    misc_handler entries[MISC_PACKET_ENTRIES];
};

constexpr misc_handler_table make_misc_handlers()
{
    misc_handler_table t{};
    for (misc_handler& entry : t.entries) {
        entry = misc_empty;
    }
    t.entries[MISC_PACKET_HIDE_REQUEST] = object_receive_hide_request;
    t.entries[MISC_PACKET_DEBRIS_FLOW] = receive_debris_flow;
    t.entries[MISC_PACKET_VEGETATION_DISABLE] = vegetation_disable_message_read;
    return t;
}

constexpr misc_handler_table k_misc_handlers = make_misc_handlers();

}  // namespace

bool multi_game_sender_is_member(const multi_sender* sender)
{
    if (sender == nullptr || sender->connection == nullptr) {
        return false;
    }
    const multi_connection* const connection = sender->connection;
    const multi_session* const session = multi_session_get_current();
    return session != nullptr && connection->session == session && connection != session->local &&
           multi_session_find_member(session, connection->index) == connection;
}

bool multi_game_packet_validate(multi_packet*, multi_sender* sender)
{
    const multi_session* const session = multi_session_get_current();
    return multi_game_sender_is_member(sender) && session->state == MULTI_SESSION_STARTED;
}

void multi_game_register_packets()
{
    constexpr uint8_t unreliable = MULTI_FLAG_MEMBER_ONLY | MULTI_FLAG_NEEDS_CONNECTION;
    constexpr uint8_t reliable = MULTI_FLAG_RELIABLE | unreliable;
    multi_packet_register(MULTI_GAME_TYPE_GAME_CLOCK, "game_clock", multi_game_packet_validate, receive_game_clock,
                          MULTI_DIR_HOST_TO_CLIENT, unreliable, MULTI_NO_STREAM);
    multi_packet_register(MULTI_GAME_TYPE_GAMEPLAY_CHANGED, "gameplay_changed", multi_game_packet_validate,
                          receive_gameplay_changed, MULTI_DIR_BOTH, reliable, MULTI_GAME_STREAM_GAMEPLAY);
    multi_packet_register(MULTI_GAME_TYPE_ACTN_REQS, "actn_reqs", multi_game_packet_validate, receive_actn_reqs,
                          MULTI_DIR_BOTH, reliable, MULTI_NO_STREAM);
    multi_packet_register(MULTI_GAME_TYPE_MISC_PACKET, "misc_packet", multi_game_packet_validate, dispatch_misc_packet,
                          MULTI_DIR_BOTH, reliable, MULTI_NO_STREAM);
}

void dispatch_misc_packet(multi_packet* packet, multi_sender* sender)
{
    if (!multi_game_sender_is_member(sender)) {
        return;
    }
    uint8_t sub_id = 0;
    bitstream_read_bits(&packet->stream, &sub_id, 8);
    if (sub_id < MISC_PACKET_ENTRIES) {
        k_misc_handlers.entries[sub_id](packet, sender);
    }
}
