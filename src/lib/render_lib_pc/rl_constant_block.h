// Engine shader constants, CPU side. Shaders read their engine parameters
// from eleven constant buffers at fixed slots; every state manager keeps a
// CPU copy of buffers 0-3 and 5-10 (311 registers of 16 bytes; buffer 4 has
// no copy), written by buffer and register or by one of 87 engine constant
// ids, and marks the buffers it changed dirty; the constant ring
// (rl_constant_ring.h) uploads them.
//
// A block belongs to its state manager's thread.
#pragma once

#include <cstdint>

constexpr int32_t RL_ENGINE_BUFFERS = 11;
constexpr uint32_t RL_ENGINE_CONSTANT_IDS = 87;  // ids 0-86
constexpr int32_t RL_CONSTANT_COPY_REGISTERS = 311;

/// Engine constant ids whose content the renderer core fixes.
enum rl_engine_constant_id : uint32_t {
    RL_CONSTANT_VECTOR_H = 1,
    RL_CONSTANT_PAIR = 2,
    RL_CONSTANT_PARAMETER_B = 4,
    RL_CONSTANT_PARAMETER_A = 5,
    RL_CONSTANT_VECTOR_F = 6,
    RL_CONSTANT_CAMERA_OFFSET = 22,
    RL_CONSTANT_VECTOR_C = 37,
    RL_CONSTANT_COLOR_D = 40,
    RL_CONSTANT_COLOR_E = 41,
    RL_CONSTANT_TINT = 42,
    RL_CONSTANT_SCALAR_J = 43,
    RL_CONSTANT_SCALAR_K = 44,
};

/// Where an engine constant id lives.
struct rl_engine_constant {
    uint8_t buffer;
    uint16_t first_register;
    uint16_t register_count;
};

/// Registers of each engine buffer.
extern const uint16_t rl_engine_buffer_registers[RL_ENGINE_BUFFERS];
/// The id table: entry k is id k.
extern const rl_engine_constant rl_engine_constants[RL_ENGINE_CONSTANT_IDS];

struct rl_constant_buffer_entry {
    float* copy;         // null for buffer 4
    int32_t ring_block;  // last ring block used, -1 at start
    uint8_t dirty;
};

struct rl_constant_block {
    alignas(16) float registers[RL_CONSTANT_COPY_REGISTERS * 4];
    rl_constant_buffer_entry buffers[RL_ENGINE_BUFFERS];
};

/// Zeroed copies, no buffer dirty.
void rl_constant_block_init(rl_constant_block* block);
/// Deferred: copies count x 16 bytes into the buffer's copy at the first
/// register, marks it dirty and answers 0. A negative first register, a
/// buffer without a copy or a range beyond the buffer is ignored.
/// Immediate: uploads count x 16 bytes of `data` through the ring on the
/// immediate context (the data starts the bound range; the first register
/// is not used), remembers the ring block, clears the dirty flag and
/// answers the block.
uint32_t rl_set_shader_constants(rl_constant_block* block, int32_t buffer, int32_t first_register,
                                 int32_t register_count, const void* data, bool deferred);
/// Writes all registers of an id (ids above 86 are ignored).
void rl_constant_block_set_id(rl_constant_block* block, uint32_t id, const void* data);
/// Writes the first register of an id.
void rl_constant_block_set4(rl_constant_block* block, uint32_t id, float x, float y, float z, float w);
/// Writes only the x component of an id's first register.
void rl_constant_block_set_x(rl_constant_block* block, uint32_t id, float x);
/// The copy of an id's first register; null for ids without a copy.
const float* rl_constant_block_read(const rl_constant_block* block, uint32_t id);
