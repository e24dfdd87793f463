// Vertex and index buffer records over the device's buffers: create, map
// with discard or no-overwrite on the calling thread's device context, and
// release; and the index lists of quads.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

struct rl_vertex_buffer {
    gpu::Buffer* buffer;
    uint64_t byte_size;
    int32_t dynamic;
};

struct rl_index_buffer {
    uint64_t count;
    uint8_t size_selector;  // 0: 16-bit indices, 1: 32-bit
    uint8_t dynamic;
    gpu::Buffer* buffer;
};

void rl_vertex_buffer_clear(rl_vertex_buffer* record);
/// False when the device refuses (the record keeps size and flag, no buffer).
bool rl_vertex_buffer_create(rl_vertex_buffer* record, uint64_t byte_size, const void* data, bool dynamic);
/// The write address of [offset, offset + length); null past the end or
/// when the map fails.
void* rl_vertex_buffer_map(rl_vertex_buffer* record, uint64_t offset, uint64_t length, bool discard);
void rl_vertex_buffer_unmap(rl_vertex_buffer* record);

void rl_index_buffer_clear(rl_index_buffer* record);
/// Byte size = (selector + 1) x 2 x count.
bool rl_index_buffer_create(rl_index_buffer* record, uint64_t count, uint8_t size_selector, const void* data,
                            bool dynamic);
/// Null for a first index past the count.
void* rl_index_buffer_map(rl_index_buffer* record, uint64_t first_index, bool discard);
void rl_index_buffer_unmap(rl_index_buffer* record);
/// Releases the buffer and zeroes the record.
void rl_index_buffer_release(rl_index_buffer* record);

/// index i = (i / 6) x 4 + pattern[i % 6], low 16 bits.
void build_quad_indices(uint16_t* indices, int32_t count, const int32_t pattern[6]);
