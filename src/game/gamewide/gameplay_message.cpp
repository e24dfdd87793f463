#include "game/gamewide/gameplay_message.h"

#include "game/gamewide/gameplay_slots.h"
#include "game/missions/mission_end.h"
#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/multi_game_packets.h"

namespace {

constexpr uint32_t GAMEPLAY_CHANGED_SLOT_BITS = 8;
constexpr uint32_t GAMEPLAY_CHANGED_PAD_BYTES = 4;

bool gameplay_message_slot_is_activity_or_mission(int32_t slot)
{
    return slot == GAMEPLAY_SLOT_ACTIVITY || slot == GAMEPLAY_SLOT_MISSION;
}

}  // namespace

bool gameplay_changed_write(multi_packet* packet, int32_t from, int32_t to)
{
    if (!multi_packet_begin(packet, MULTI_GAME_TYPE_GAMEPLAY_CHANGED)) {
        return false;
    }
    const auto slot = static_cast<uint8_t>(to);
    bitstream_write_bits(&packet->stream, &slot, GAMEPLAY_CHANGED_SLOT_BITS);
    if (gameplay_message_slot_is_activity_or_mission(to)) {
        const uint8_t zero[GAMEPLAY_CHANGED_PAD_BYTES] = {};
        bitstream_write_bytes(&packet->stream, zero, sizeof zero);
    }
    if (gameplay_message_slot_is_activity_or_mission(from)) {
        mission_end_record_write(packet);
    }
    return true;
}

void gameplay_changed_send(multi_packet* packet)
{
    multi_session* const session = multi_session_get_current();
    if (session == nullptr) {
        return;
    }
    if (multi_session_hosting(session)) {
        multi_packet_send_all(packet, session);
    } else if (session->host != nullptr && session->host != session->local) {
        multi_packet_send(packet, session->host);
    }
}

void receive_gameplay_changed(multi_packet* packet, multi_sender* sender)
{
    if (!multi_game_sender_is_member(sender)) {
        return;
    }
    const multi_session* const session = multi_session_get_current();
    const bool hosting = multi_session_hosting(session);
    if (!hosting && sender->connection != session->host) {
        return;
    }
    bitstream* const s = &packet->stream;
    if (bitstream_remaining_bits(s) < GAMEPLAY_CHANGED_SLOT_BITS) {
        return;
    }
    uint8_t slot = 0;
    bitstream_read_bits(s, &slot, GAMEPLAY_CHANGED_SLOT_BITS);
    const int32_t current = gameplay_get_current();
    // The slot picks one of four records: anything else is the peer's fault.
    if (slot >= GAMEPLAY_SLOT_COUNT || slot == current) {
        return;
    }
    if (hosting && slot == GAMEPLAY_SLOT_MISSION) {
        return;  // a client's mission start request (see the header)
    }
    // A diversion here goes on when the partner returns to "Normal".
    if (slot == GAMEPLAY_SLOT_NORMAL && current == GAMEPLAY_SLOT_DIVERSION) {
        return;
    }
    const bool entering_record = gameplay_message_slot_is_activity_or_mission(slot);
    const bool leaving_record = gameplay_message_slot_is_activity_or_mission(current);
    const uint32_t needed =
        (entering_record ? GAMEPLAY_CHANGED_PAD_BYTES * 8 : 0) + (leaving_record ? MISSION_END_RECORD_WIRE_BITS : 0);
    if (bitstream_remaining_bits(s) < needed) {
        return;
    }
    if (entering_record) {
        bitstream_skip_bytes(s, GAMEPLAY_CHANGED_PAD_BYTES);
    }
    if (leaving_record) {
        mission_end_record_read(packet);
    }
    gameplay_slot_enter_from_partner(slot);
}
