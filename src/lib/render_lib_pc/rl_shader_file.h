// Shader library files (".fxo_pc_dx11"): one technique file each, a 128-byte
// header, the parameter, program and pass tables (each at the next multiple
// of 16), then the program blobs (vertex, geometry, pixel in table order,
// each at the next multiple of 16). Little-endian.
//
// The loader copies header and tables into a persistent image in the
// "shader base mempool", with the pointer slots aimed at the tables inside
// the copy and every program-table entry turned from a length into the
// program record. Program records live in one pool per kind (6,000 each)
// with a de-duplication table beside it: geometry and pixel programs are
// keyed by their bytes alone and shared between files, vertex programs by
// their bytes and the file name. Files are registered in load order (1,024
// at most). Device shaders are made later, once the device exists.
//
// Everything here runs once, on the thread that starts the renderer, before
// any draw; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/render_lib_pc/rl_shader_program.h"

constexpr uint32_t RL_SHADER_FILE_MAGIC = 0x4B42A1EEu;
constexpr int32_t RL_SHADER_FILE_MIN_VERSION = 14;
constexpr size_t RL_SHADER_FILE_HEADER_BYTES = 128;
constexpr int32_t RL_SHADER_PASS_KINDS = 16;
constexpr int32_t RL_SHADER_NAMED_PASS_KIND = 12;
constexpr int32_t RL_SHADER_PROGRAM_RECORDS = 6000;
constexpr int32_t RL_SHADER_FILES = 1024;
constexpr int32_t RL_SHADER_FILE_NAME_MAX = 63;
constexpr int32_t RL_SHADER_DEDUP_BUCKETS = 6000;

/// Texture, constant, second constant and third parameter entries: the key
/// of the name, the slot or first register, then rows and columns (the
/// constants' register count is rows x columns).
struct rl_shader_param_entry {
    uint32_t key;
    uint8_t value;
    uint8_t unused;
    uint8_t rows;
    uint8_t columns;
};
static_assert(sizeof(rl_shader_param_entry) == 8);

/// A program-table entry: the blob's length in the file, the record after
/// loading (null for none in both).
union rl_shader_program_entry {
    uint64_t length;
    rl_shader_prog* program;
};
static_assert(sizeof(rl_shader_program_entry) == 8);

/// A pass: program indices (-1 none) and the key of a named pass's name.
struct rl_shader_pass_entry {
    int16_t vertex;
    int16_t geometry;
    int16_t pixel;
    uint16_t unused;
    uint32_t name_key;
    uint32_t unused2;
};
static_assert(sizeof(rl_shader_pass_entry) == 16);

/// The 128-byte header as the image holds it.
struct rl_shader_image {
    uint32_t magic;
    int32_t version;
    uint32_t pass_flags;  // bit per pass kind (rl_shader_pass_flag_bit)
    int16_t texture_count;
    int16_t constant_count;
    int16_t constant2_count;
    int16_t param3_count;
    int16_t table5_count;
    int8_t vertex_count;
    int8_t geometry_count;
    int8_t pixel_count;
    uint8_t reserved[7];
    rl_shader_program_entry* vertex_programs;
    rl_shader_program_entry* geometry_programs;
    rl_shader_program_entry* pixel_programs;
    rl_shader_param_entry* textures;
    rl_shader_param_entry* constants;
    rl_shader_param_entry* constants2;
    rl_shader_param_entry* params3;
    uint64_t* table5;
    int8_t pass_start[16];  // by header slot; -1 none
    rl_shader_pass_entry* passes;
    int32_t pass_count;
    uint32_t option_flags;
};
static_assert(sizeof(rl_shader_image) == RL_SHADER_FILE_HEADER_BYTES);
static_assert(offsetof(rl_shader_image, vertex_programs) == 32);
static_assert(offsetof(rl_shader_image, pass_start) == 96);
static_assert(offsetof(rl_shader_image, pass_count) == 120);

/// The header slot (0-15, offset 96 + slot) holding a pass kind's pass, and
/// the flag bit that says the shader has it; -1 for kind 1 (always pass 0)
/// and kinds outside 0-15.
int32_t rl_shader_pass_slot(int32_t kind);
int32_t rl_shader_pass_flag_bit(int32_t kind);

/// Loads a file held in memory (`size` bytes; the caller keeps them) into a
/// new image and registers it under `file_name`; null, with a diagnostic
/// naming the file, when it is not a shader file, too old, truncated or
/// corrupt, when the base pool is too small or the registry full. A refused
/// file leaves the base pool where it was and nothing registered.
const rl_shader_image* rl_shader_library_file_load(const char* file_name, const void* data, size_t size);

/// A whole file of the search paths read into a block of the general heap
/// (free it with heap_free_locked); null when it does not open or read whole.
uint8_t* rl_shader_read_file(const char* path, uint64_t* size);

/// Makes the device shader of every program record, then one shader per
/// registered file, registered with the shader library; false when the
/// shader pool runs out.
bool rl_shader_library_create_programs();

/// The registry, in load order.
int32_t rl_shader_file_count();
const char* rl_shader_file_name(int32_t index);
const rl_shader_image* rl_shader_file_image(int32_t index);

enum rl_shader_program_pool_kind : int32_t {
    RL_PROGRAM_POOL_VERTEX = 0,
    RL_PROGRAM_POOL_GEOMETRY = 1,
    RL_PROGRAM_POOL_PIXEL = 2,
    RL_PROGRAM_POOL_COMPUTE = 3,
    RL_PROGRAM_POOL_KINDS = 4,
};
/// Records in use in a program pool.
int32_t rl_shader_program_pool_used(int32_t pool_kind);
/// Capacity of every program pool (6,000 unless a test lowers it; only
/// while the pools are empty).
void rl_shader_program_pools_set_capacity(int32_t capacity);

/// Releases the device shaders and records of every pool, empties the
/// de-duplication tables and the registry (the images stay in the base pool
/// until it is released).
void rl_shader_files_release_all();
