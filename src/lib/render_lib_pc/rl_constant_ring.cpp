#include "lib/render_lib_pc/rl_constant_ring.h"

#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

constexpr uint32_t k_register_bytes = 16;
constexpr uint32_t k_frame_counter_period = 65535;
constexpr uint32_t VP = RL_CONSTANTS_VS | RL_CONSTANTS_PS;

// Kinds per engine buffer 0-10.
constexpr uint32_t k_kinds[RL_ENGINE_BUFFERS] = {VP,
                                                 VP,
                                                 RL_CONSTANTS_VS,
                                                 RL_CONSTANTS_PS,
                                                 RL_CONSTANTS_VS,
                                                 RL_CONSTANTS_VS,
                                                 VP,
                                                 VP,
                                                 RL_CONSTANTS_PS,
                                                 VP,
                                                 VP | RL_CONSTANTS_CS};

void bind(gpu::DeviceContext* context, int32_t buffer, gpu::Buffer* source, const uint32_t* first,
          const uint32_t* count)
{
    const uint32_t kinds = k_kinds[buffer];
    const uint32_t slot = static_cast<uint32_t>(buffer);
    if ((kinds & RL_CONSTANTS_VS) != 0) {
        context->VSSetConstantBuffers1(slot, 1, &source, first, count);
    }
    if ((kinds & RL_CONSTANTS_PS) != 0) {
        context->PSSetConstantBuffers1(slot, 1, &source, first, count);
    }
    if ((kinds & RL_CONSTANTS_CS) != 0) {
        context->CSSetConstantBuffers1(slot, 1, &source, first, count);
    }
}

// Binds the current ring at a block for the buffer's registers, or as many
// as its writer set (padded to 16 constants, a 256-byte block).
void bind_ring_block(rl_constant_ring* ring, gpu::DeviceContext* context, int32_t buffer, uint32_t block)
{
    const uint32_t first = block * (RL_CONSTANT_BLOCK_BYTES / k_register_bytes);
    const uint32_t registers = ring->bound_registers[buffer] != 0 ? ring->bound_registers[buffer]
                                                                  : uint32_t(rl_engine_buffer_registers[buffer]);
    const uint32_t count = static_cast<uint32_t>(round_up(registers, 16));
    bind(context, buffer, ring->rings[ring->ring], &first, &count);
}

bool write(gpu::DeviceContext* context, gpu::Buffer* target, uint32_t map_type, uint32_t offset, const void* data,
           uint32_t bytes)
{
    gpu::MappedSubresource mapped{};
    if (gpu::FAILED(context->Map(target, 0, map_type, 0, &mapped))) {
        return false;
    }
    std::memcpy(static_cast<uint8_t*>(mapped.data) + offset, data, bytes);
    context->Unmap(target, 0);
    return true;
}

}  // namespace

uint32_t rl_engine_buffer_kinds(int32_t buffer)
{
    return buffer >= 0 && buffer < RL_ENGINE_BUFFERS ? k_kinds[buffer] : 0;
}

bool rl_constant_ring_init(rl_constant_ring* ring)
{
    gpu::Device* const device = rl_get_device();
    rl_constant_ring_release(ring);
    if (device == nullptr) {
        return false;
    }
    ring->no_overwrite = device->NoOverwriteConstantBuffers() ? 1 : 0;
    bool made = true;
    if (ring->no_overwrite != 0) {
        for (gpu::Buffer*& buffer : ring->rings) {
            buffer = rl_create_constant_buffer(RL_CONSTANT_RING_BYTES);
            made = made && buffer != nullptr;
        }
    } else {
        for (int32_t b = 0; b < RL_ENGINE_BUFFERS; ++b) {
            ring->buffers[b] = rl_create_constant_buffer(rl_engine_buffer_registers[b] * k_register_bytes);
            made = made && ring->buffers[b] != nullptr;
        }
    }
    if (!made) {
        rl_constant_ring_release(ring);
    }
    return made;
}

void rl_constant_ring_release(rl_constant_ring* ring)
{
    for (gpu::Buffer*& buffer : ring->rings) {
        com_release(&buffer);
    }
    for (gpu::Buffer*& buffer : ring->buffers) {
        com_release(&buffer);
    }
    ring->ring = 0;
    ring->write_offset.store(0);
    ring->frame = 0;
    ring->drop_reported.store(0);
}

void rl_constant_ring_next_frame(rl_constant_ring* ring)
{
    ring->frame = (ring->frame + 1) % k_frame_counter_period;
    ring->ring = static_cast<int32_t>(ring->frame % RL_CONSTANT_RINGS);
    ring->write_offset.store(0);
    ring->drop_reported.store(0);
}

uint32_t rl_constant_ring_upload(rl_constant_ring* ring, gpu::DeviceContext* context, int32_t buffer, const void* data,
                                 uint32_t bytes)
{
    if (ring == nullptr || context == nullptr || buffer < 0 || buffer >= RL_ENGINE_BUFFERS) {
        return 0;
    }
    if (ring->no_overwrite == 0) {
        gpu::Buffer* const own = ring->buffers[buffer];
        if (own != nullptr && write(context, own, gpu::D3D11_MAP_WRITE_DISCARD, 0, data, bytes)) {
            bind(context, buffer, own, nullptr, nullptr);
        }
        return 0;
    }
    const uint32_t size = static_cast<uint32_t>(round_up(bytes, RL_CONSTANT_BLOCK_BYTES));
    const uint32_t offset = ring->write_offset.fetch_add(size);
    if (uint64_t{offset} + size > RL_CONSTANT_RING_BYTES) {
#ifndef NDEBUG
        if (ring->drop_reported.exchange(1) == 0) {
            debug_error(false, "render", "constant ring full: uploads of frame %u are dropped", ring->frame);
        }
#endif
        return 0;
    }
    gpu::Buffer* const target = ring->rings[ring->ring];
    if (target == nullptr || !write(context, target, gpu::D3D11_MAP_WRITE_NO_OVERWRITE, offset, data, bytes)) {
        return 0;
    }
    const uint32_t block = offset / RL_CONSTANT_BLOCK_BYTES;
    bind_ring_block(ring, context, buffer, block);
    return block;
}

void rl_constant_ring_set_buffer_size(rl_constant_ring* ring, int32_t buffer, uint32_t registers)
{
    if (ring == nullptr || buffer < 0 || buffer >= RL_ENGINE_BUFFERS) {
        return;
    }
    ring->bound_registers[buffer] = registers <= uint32_t(rl_engine_buffer_registers[buffer]) ? registers : 0;
}

rl_constant_ring* rl_constant_ring_get()
{
    rl_renderer* const renderer = rl_renderer::instance();
    return renderer != nullptr ? &static_cast<rl_generic_renderer*>(renderer)->constant_ring : nullptr;
}

void rl_bind_constant_block(rl_constant_block* block, int32_t buffer, uint32_t ring_block)
{
    rl_constant_ring* const ring = rl_constant_ring_get();
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (buffer < 0 || buffer >= RL_ENGINE_BUFFERS || block->buffers[buffer].ring_block == int32_t(ring_block)) {
        return;
    }
    block->buffers[buffer].ring_block = int32_t(ring_block);
    if (ring != nullptr && context != nullptr && ring->no_overwrite != 0) {
        bind_ring_block(ring, context, buffer, ring_block);
    }
}

void rl_constant_ring_upload_dirty(rl_constant_block* block)
{
    rl_constant_ring* const ring = rl_constant_ring_get();
    gpu::DeviceContext* const context = rl_get_immediate_context();
    for (int32_t b = 0; b < RL_ENGINE_BUFFERS; ++b) {
        rl_constant_buffer_entry& entry = block->buffers[b];
        if (entry.dirty == 0 || entry.copy == nullptr) {
            continue;
        }
        entry.ring_block = int32_t(
            rl_constant_ring_upload(ring, context, b, entry.copy, rl_engine_buffer_registers[b] * k_register_bytes));
        entry.dirty = 0;
    }
}
