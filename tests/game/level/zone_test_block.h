// A zone file in memory for the zone tests: the bytes in a block of exactly
// their size on a 16-byte boundary, as the streaming system places files, so
// that a read past the end shows under AddressSanitizer.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

struct zone_test_block {
    explicit zone_test_block(const std::vector<uint8_t>& bytes)
        : size(bytes.size()),
          data(static_cast<uint8_t*>(::operator new[](bytes.empty() ? 1 : bytes.size(), std::align_val_t{16})))
    {
        if (!bytes.empty()) {
            std::memcpy(data, bytes.data(), bytes.size());
        }
    }
    ~zone_test_block() { ::operator delete[](data, std::align_val_t{16}); }
    zone_test_block(const zone_test_block&) = delete;
    zone_test_block& operator=(const zone_test_block&) = delete;

    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(data, data + size); }

    uint64_t size;
    uint8_t* data;
};
