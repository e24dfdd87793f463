#include "game/multi/multi_core/multi_send.h"

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"

bool multi_type_allows_send(const multi_packet_type* type, const multi_connection* local)
{
    if (type == nullptr) {
        return false;
    }
    switch (type->direction) {
        case MULTI_DIR_HOST_TO_CLIENT:
            return local != nullptr && multi_connection_is_host(local);
        case MULTI_DIR_CLIENT_TO_HOST:
            return local == nullptr || !multi_connection_is_host(local);
        default:
            return true;
    }
}

void multi_session_queue_unreliable_all(multi_session* session, multi_packet* packet)
{
    multi_packet_finish(packet);
    if (session == nullptr || packet->type == nullptr || !multi_type_allows_send(packet->type, session->local)) {
        return;
    }
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0) {
            multi_connection_queue_unreliable(c, packet);
        }
    }
}

void multi_session_queue_reliable_all(multi_session* session, multi_packet* packet)
{
    multi_packet_finish(packet);
    if (session == nullptr || packet->type == nullptr || packet->length_field == nullptr ||
        !multi_type_allows_send(packet->type, session->local)) {
        return;
    }
    // The message must fit its delivery class: a longer one could never be
    // stored in a block, or would overrun the receiver's ordered buffers.
    const uint32_t size = multi_packet_size(packet);
    const uint32_t limit =
        packet->type->order_stream != MULTI_NO_STREAM ? MULTI_CAPACITY_ORDERED : MULTI_CAPACITY_RELIABLE;
    if (size == 0 || size > limit || size != multi_packet_length(packet) + 3) {
        return;
    }
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0 && c->session != nullptr && c->state <= MULTI_STATE_PENDING) {
            multi_connection_queue_reliable(c, packet, nullptr, nullptr);
        }
    }
}

void multi_share_bandwidth() {}
