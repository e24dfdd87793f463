// DHasher: the library's key hashes. Strings use h = h * 33 + c from 5381
// over signed bytes; 64-bit integer keys use FNV-1a over their 8 bytes.
#pragma once

#include <cstdint>

#include "tkonline/memory/utilities/dbasicstring.h"

namespace tk::utilities {

struct DHasher {
    static constexpr uint64_t kStringSeed = 5381;

    // A string without storage is reported and hashes to the seed.
    static uint64_t Hash(const DString& String);
    // The hash of `length` bytes of text (the string hash without a string).
    static uint64_t HashBytes(const char* text, uint32_t length)
    {
        uint64_t h = kStringSeed;
        for (uint32_t i = 0; i < length; ++i) {
            h = h * 33u + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(text[i])));
        }
        return h;
    }
    static uint64_t Hash(uint64_t key)
    {
        uint64_t h = 14695981039346656037ull;
        for (int i = 0; i < 8; ++i) {
            h ^= (key >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
        return h;
    }
};

}  // namespace tk::utilities
