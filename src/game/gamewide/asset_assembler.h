// The asset assembler: the common front through which loaders put a named
// group of files into one streaming container. A loader begins an assembly,
// begins and opens a container in it, adds files, and ends the assembly.
// Around each file the assembler also takes its textures: its companion peg
// and the textures its versioned header lists.
//
// Three modes: normal (the textures go into the container); assembling (they
// go to the peg assembler, whose "preload peg" is written beside the
// assembly as <name>.cpeg_pc and <name>.gpeg_pc and loaded in one piece);
// assembled (the containers were prepared beforehand in <name>.asm_pc and
// files are only looked up).
//
// Texture names read from a file become paths only when they are plain
// content names (not absolute, no ".."); names that do not fit their
// buffers are refused, never cut. One assembly at a time, on the streaming
// thread.
#pragma once

#include <cstdint>

class string_pool;
class v_allocator;
struct stream2_container;
struct stream2_prim;
struct stream2_prim_record;

constexpr uint32_t ASSET_ASSEMBLY_NAME_SIZE = 64;
constexpr uint64_t ASSET_TMP_CONTAINER_MEM = 1048576;
constexpr uint64_t ASSET_HEADER_PARSE_POOL = 131072;
constexpr uint8_t ASSET_PRIM_TYPE_PEG = 16;
// Added to a texture that is always loaded: the streaming system lists it
// in the container but never loads it (its "removed" prim flag).
constexpr uint8_t ASSET_PRIM_FLAG_RESIDENT = 0x08;

struct asset_assembly_params {
    const char* name = nullptr;
    v_allocator* work = nullptr;     // a stack pool: everything is given back at the end
    v_allocator* records = nullptr;  // container definitions
    bool assembled = false;
    v_allocator* peg_output = nullptr;
    bool assembling = false;
    bool must_exist = false;
    string_pool* strings = nullptr;
    bool force_marker = false;
    bool keep_overrides = false;
};

struct asset_container_params {
    const char* name = nullptr;
    uint8_t type = 0;
    bool preload = false;
    bool reference_only = false;
    int32_t default_package = -1;  // -1: none
    int32_t expected_prims = 0;
    bool marker = false;
    string_pool* strings = nullptr;
};

struct asset_open_params {
    bool skip_load = false;
    bool skip_fit_check = false;
    const void* user_data = nullptr;
    uint32_t user_data_size = 0;
    const char* owner_name = nullptr;
};

struct asset_file_params {
    const char* path = nullptr;
    uint8_t prim_type = 0;
    const char* description = nullptr;
    bool companion_peg = false;
    bool texture_list = false;
    uint8_t reserved = 0;
    const char* alt_description = nullptr;  // for the textures, when set
    uint8_t allocator_index = 0;
    int32_t package = -1;  // -1: the container's default; above 255 refused
    uint8_t add_flags = 0;
    const stream2_prim_record* record = nullptr;
    const char* owner = nullptr;
    bool no_resident_test = false;
};

struct asset_end_params {
    bool skip_load = false;
    bool marker = false;
    bool put_into_container = false;  // else the preload peg is registered directly
    bool mark_resident = false;
    uint8_t container_type = 0;
    uint8_t peg_prim_type = ASSET_PRIM_TYPE_PEG;
    uint8_t allocator_index = 0;
    stream2_container* container = nullptr;  // out: the preload peg's container
};

bool asset_assembler_begin(const asset_assembly_params& params);
bool asset_assembler_container_begin(const asset_container_params& params);
stream2_container* asset_assembler_open_container(const asset_open_params& params);
// The file's prim, or null.
stream2_prim* asset_assembler_add_file(const asset_file_params& params);
// Always gives the work allocator back to where it was at begin, also after
// a failed begin.
bool asset_assembler_end(asset_end_params* params);
// The peg assembler's messages of the last assembly.
const char* asset_assembler_messages();
