// Prepackaged container definitions (`.asm_pc`): whole sets of containers,
// their prims and the names of the types and allocators they use. Little-
// endian (byte-swapped when the file is opened so; the first eight bytes are
// always taken as stored). Strings are a u16 length and that many bytes, of
// which at most 63 are kept.
//
//   u32 signature (not tested), u16 version, u16 container count
//   three name tables (allocators, prim types, container types):
//       u32 n, n x {string name, u8 file index}
//   container records:
//       string name, u8 container type (file index), u16 flags, u16 prim count,
//       u64 packed offset, string owner name (empty: this file),
//       u64 user data size + bytes (at most 1,024), u64 packed size,
//       [prim count x {u64 cpu size, u64 gpu size}]  (packed flag, or version > 10)
//       prim count x {string name, u8 prim type (file index), u8 allocator
//                     (file index), u8 flags, u8 variant, u64 cpu size,
//                     u64 gpu size, u8 group (255 ungrouped)}
//
// The data of a packed container lies in "<container name>.str2_pc" at the
// packed offset: one compressed block stream holding, per prim in list
// order, its cpu part and then its gpu part (when it has a gpu file and a
// gpu size), with no block spanning two parts.
#pragma once

#include <cstdint>

class v_allocator;
class string_pool;
struct cfile_handle;

constexpr uint32_t STREAM2_ASM_SIGNATURE = 0x324D5341;  // "ASM2"
constexpr uint16_t STREAM2_ASM_VERSION = 11;
// Above this version every container record carries its packed-size table.
constexpr uint16_t STREAM2_ASM_TABLE_VERSION = 10;
constexpr uint16_t STREAM2_ASM_FLAG_PACKED = 0x0080;
constexpr uint16_t STREAM2_ASM_FLAG_REFERENCE_ONLY = 0x0100;
constexpr uint32_t STREAM2_ASM_NAME_MAX = 63;
// File indices are bytes and index 0 means none: a table has at most 255 names.
constexpr uint32_t STREAM2_ASM_TABLE_MAX = 255;
constexpr uint8_t STREAM2_ASM_GROUP_NONE = 255;
constexpr const char* STREAM2_PACKED_EXTENSION = ".str2_pc";

/// Where a definition file comes from and what to do with it.
struct stream2_definition_source {
    cfile_handle* file = nullptr;  // open file, or null to open `path`
    const char* path = nullptr;
    v_allocator* record_allocator = nullptr;
    v_allocator* temp_allocator = nullptr;
    string_pool* strings = nullptr;
    uint8_t required = 0;        // a missing file fails
    uint8_t verify = 0;          // check existing containers instead of defining them
    uint8_t stub_mode = 0;       // define stubs
    uint8_t keep_overrides = 0;  // leave the override tables of existing containers alone
};

// Reads a definition file; false on a malformed file, an unregistered name,
// a failed container record or (required) a missing file. Containers defined
// before a failing record stay defined.
bool stream2_container_load_definition(const stream2_definition_source* source);
