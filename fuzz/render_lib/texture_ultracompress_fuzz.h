// The input of the texture codec's fuzz target: a 4-byte prefix (kind, then
// width / 4 and height / 4 as bytes, which keeps every image small, and a
// fill byte for the output) followed by the encoded stream.
#pragma once

#include <cstdint>

constexpr uint32_t TEXTURE_ULTRACOMPRESS_FUZZ_PREFIX = 4;

/// Width and height of a prefix: 4 x (byte + 1), so 4 to 1,024.
inline int32_t texture_ultracompress_fuzz_side(uint8_t byte)
{
    return 4 * (int32_t{byte} + 1);
}
