// Writing peg texture files: a peg in its in-memory form (names set, data
// pointers valid, as the peg assembler leaves one) into the bytes of one
// file, or of a header file and a data file, and onto the disk through the
// file layer. The game writes its assembled preload pegs this way; the
// content tool writes the sample pegs.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/jolib/bmpman/peg.h"

// The written peg: `gpu` stays empty in the one-file form.
struct peg_bytes {
    std::vector<uint8_t> cpu;
    std::vector<uint8_t> gpu;
};
peg_bytes peg_write_memory(const peg_header* header, bool one_file);

// Writes the peg to `cpu_path`, with its data to `gpu_path` or, when that is
// null, after the header in the same file. True when every byte was written.
bool peg_write(const char* cpu_path, const char* gpu_path, const peg_header* header);
