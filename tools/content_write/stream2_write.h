// Writes prepackaged container definitions (.asm_pc) and the packed data of
// their containers (.str2_pc). The layout is described once, in
// lib/jolib/stream2/stream2_asm.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct stream2_write_prim {
    std::string name;       // the prim's (cpu) file name
    std::string prim_type;  // registered prim type name
    std::string allocator;  // registered allocator name; "" = the container type's default
    uint8_t flags = 0;      // prim flags (0x04 has a gpu file, 0x40 optional, ...)
    uint8_t variant = 0;
    uint8_t group = 255;    // 255 ungrouped
    uint64_t cpu_size = 0;  // the sizes the record states
    uint64_t gpu_size = 0;
    bool no_file_data = false;  // its type has no file data: nothing is stored for it
    // Packed containers: the bytes stored in the container's .str2_pc (their
    // sizes form the packed-size table; sizes that differ from the record's
    // become the container's overrides when it is read).
    std::vector<uint8_t> cpu_data;
    std::vector<uint8_t> gpu_data;
};

struct stream2_write_container {
    std::string name;
    std::string type;   // registered container type name
    std::string owner;  // "" = the definition file itself
    bool packed = false;
    bool reference_only = false;
    std::vector<uint8_t> user_data;  // at most 1,024 bytes
    std::vector<stream2_write_prim> prims;
};

struct stream2_write_output {
    std::vector<uint8_t> asm_bytes;
    // One "<container name>.str2_pc" per packed container: its stream starts
    // at offset 0.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> packed_files;
};

// Lays out the definitions (version 11 by default). False, with a reason,
// for a name longer than 63 characters, user data over 1,024 bytes, more
// than 255 distinct names in a table or more than 32,767 prims.
bool stream2_write_asm(const std::vector<stream2_write_container>& containers, stream2_write_output* out,
                       std::string* error, uint16_t version = 11);
