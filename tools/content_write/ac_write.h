// Writer of the asset cache file (".ac_pc"): entries with their data and
// dependency names, laid out as asset_cache_load reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One entry to write.
struct ac_write_entry {
    std::string name;         // the path the game asks for
    uint32_t kind = 1;        // asset_cache_kind; dependencies are written for kind 1 only
    uint64_t time_stamp = 0;  // file time, 100-ns ticks since 1601 (as cfile_find reports)
    std::vector<uint8_t> data;
    std::vector<std::string> dependencies;  // whole names: "base.ext"
};

// The whole file: the 72-byte header, the string block (each string once),
// the entry block, the dependency block (each array at a multiple of 8) and
// the data block (each entry's data at a multiple of 16; no block when no
// entry has data).
std::vector<uint8_t> ac_write(const std::vector<ac_write_entry>& entries);

// Reads each named versioned-header file under `root` and makes its entry:
// the data after the header, the header's names as dependencies and the
// file's last-write time. False with a message when a file cannot be read
// or has no valid header.
bool ac_build(const std::string& root, const std::vector<std::string>& names, std::vector<ac_write_entry>* entries,
              std::string* error);
