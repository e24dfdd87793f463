// Writers of the two shader containers. Shader library files
// (".fxo_pc_dx11"): the 128-byte header, the parameter, program and pass
// tables each at the next multiple of 16, then the program blobs (vertex,
// geometry, pixel in table order, each 16-byte aligned). Ubershader files
// (".ushade_pc"): "USH0", the variant count, then per variant its define
// list and four programs. Blobs are stored as given: the GPU layer's tagged
// GLSL form is made with shader_glsl_blob.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t SHADER_FILE_MAGIC = 0x4B42A1EEu;
constexpr int32_t SHADER_FILE_VERSION = 14;
constexpr int32_t SHADER_PASS_KINDS = 16;
constexpr int32_t SHADER_NAMED_PASS_KIND = 12;

struct shader_write_texture {
    std::string name;  // keyed by checksum_stri_value(name, 0)
    uint8_t slot;
};

struct shader_write_constant {
    std::string name;
    uint8_t first_register;
    uint8_t rows;
    uint8_t columns;
};

struct shader_write_param {
    std::string name;
    uint8_t value;
};

/// A pass: indices into the program lists (-1 none) and, for named passes,
/// the pass name.
struct shader_write_pass {
    int16_t vertex = -1;
    int16_t geometry = -1;
    int16_t pixel = -1;
    std::string name;
};

/// One technique file. `passes_by_kind[k]` lists the passes of kind k (one
/// for ordinary kinds, any number for kind 12, the named passes); kind 1
/// never has a pass of its own. Passes are numbered in kind order.
struct shader_write_file {
    uint32_t option_flags = 0;
    std::vector<shader_write_texture> textures;
    std::vector<shader_write_constant> constants;
    std::vector<shader_write_constant> constants2;
    std::vector<shader_write_param> params3;
    std::vector<uint64_t> table5;
    std::vector<std::vector<uint8_t>> vertex_programs;  // empty = none
    std::vector<std::vector<uint8_t>> geometry_programs;
    std::vector<std::vector<uint8_t>> pixel_programs;
    std::vector<shader_write_pass> passes_by_kind[SHADER_PASS_KINDS];
    int32_t version = SHADER_FILE_VERSION;
};

/// The header byte that holds a pass kind's first pass, and its flag bit
/// (-1 for kind 1 and kinds outside 0-15).
int32_t shader_pass_kind_header_byte(int32_t kind);
int32_t shader_pass_kind_flag_bit(int32_t kind);

/// The tagged GLSL blob: "GLSL", the stage (1 vertex, 2 pixel, 3 geometry,
/// 4 compute) as little-endian u32, the source and a NUL.
std::vector<uint8_t> shader_glsl_blob(uint32_t stage, const std::string& source);

/// The whole file.
std::vector<uint8_t> shader_write(const shader_write_file& file);

/// One ubershader variant: its defines (written space-separated) and its
/// programs (empty = none, written with size 0).
struct ubershader_write_variant {
    std::vector<std::string> defines;
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> geometry;
    std::vector<uint8_t> pixel;
    std::vector<uint8_t> compute;
};

/// The whole ".ushade_pc" file.
std::vector<uint8_t> ubershader_write(const std::vector<ubershader_write_variant>& variants);
