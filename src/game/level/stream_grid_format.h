// The stream grid file (<world>.grid_pc, and <package>_<world>.grid_pc for
// each content package): the entries of the world streamer's layers with
// the containers of each entry, precomputed by the world tools. Read by the
// zone layout build, written by tools/worldpack.
//
// Little-endian (byte-swapped when the file layer marks the file as of the
// other byte order). A string is a u16 length and that many bytes, of which
// at most 63 are kept.
//
//   u32 version, u32 block count
//   per block:  [u16 layer, u16 table count]            (version >= 5)
//               version < 5: the layer is the block's position, one table
//   per table:  u32 record count, [u16 table index]     (version >= 5; else 0)
//   per record: version >= 5: u16 entry index
//               version < 5:  u8 present flag (the entry index is the
//                             record's position; absent: nothing follows)
//               u16 layer (must equal the block's), u8 column, u8 row,
//               u16 name count
//   per name:   string container name, [u16 slot index]  (version >= 5;
//               0xFFFF or version < 5: the next free slot)
#pragma once

#include <cstdint>

constexpr uint32_t STREAM_GRID_VERSION = 5;         // tables and slot indices
constexpr uint32_t STREAM_GRID_VERSION_SIMPLE = 4;  // positional records
constexpr uint32_t STREAM_GRID_LAYER_MAX = 5;
constexpr uint32_t STREAM_GRID_TABLES = 6;  // the id space's tables
constexpr uint32_t STREAM_GRID_TABLE0_ENTRIES = 8192;
constexpr uint32_t STREAM_GRID_SUBTABLE_ENTRIES = 128;
constexpr uint32_t STREAM_GRID_NAME_KEPT = 63;
constexpr uint16_t STREAM_GRID_NEXT_SLOT = 0xFFFF;
// The base game's file and one per further package.
constexpr uint32_t STREAM_GRID_FILES_MAX = 6;
// "<world>.grid_pc"; a package's is "<package>_<world>.grid_pc".
constexpr const char* STREAM_GRID_EXTENSION = "grid";
// The container definitions of the grid's containers:
// "stream_grid.asm_pc", "<package>_stream_grid.asm_pc".
constexpr const char* STREAM_GRID_CONTAINERS = "stream_grid";
