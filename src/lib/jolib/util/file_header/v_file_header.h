// The versioned file header that begins many resource files: a 32-byte record
// with a signature and a version, a block of NUL-terminated names (ended by
// an empty name), then the resource's own data on the next 16-byte boundary.
// This file holds the in-memory side; v_file_header_read (which loads a
// header from a file) lives with the file layer in cfile/.
#pragma once

#include <cstdint>

constexpr uint16_t V_FILE_HEADER_SIGNATURE = 0x3854;
constexpr uint16_t V_FILE_HEADER_VERSION = 4;
constexpr uint32_t V_FILE_HEADER_SIZE = 32;

/// Little-endian, 32 bytes; the name block follows it directly.
struct v_file_header {
    uint16_t signature;        // V_FILE_HEADER_SIGNATURE
    uint16_t version;          // V_FILE_HEADER_VERSION
    uint32_t name_block_size;  // bytes of the name block, its final NUL not counted
    uint32_t name_offset;      // from the header's start; set to 32 by the parser
    uint32_t name_count;       // 0: no names
    uint8_t unread[16];
};
static_assert(sizeof(v_file_header) == V_FILE_HEADER_SIZE);

// Bytes from the header's start to its data: 32 + size + 1 raised to a
// multiple of 16.
constexpr uint64_t v_file_header_padded_size(uint32_t name_block_size)
{
    return (uint64_t{V_FILE_HEADER_SIZE} + name_block_size + 1 + 15) & ~uint64_t{15};
}

// The header at buffer + *offset, which must lie with its name block and
// padding inside the buffer's `buffer_size` bytes, or null. On success the
// offset moves past the padded name block. A wrong signature and a header or
// name block that does not fit leave the offset unchanged; a version other
// than 4 leaves it advanced by 32. A name block whose last byte is not NUL is
// refused, so every name read through the calls below is terminated inside
// the block. `flag` is not used. A refusal names `source` (the file).
v_file_header* v_file_header_parse(void* buffer, uint64_t* offset, bool flag, uint64_t buffer_size,
                                   const char* source = nullptr);

// Why a header whose first 32 bytes are `header` is refused when `room`
// bytes from its start are there (the name block's last byte unseen); null
// when its signature, version and padded name block fit.
const char* v_file_header_refusal(const v_file_header& header, uint64_t room);

// The first name, or null when the count is 0 or the list is empty.
const char* v_file_header_first_name(const v_file_header* header);
// The name after `name` (a name of this header), or null at the empty name
// that ends the list or at the block's end.
const char* v_file_header_next_name(const v_file_header* header, const char* name);
// The address of that byte of the name block, or null when it is not below
// the block size.
const char* v_file_header_name_at(const v_file_header* header, uint64_t byte_offset);
// The data after the padded name block.
uint8_t* v_file_header_data(v_file_header* header);
const uint8_t* v_file_header_data(const v_file_header* header);
