#include "lib/render_lib_pc/rl_constant_block.h"

#include <cstring>

#include "lib/render_lib_pc/rl_constant_ring.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

const uint16_t rl_engine_buffer_registers[RL_ENGINE_BUFFERS] = {30, 48, 15, 14, 768, 15, 8, 37, 27, 65, 52};

// {buffer, first register, registers}; entry k is id k.
const rl_engine_constant rl_engine_constants[RL_ENGINE_CONSTANT_IDS] = {
    // Buffer 0.
    {0, 0, 30},
    // Buffer 1 (ids 25 and 26 name the registers of ids 4 and 5).
    {1, 0, 1},
    {1, 1, 1},
    {1, 2, 4},
    {1, 6, 1},
    {1, 7, 1},
    {1, 8, 1},
    {1, 9, 1},
    {1, 10, 1},
    {1, 11, 1},
    {1, 12, 1},
    {1, 13, 4},
    {1, 17, 4},
    {1, 21, 4},
    {1, 25, 1},
    {1, 26, 1},
    {1, 27, 2},
    {1, 29, 1},
    {1, 30, 4},
    {1, 34, 4},
    {1, 38, 4},
    {1, 42, 1},
    {1, 43, 1},
    {1, 44, 3},
    {1, 47, 1},
    {1, 6, 1},
    {1, 7, 1},
    // Buffer 2.
    {2, 0, 4},
    {2, 4, 3},
    {2, 7, 3},
    {2, 10, 4},
    {2, 14, 1},
    // Buffer 3 (id 39 spans the register of id 40).
    {3, 0, 1},
    {3, 1, 1},
    {3, 2, 1},
    {3, 3, 1},
    {3, 4, 1},
    {3, 5, 1},
    {3, 6, 1},
    {3, 7, 2},
    {3, 8, 1},
    {3, 9, 1},
    {3, 10, 1},
    {3, 11, 1},
    {3, 12, 1},
    {3, 13, 1},
    // Buffer 4: no CPU copy.
    {4, 0, 768},
    // Buffer 5.
    {5, 0, 1},
    {5, 1, 7},
    {5, 8, 7},
    // Buffer 6.
    {6, 0, 1},
    {6, 1, 1},
    {6, 2, 1},
    {6, 3, 1},
    {6, 4, 1},
    {6, 5, 1},
    {6, 6, 1},
    {6, 7, 1},
    // Buffer 7.
    {7, 0, 1},
    {7, 1, 1},
    {7, 2, 1},
    {7, 3, 1},
    {7, 4, 1},
    {7, 5, 1},
    {7, 6, 1},
    {7, 7, 1},
    {7, 8, 26},
    {7, 34, 3},
    // Buffer 8.
    {8, 0, 4},
    {8, 4, 4},
    {8, 8, 4},
    {8, 12, 4},
    {8, 16, 1},
    {8, 17, 1},
    {8, 18, 1},
    {8, 19, 1},
    {8, 20, 1},
    {8, 21, 1},
    {8, 22, 1},
    {8, 23, 1},
    {8, 24, 1},
    {8, 25, 1},
    {8, 26, 1},
    // Buffer 9.
    {9, 0, 1},
    {9, 1, 32},
    {9, 33, 32},
    // Buffer 10.
    {10, 0, 52},
};

namespace {

constexpr int32_t k_buffer_without_copy = 4;
constexpr uint32_t k_register_floats = 4;

// The copy of an id's first register, or null.
float* register_of(rl_constant_block* block, uint32_t id)
{
    if (id >= RL_ENGINE_CONSTANT_IDS) {
        return nullptr;
    }
    const rl_engine_constant& c = rl_engine_constants[id];
    float* const copy = block->buffers[c.buffer].copy;
    return copy != nullptr ? copy + c.first_register * k_register_floats : nullptr;
}

}  // namespace

void rl_constant_block_init(rl_constant_block* block)
{
    std::memset(block->registers, 0, sizeof block->registers);
    float* next = block->registers;
    for (int32_t b = 0; b < RL_ENGINE_BUFFERS; ++b) {
        rl_constant_buffer_entry& entry = block->buffers[b];
        entry.ring_block = -1;
        entry.dirty = 0;
        if (b == k_buffer_without_copy) {
            entry.copy = nullptr;
            continue;
        }
        entry.copy = next;
        next += rl_engine_buffer_registers[b] * k_register_floats;
    }
}

uint32_t rl_set_shader_constants(rl_constant_block* block, int32_t buffer, int32_t first_register,
                                 int32_t register_count, const void* data, bool deferred)
{
    if (first_register < 0 || buffer < 0 || buffer >= RL_ENGINE_BUFFERS || register_count <= 0) {
        return 0;
    }
    rl_constant_buffer_entry& entry = block->buffers[buffer];
    if (!deferred) {
        // The data starts the bound range, whatever the first register.
        if (register_count > rl_engine_buffer_registers[buffer]) {
            return 0;
        }
        const uint32_t ring_block = rl_constant_ring_upload(rl_constant_ring_get(), rl_get_immediate_context(), buffer,
                                                            data, uint32_t(register_count) * 16);
        entry.ring_block = int32_t(ring_block);
        entry.dirty = 0;
        return ring_block;
    }
    if (entry.copy == nullptr || first_register + register_count > rl_engine_buffer_registers[buffer]) {
        return 0;
    }
    std::memcpy(entry.copy + first_register * k_register_floats, data,
                size_t(register_count) * k_register_floats * sizeof(float));
    entry.dirty = 1;
    return 0;
}

void rl_constant_block_set_id(rl_constant_block* block, uint32_t id, const void* data)
{
    if (id < RL_ENGINE_CONSTANT_IDS) {
        const rl_engine_constant& c = rl_engine_constants[id];
        rl_set_shader_constants(block, c.buffer, c.first_register, c.register_count, data, true);
    }
}

void rl_constant_block_set4(rl_constant_block* block, uint32_t id, float x, float y, float z, float w)
{
    if (id < RL_ENGINE_CONSTANT_IDS) {
        const float value[4] = {x, y, z, w};
        rl_set_shader_constants(block, rl_engine_constants[id].buffer, rl_engine_constants[id].first_register, 1, value,
                                true);
    }
}

void rl_constant_block_set_x(rl_constant_block* block, uint32_t id, float x)
{
    if (float* const at = register_of(block, id)) {
        at[0] = x;
        block->buffers[rl_engine_constants[id].buffer].dirty = 1;
    }
}

const float* rl_constant_block_read(const rl_constant_block* block, uint32_t id)
{
    return register_of(const_cast<rl_constant_block*>(block), id);
}
