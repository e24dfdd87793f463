// A shader's bytecode as the shader readers hold it: the bytes, their
// CRC-32 (the core library's checksum, start 0, no final inversion), the
// name, and the resource-pool handle of the shader made from them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t RL_SHADER_BLOB_NAME_SIZE = 64;

struct rl_shader_blob {
    uint32_t size;
    const uint8_t* bytes;
    uint32_t crc;
    char name[RL_SHADER_BLOB_NAME_SIZE];
    uint32_t handle;  // 0 until a shader was made
};

/// Empty, no handle.
void rl_shader_blob_init(rl_shader_blob* blob);
/// Keeps a pointer to the bytes (the caller keeps them), their count, CRC
/// and the name (cut to 63 characters).
bool rl_shader_blob_set(rl_shader_blob* blob, const char* name, const void* bytes, uint32_t size);
/// Makes the shader of a kind (rl_shader_kind) through the resource pools
/// and keeps its handle; false when none was made.
bool rl_shader_blob_create(rl_shader_blob* blob, uint32_t kind);
bool rl_shader_blob_create_compute(rl_shader_blob* blob);
bool rl_shader_blob_create_geometry(rl_shader_blob* blob);
bool rl_shader_blob_create_pixel(rl_shader_blob* blob);
bool rl_shader_blob_create_vertex(rl_shader_blob* blob);
/// Releases the shader when there is one.
void rl_shader_blob_release(rl_shader_blob* blob);
