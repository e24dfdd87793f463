// The writer of world blobs ("FBOW", lib/gamelib/world/world_blob_format.h):
// the object records of a set of objects with their property entries, and
// the table of handles their owner destroys when it goes.
//
// It refuses to write what the reader would refuse or must never take from
// a file: a handle of 0, an empty entry, a position below 12 or a
// position and orientation below 28 bytes, a record or entry past 65,535
// bytes, and keys whose entries carry raw pointers ("object_dcmo").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

/// One property entry: its type (0 text, 1 data, 2 position, 3 position and
/// orientation), the name of its key and its data (a text's terminating
/// zero included).
struct worldpack_entry {
    uint16_t type = 1;
    std::string key;
    std::vector<uint8_t> data;
};

/// One object record. The name, when given, is written as the first entry
/// (under "ebn_object_name") and the record's name offset points at it.
struct worldpack_object {
    uint64_t handle = 0;
    uint64_t parent = 0;
    std::string class_name;
    std::string name;
    std::vector<worldpack_entry> entries;
};

struct worldpack_blob {
    std::vector<worldpack_object> objects;
    std::vector<uint64_t> handles;  // destroyed with the owner
};

worldpack_entry worldpack_text(const std::string& key, const std::string& text);
worldpack_entry worldpack_bytes(const std::string& key, const std::vector<uint8_t>& bytes);
worldpack_entry worldpack_floats(const std::string& key, const std::vector<float>& values);
worldpack_entry worldpack_position(const std::string& key, const vector3& position);
worldpack_entry worldpack_transform(const std::string& key, const vector3& position, const quaternion& orientation);

// Appends the blob to `out`. Its alignments count from the start of `out`,
// so a blob can be written at any offset of a larger buffer (the offset is
// out.size() at the call). False with a message, and `out` unchanged, for
// anything the reader would refuse.
bool worldpack_write(const worldpack_blob& blob, std::vector<uint8_t>& out, std::string& error);

/// A world layout (<world>.wlayoutx, game/level/world_layout.h): the keys
/// it gives, in order, with their texts as they stand. Keys left out read 0
/// in the game, and the texts are not checked here, so that tests can write
/// the layouts the game must refuse.
struct worldpack_layout {
    std::vector<std::pair<std::string, std::string>> values;
};

// Appends the layout file's text to `out`. False with a message, and `out`
// unchanged, for a key the file does not have, a key given twice or a text
// holding markup ('<', '&').
bool worldpack_write_layout(const worldpack_layout& layout, std::string& out, std::string& error);

/// A stream grid (<world>.grid_pc, game/level/stream_grid_format.h): per
/// layer its tables, per table its entry records, per record its container
/// names with their slots.
struct worldpack_grid_name {
    std::string container;
    uint16_t slot = 0xFFFF;  // 0xFFFF: the next free slot
};

struct worldpack_grid_record {
    uint16_t entry = 0;
    uint16_t layer = 0;  // as written: the reader wants the block's layer
    uint8_t column = 0;
    uint8_t row = 0;
    std::vector<worldpack_grid_name> names;
};

// A record whose names all take `slot`.
worldpack_grid_record worldpack_grid_entry(uint16_t entry, uint16_t layer, uint8_t column, uint8_t row,
                                           const std::vector<std::string>& names, uint16_t slot = 0xFFFF);

struct worldpack_grid_table {
    uint16_t index = 0;
    std::vector<worldpack_grid_record> records;
};

struct worldpack_grid_block {
    uint16_t layer = 0;
    std::vector<worldpack_grid_table> tables;
};

struct worldpack_stream_grid {
    std::vector<worldpack_grid_block> blocks;
};

// Appends the grid file to `out`, as version 5 or as version 4 (blocks in
// layer order from 0 without gaps, one table of index 0 each, records in
// entry order and every slot the next free one). False with a message, and
// `out` unchanged, for another version, what version 4 cannot say, or a
// container name longer than 65,535 bytes.
bool worldpack_write_grid(const worldpack_stream_grid& grid, uint32_t version, std::vector<uint8_t>& out,
                          std::string& error);

/// A file of a world's packfile.
struct worldpack_zone_file {
    std::string name;
    std::vector<uint8_t> data;
};

// The name the game finds a zone file by: "<world>~f<zone>.czn_pc", or
// "<world>~f<package>_<zone>.czn_pc" for a package's zone.
std::string worldpack_zone_file_name(const std::string& world, const std::string& package, const std::string& zone);

// Appends a placeholder zone file pair per zone to `out`: the ".czn_pc"
// holding a line that names the zone, and its ".gzn_pc". False with a
// message, and `out` unchanged, for an empty zone name or a file name the
// packfile cannot hold (63 characters at most).
bool worldpack_zone_files(const std::string& world, const std::string& package, const std::vector<std::string>& zones,
                          std::vector<worldpack_zone_file>& out, std::string& error);

// A city's stream grid: "awld_compact" in layer 0, a zone per cell in layer
// 3 named by its column and row ("0102": column 1, row 2) and its four
// quarters "<zone>h0" to "<zone>h3" in layer 4 (twice the columns and rows),
// and layers 1 and 2 with one empty table each.
worldpack_stream_grid worldpack_city_stream_grid(int columns, int rows);
