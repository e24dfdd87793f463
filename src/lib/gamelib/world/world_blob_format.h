// The stored form of a world blob: a set of objects written by the content
// tools (a zone's objects, the cover nodes of a vehicle model), read in place
// by world_blob.h and the record reader of object_prop_list.h. The reader and
// the writer (tools/worldpack) both take every offset from here.
//
// All values little-endian. Alignments count from the start of the buffer
// that contains the blob, not from the blob itself:
//
//   header (48 bytes)                           at the blob's offset
//   handle table: handle count x u64, then      from offset + 48 raised to 16,
//     padding to 16                             only when the count is above 0
//   record region: records at 16-byte steps     to the end of the blob
//     of the region's start
//
// A record: a 28-byte header, then `entry bytes` of property entries; an
// entry: u16 type, u16 size, u32 key checksum, then `size` bytes, the next
// entry at 8 + size raised to 4.
#pragma once

#include <cstdint>

// ---- blob header ----
constexpr uint8_t WORLD_BLOB_MAGIC[4] = {'F', 'B', 'O', 'W'};
constexpr uint32_t WORLD_BLOB_VERSION = 5;
constexpr uint32_t WORLD_BLOB_HEADER_SIZE = 48;
constexpr uint32_t WORLD_BLOB_OFFSET_MAGIC = 0;
constexpr uint32_t WORLD_BLOB_OFFSET_VERSION = 4;
constexpr uint32_t WORLD_BLOB_OFFSET_RECORD_COUNT = 8;
constexpr uint32_t WORLD_BLOB_OFFSET_HANDLE_COUNT = 12;
// Written by the fix-up: the handle table, the record region and its size.
constexpr uint32_t WORLD_BLOB_OFFSET_HANDLE_TABLE = 24;
constexpr uint32_t WORLD_BLOB_OFFSET_RECORD_REGION = 32;
constexpr uint32_t WORLD_BLOB_OFFSET_REGION_SIZE = 40;
// The handle table and the record region start at multiples of this.
constexpr uint32_t WORLD_BLOB_ALIGN = 16;
constexpr uint32_t WORLD_BLOB_HANDLE_SIZE = 8;

// ---- object record header ----
constexpr uint32_t WORLD_RECORD_HEADER_SIZE = 28;
constexpr uint32_t WORLD_RECORD_OFFSET_HANDLE = 0;
constexpr uint32_t WORLD_RECORD_OFFSET_PARENT = 8;
constexpr uint32_t WORLD_RECORD_OFFSET_CLASS = 16;
constexpr uint32_t WORLD_RECORD_OFFSET_ENTRY_COUNT = 20;
constexpr uint32_t WORLD_RECORD_OFFSET_ENTRY_BYTES = 22;
// From the end of the header to the name entry's data; 0 for no name.
constexpr uint32_t WORLD_RECORD_OFFSET_NAME = 24;
// Records start at multiples of this from the record region's start.
constexpr uint32_t WORLD_RECORD_ALIGN = 16;
// Entry bytes are 16-bit.
constexpr uint32_t WORLD_RECORD_MAX_ENTRY_BYTES = 65535;

// ---- property entry header ----
constexpr uint32_t WORLD_ENTRY_OFFSET_TYPE = 0;
constexpr uint32_t WORLD_ENTRY_OFFSET_SIZE = 2;
constexpr uint32_t WORLD_ENTRY_OFFSET_KEY = 4;
constexpr uint32_t WORLD_ENTRY_HEADER_SIZE = 8;
constexpr uint32_t WORLD_ENTRY_ALIGN = 4;
// The smallest data of the position entry (a vector3) and of the position
// and orientation entry (a vector3 and a quaternion x, y, z, w).
constexpr uint32_t WORLD_ENTRY_POSITION_SIZE = 12;
constexpr uint32_t WORLD_ENTRY_TRANSFORM_SIZE = 28;

// Bytes an entry of `size` data bytes takes in a record.
constexpr uint32_t world_entry_length(uint32_t size)
{
    return (size + WORLD_ENTRY_HEADER_SIZE + WORLD_ENTRY_ALIGN - 1) & ~(WORLD_ENTRY_ALIGN - 1);
}
