#include "lib/jolib/util/hash/checksum.h"

uint32_t checksum_data(const void* data, size_t len, uint32_t start)
{
    if (!data) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = start;
    for (size_t i = 0; i < len; ++i) {
        crc = checksum_detail::step(crc, bytes[i]);
    }
    return crc;
}

void checksum_buffer_to(uint32_t* out, const void* data, int32_t len, uint32_t start)
{
    *out = len > 0 ? checksum_data(data, size_t(len), start) : 0;
}
