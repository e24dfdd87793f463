#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/objects/base_object.h"
#include "game/objects/physical_object.h"

namespace {

// Net id, hidden, switch physics.
constexpr uint32_t HIDE_REQUEST_BITS = 16 + 1 + 1;

}  // namespace

bool object_is_hidden(const base_object* object)
{
    return (object->state_flags & STATE_FLAG_HIDDEN) != 0;
}

bool object_set_hidden(base_object* object, bool hidden, bool switch_physics, bool force)
{
    if (object == nullptr) {
        return false;
    }
    if (force || object_is_type(object, OBJECT_TYPE_PLAYER) || object_is_owned_locally(object)) {
        if (object_is_hidden(object) == hidden) {
            return hidden;
        }
        object->state_flags = static_cast<uint8_t>(hidden ? object->state_flags | STATE_FLAG_HIDDEN
                                                          : object->state_flags & ~STATE_FLAG_HIDDEN);
        object_set_dirty(object, DIRTY_VISIBILITY);
        if ((object->render_flags & RENDER_FLAG_SUPPRESSED) == 0) {
            object->set_visible(!hidden, switch_physics);
        }
        return hidden;
    }
    uint16_t net_id = DC_NET_ID_INVALID;
    object_get_net_id(&net_id, object);
    object_send_hide_request(object_get_owner_connection(object), net_id, hidden, switch_physics);
    return object_is_hidden(object);
}

bool object_send_hide_request(multi_connection* to, uint16_t net_id, bool hidden, bool switch_physics)
{
    if (to == nullptr || net_id == DC_NET_ID_INVALID) {
        return false;
    }
    multi_packet packet;
    if (!multi_packet_begin(&packet, MULTI_GAME_TYPE_MISC_PACKET)) {
        return false;
    }
    const uint8_t sub_id = MISC_PACKET_HIDE_REQUEST;
    const uint8_t hidden_bit = hidden ? 1 : 0;
    const uint8_t switch_bit = switch_physics ? 1 : 0;
    bitstream_write_bits(&packet.stream, &sub_id, 8);
    bitstream_write_bits(&packet.stream, &net_id, 16);
    bitstream_write_bits(&packet.stream, &hidden_bit, 1);
    bitstream_write_bits(&packet.stream, &switch_bit, 1);
    multi_packet_send(&packet, to);
    return true;
}

void object_receive_hide_request(multi_packet* packet, multi_sender*)
{
    if (bitstream_remaining_bits(&packet->stream) < HIDE_REQUEST_BITS) {
        return;
    }
    uint16_t net_id = 0;
    uint8_t hidden = 0;
    uint8_t switch_physics = 0;
    bitstream_read_bits(&packet->stream, &net_id, 16);
    bitstream_read_bits(&packet->stream, &hidden, 1);
    bitstream_read_bits(&packet->stream, &switch_physics, 1);
    auto* const object =
        static_cast<physical_object*>(object_from_handle(object_from_net_id(net_id), OBJECT_TYPE_PHYSICAL_OBJECT));
    // Applied only by the owner: a request that reaches a machine that does
    // not control the object is dropped, never sent on again.
    if (object == nullptr || !object_is_owned_locally(object)) {
        return;
    }
    object_set_hidden(object, hidden != 0, switch_physics != 0, false);
}
