// Writes compressed block streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the compressed stream of `size` bytes to `out` (nothing for 0
// bytes). False when compression fails.
bool compress_stream_write(const void* data, size_t size, std::vector<uint8_t>* out);

// Appends each part's stream in turn, so that no block spans two parts (a
// scatter read fills one destination per run of blocks).
bool compress_stream_write_parts(const std::vector<std::vector<uint8_t>>& parts, std::vector<uint8_t>* out);
