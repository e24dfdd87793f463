// A shader program record: the bytecode of one vertex, geometry, pixel or
// compute program (the GPU layer's tagged GLSL form), its checksum, the
// name of the file it came from and the resource-pool handle of the device
// shader made from it. Records of technique files live in the program pools
// (rl_shader_file.h) and are shared between files; an ubershader's records
// are its own.
#pragma once

#include <cstdint>

constexpr int32_t RL_SHADER_PROGRAM_NAME_SIZE = 64;

struct rl_shader_prog {
    uint32_t bytecode_size;
    const uint8_t* bytecode;
    uint32_t checksum;  // checksum_data of the bytecode, start 0
    char name[RL_SHADER_PROGRAM_NAME_SIZE];
    uint32_t device_handle;  // RL_NULL_HANDLE until the device shader is made
};

/// The programs of one pass (each null when the pass has none).
struct rl_pass_programs {
    const rl_shader_prog* vertex;
    const rl_shader_prog* geometry;
    const rl_shader_prog* pixel;
    const rl_shader_prog* compute;
};
