#include "lib/render_lib_pc/rl_vertex_buffer.h"

#include <limits>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

// The calling thread's context: its state cache's, else the immediate one.
gpu::DeviceContext* thread_context()
{
    const auto* const cache = static_cast<const rl_generic_state_manager*>(rl_get_state_manager());
    if (cache != nullptr && cache->context != nullptr) {
        return cache->context;
    }
    return rl_get_immediate_context();
}

void* map_buffer(gpu::Buffer* buffer, bool discard)
{
    gpu::DeviceContext* const context = thread_context();
    if (buffer == nullptr || context == nullptr) {
        return nullptr;
    }
    gpu::MappedSubresource mapped = {};
    const uint32_t type = discard ? gpu::D3D11_MAP_WRITE_DISCARD : gpu::D3D11_MAP_WRITE_NO_OVERWRITE;
    if (context->Map(buffer, 0, type, 0, &mapped) != gpu::S_OK) {
        return nullptr;
    }
    return mapped.data;
}

void unmap_buffer(gpu::Buffer* buffer)
{
    gpu::DeviceContext* const context = thread_context();
    if (buffer != nullptr && context != nullptr) {
        context->Unmap(buffer, 0);
    }
}

bool fits_device(uint64_t bytes)
{
    return bytes <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

void rl_vertex_buffer_clear(rl_vertex_buffer* record)
{
    *record = {};
}

bool rl_vertex_buffer_create(rl_vertex_buffer* record, uint64_t byte_size, const void* data, bool dynamic)
{
    record->buffer = nullptr;
    record->byte_size = byte_size;
    record->dynamic = dynamic ? 1 : 0;
    return fits_device(byte_size) && rl_create_vertex_buffer(&record->buffer, uint32_t(byte_size), data, dynamic);
}

void* rl_vertex_buffer_map(rl_vertex_buffer* record, uint64_t offset, uint64_t length, bool discard)
{
    if (offset > record->byte_size || length > record->byte_size - offset) {
        return nullptr;
    }
    auto* const base = static_cast<uint8_t*>(map_buffer(record->buffer, discard));
    return base != nullptr ? base + offset : nullptr;
}

void rl_vertex_buffer_unmap(rl_vertex_buffer* record)
{
    unmap_buffer(record->buffer);
}

void rl_index_buffer_clear(rl_index_buffer* record)
{
    *record = {};
}

bool rl_index_buffer_create(rl_index_buffer* record, uint64_t count, uint8_t size_selector, const void* data,
                            bool dynamic)
{
    record->buffer = nullptr;
    record->count = count;
    record->size_selector = size_selector;
    record->dynamic = dynamic ? 1 : 0;
    const uint64_t bytes = (uint64_t(size_selector) + 1) * 2 * count;
    return fits_device(bytes) && rl_create_index_buffer(&record->buffer, uint32_t(bytes), data, dynamic);
}

void* rl_index_buffer_map(rl_index_buffer* record, uint64_t first_index, bool discard)
{
    if (first_index > record->count) {
        return nullptr;
    }
    auto* const base = static_cast<uint8_t*>(map_buffer(record->buffer, discard));
    return base != nullptr ? base + first_index * (record->size_selector != 0 ? 4 : 2) : nullptr;
}

void rl_index_buffer_unmap(rl_index_buffer* record)
{
    unmap_buffer(record->buffer);
}

void rl_index_buffer_release(rl_index_buffer* record)
{
    if (record->buffer != nullptr) {
        record->buffer->Release();
    }
    *record = {};
}

void build_quad_indices(uint16_t* indices, int32_t count, const int32_t pattern[6])
{
    for (int32_t i = 0; i < count; ++i) {
        indices[i] = uint16_t((i / 6) * 4 + pattern[i % 6]);
    }
}
