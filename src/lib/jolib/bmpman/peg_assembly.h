// The peg assembler: builds one peg in memory out of the bitmaps of many
// streamed-bitmap pegs, so that textures needed together load as one block.
// One assembly at a time: begin, add files, end.
//
// While adding, a full-size version of a bitmap displaces its low-resolution
// version, and names held by the exclude table (assembled elsewhere) are
// skipped. Source headers are read without pixel data into the work
// allocator; the pixel data is read again at the end.
#pragma once

#include <cstdint>

#include "lib/jolib/util/hash/hash_table.h"

class v_allocator;

inline constexpr uint32_t PEG_ASSEMBLE_LIST_CAPACITY = 8192;

/// Names assembled elsewhere (keys as the assembler forms them: the bitmap
/// name with the streamed-bitmap extension).
using peg_assemble_exclude_table = str_hash_table_hashed<8192, 64, uint16_t>;

/// Receives the assembler's error messages: a printf format and its texts.
using peg_assemble_message_hook = void (*)(const char* format, ...);

/// The assembled peg. With two blocks the header and the data are apart;
/// with one, `data` points into the header block after the padded header.
struct peg_assemble_output {
    void* header = nullptr;
    uint64_t header_size = 0;
    void* data = nullptr;
    uint64_t data_size = 0;
};

/// Starts an assembly for a platform index. The work allocator must be a
/// stack pool: its mark (and its paired pool's) is taken here and everything
/// the assembly reads is released to it at the end. False when an assembly
/// is running, an allocator is missing or the work allocator cannot hold the
/// name table and the list.
bool peg_assemble_begin(int32_t platform, v_allocator* work, v_allocator* output);
void peg_assemble_set_exclude(const peg_assemble_exclude_table* table);
void peg_assemble_set_message_hook(peg_assemble_message_hook hook);
/// Adds the bitmaps of a peg (a gpu path is turned into its cpu path); a
/// header that cannot be read adds nothing.
void peg_assemble_add_file(const char* path);
bool peg_assemble_contains(const char* name);
/// Ends the assembly: the peg is written into blocks of the output allocator
/// (and its paired gpu pool when it has one), the pixel data copied from the
/// source pegs. With `write_offsets` the data pointers become offsets from
/// the data block (from the header block for one block), all ones for none.
/// False, with nothing allocated, when the output allocator has no room (the
/// message hook is told) or a source peg no longer matches its description.
/// The assembly is over either way.
bool peg_assemble_end(peg_assemble_output* output, bool write_offsets);
