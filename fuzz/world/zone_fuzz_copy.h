// The fuzz input as a zone file in memory: an exact-size copy on a 16-byte
// boundary, as the streaming system places files, so that a read past the
// end shows under AddressSanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

struct zone_fuzz_copy {
    zone_fuzz_copy(const uint8_t* bytes, size_t n)
        : size(n), data(static_cast<uint8_t*>(::operator new[](n > 0 ? n : 1, std::align_val_t{16})))
    {
        if (n > 0) {
            std::memcpy(data, bytes, n);
        }
    }
    ~zone_fuzz_copy() { ::operator delete[](data, std::align_val_t{16}); }
    zone_fuzz_copy(const zone_fuzz_copy&) = delete;
    zone_fuzz_copy& operator=(const zone_fuzz_copy&) = delete;

    size_t size;
    uint8_t* data;
};
