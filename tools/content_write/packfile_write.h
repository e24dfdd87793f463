// Writes and lists packfile archives (.qpf_pc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct packfile_write_entry {
    std::string name;  // at most 63 characters; "" writes an entry without a name
    std::vector<uint8_t> data;
};

struct packfile_write_options {
    uint32_t version = 6;     // 5 or 6
    bool compressed = false;  // each entry stored as a compressed stream
    bool condensed = false;   // entries packed without block alignment (byte offsets)
    // Block-aligned archives: flag the entries' byte offsets as the ones to
    // use (condensed archives always do).
    bool byte_offsets = false;
    // Store the data sizes in the header without the padding between
    // block-aligned entries, as some other tools write them.
    bool unpadded_data_size = false;
};

// Lays the archive out in memory: header block, directory, names and data,
// entries in the given order with ceil(stored / 4096) blocks each (packed
// back to back when condensed). False, with a reason, for a name that is
// too long or a version other than 5 or 6.
bool packfile_write(const std::vector<packfile_write_entry>& entries, const packfile_write_options& options,
                    std::vector<uint8_t>* out, std::string* error);

struct packfile_list_entry {
    std::string name;
    uint64_t size;
    uint64_t stored_size;
    uint64_t offset;  // byte offset of the stored data in the archive (condensed: in the data area)
};

struct packfile_list_result {
    uint32_t version = 0;
    uint32_t flags = 0;
    std::vector<packfile_list_entry> entries;
};

// Reads an archive image's header and directory; false, with a reason, when
// the image is not a well-formed archive.
bool packfile_list(const uint8_t* data, size_t size, packfile_list_result* out, std::string* error);

// Whole-file helpers.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool read_file(const std::string& path, std::vector<uint8_t>* bytes);
