// Random bytes into the local layer's packet reader; a packet it takes must
// write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/online/online_sdk_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    online_local_packet packet;
    if (!online_local_packet_read(data, size, &packet)) {
        return 0;
    }
    uint8_t again[ONLINE_LOCAL_PACKET_MAX];
    const uint32_t written = online_local_packet_write(packet, again, sizeof(again));
    if (written != size || std::memcmp(again, data, size) != 0) {
        std::abort();
    }
    return 0;
}
