#include "game/gamewide/vegetation_switch.h"

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/multi_game_packets.h"

namespace {

bool g_vegetation_disabled = false;

void send_to_partner(bool disabled)
{
    multi_session* const session = multi_session_get_current();
    multi_packet packet;
    if (session == nullptr || !multi_packet_begin(&packet, MULTI_GAME_TYPE_MISC_PACKET)) {
        return;
    }
    const uint8_t sub_id = MISC_PACKET_VEGETATION_DISABLE;
    bitstream_write_bits(&packet.stream, &sub_id, 8);
    bitstream_write_bool(&packet.stream, disabled ? 1 : 0);
    multi_packet_send_all(&packet, session);
}

}  // namespace

void vegetation_disable_set(bool disabled, uint32_t flags)
{
    if ((flags & VEGETATION_SYNC_LOCAL) != 0) {
        g_vegetation_disabled = disabled;
    }
    if ((flags & VEGETATION_SYNC_PARTNER) != 0) {
        send_to_partner(disabled);
    }
}

bool vegetation_disabled_switch()
{
    return g_vegetation_disabled;
}

void vegetation_disable_message_read(multi_packet* packet, multi_sender*)
{
    // A body without the bit reads nothing and leaves the 0.
    uint8_t bit = 0;
    bitstream_read_bits(&packet->stream, &bit, 1);
    g_vegetation_disabled = bit != 0;
}
