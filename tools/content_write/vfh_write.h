// Writer of the versioned file header: a header, its names and the data,
// laid out as v_file_header_parse expects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The whole file: the 32-byte header (signature, version 4, name block size
// without the final NUL, name offset 32, name count), the names each
// NUL-terminated, the empty name that ends the list, zero padding to the
// next multiple of 16, then `data`.
std::vector<uint8_t> vfh_write(const std::vector<std::string>& names, const std::vector<uint8_t>& data);
