// One directory entry of a packfile archive as it lives in memory.
#pragma once

#include <cstdint>

struct packfile_record;

// 48 bytes, the layout of the file's directory entry; the name offset and the
// owner are replaced by pointers when the archive is loaded.
struct packfile_entry {
    const char* name;      // null: no name
    uint64_t start_block;  // first block counted from the start of the archive
    uint64_t byte_offset;  // inside the data area (archives with byte offsets)
    uint64_t size;         // decompressed size
    uint64_t compressed_size;
    packfile_record* owner;
};
static_assert(sizeof(packfile_entry) == 48);
