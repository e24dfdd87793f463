// Random datagrams into the intake: the first byte picks the sender (a
// member or a stranger), the rest is the datagram.
#include <cstddef>
#include <cstdint>

#include "multi/multi_intake_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    multi_fuzz::world& w = multi_fuzz::setup();
    if (size < 1 || size > 2048) {
        return 0;
    }
    const multi_address& from = (data[0] & 1) != 0 ? w.stranger_address : w.peer_address;
    multi_receive_datagram(data + 1, static_cast<uint32_t>(size - 1), &from);
    multi_stream_drain_held();
    // Keep the member usable for the next input, whatever this one did.
    w.peer->state = MULTI_STATE_LIVE;
    w.local->state = MULTI_STATE_LIVE;
    w.peer->outgoing_used = 0;
    w.peer->player_net_id = 0;
    w.peer->member_state = 0;
    return 0;
}
