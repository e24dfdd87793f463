// Descriptions and creation of the renderer's buffers on the published
// device: constant buffers, dynamic and static vertex and index buffers, the
// CPU-writable upload texture description and the subresource helpers.
// Creation is free-threaded (the device's create calls are); every function
// answers null or false when there is no device or the device refuses.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

/// A 2D texture of one slice that the CPU writes and copies from (copy
/// usage, no binds, CPU write); the format is left as it is.
void rl_upload_texture_desc(gpu::Texture2DDesc* desc, uint32_t width, uint32_t height, uint32_t mip_count);
/// A 2D texture of one mip and slice of a format that the GPU copies into
/// and the CPU reads (copy usage, no binds, CPU read).
void rl_read_back_texture_desc(gpu::Texture2DDesc* desc, uint32_t width, uint32_t height, uint32_t format);
/// mip + slice x mip_count.
uint32_t rl_subresource_index(uint32_t mip, uint32_t slice, uint32_t mip_count);
void rl_subresource_data(gpu::SubresourceData* record, const void* bytes, uint32_t row_pitch, uint32_t slice_pitch);

/// A dynamic constant buffer the CPU writes; null on failure.
gpu::Buffer* rl_create_constant_buffer(uint32_t byte_size);
/// Dynamic: CPU-writable and bound only as a vertex (index) buffer. Static:
/// immutable, also a shader resource with raw views, so it needs `data`.
bool rl_create_vertex_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data, bool dynamic);
bool rl_create_index_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data, bool dynamic);
/// Immutable, bound as a vertex buffer only.
gpu::HRESULT rl_create_immutable_vertex_buffer(gpu::Buffer** out, uint32_t byte_size, const void* data);

/// A copied input layout: the count and up to 32 element descriptions.
struct rl_input_elements {
    uint32_t count;
    gpu::InputElementDesc elements[gpu::max_input_elements];
};
/// Stores the count and copies the elements (a count above 32 is cut).
void rl_copy_input_elements(rl_input_elements* out, uint32_t count, const gpu::InputElementDesc* elements);
