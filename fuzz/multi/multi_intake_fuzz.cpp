// Random datagrams into the intake: the first byte picks the world and the
// sender (multi_intake_setup.h), the rest is the datagram. After it the
// world runs one network pass, so that what the datagram set in motion
// (a join, an admission, a removal) runs too.
#include <cstddef>
#include <cstdint>

#include "multi/multi_intake_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 2048) {
        return 0;
    }
    const multi_fuzz::world_mode mode = static_cast<multi_fuzz::world_mode>((data[0] >> 1) % multi_fuzz::WORLD_COUNT);
    multi_fuzz::world& w = multi_fuzz::setup(mode);
    const multi_address& from = (data[0] & 1) != 0 ? w.stranger_address : w.peer_address;
    multi_receive_datagram(data + 1, static_cast<uint32_t>(size - 1), &from);
    multi_stream_drain_held();
    multi_process();
    multi_fuzz::captured().clear();
    return 0;
}
