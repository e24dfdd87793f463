// Pegs from plain descriptions: lays out an in-memory peg header from groups
// of frames, for the writer (lib/jolib/bmpman/peg_write.h, included here)
// to write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/bmpman/peg_write.h"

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
