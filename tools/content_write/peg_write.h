// Writer of peg texture files: from a header in memory (names set, data
// pointers valid) to one file or a header file and a data file, and a helper
// that lays out such an in-memory header from a plain description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/jolib/bmpman/peg.h"

struct peg_frame_desc {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t format = PEG_FORMAT_B8G8R8A8;
    uint8_t mip_count = 1;
    uint16_t flags = 0;
    std::vector<uint8_t> pixels;  // frame data; empty: an entry without data
};

struct peg_group_desc {
    std::string name;
    uint8_t fps = 0;
    std::vector<peg_frame_desc> frames;
};

// An in-memory peg header (8-byte aligned storage) whose data pointers point
// into the descriptions' pixels: keep `groups` alive while it is used.
struct peg_memory {
    std::vector<uint64_t> storage;
    peg_header* header() { return reinterpret_cast<peg_header*>(storage.data()); }
};
peg_memory peg_memory_header(const std::vector<peg_group_desc>& groups, uint16_t alignment = 16);

// The written peg: `gpu` stays empty in the one-file form.
struct peg_bytes {
    std::vector<uint8_t> cpu;
    std::vector<uint8_t> gpu;
};
peg_bytes peg_write_memory(const peg_header* header, bool one_file);

// Writes the peg to `cpu_path`, with its data to `gpu_path` or, when that is
// null, after the header in the same file. True when every byte was written.
bool peg_write(const char* cpu_path, const char* gpu_path, const peg_header* header);
