// The constant-buffer ring: where the engine constant buffers' uploads go.
// On devices that map dynamic constant buffers without overwrite (always
// on GL), all uploads of a frame are carved in 256-byte blocks from one of
// three 8 MiB buffers by an atomic offset, and each is bound at its offset;
// a ring is used again three frames later (frame latency 2), so nothing is
// rewritten while the GPU may read it. A full ring drops the frame's later
// uploads (draws keep what the slot held). Without the capability each
// engine buffer has its own dynamic buffer, discarded on every upload.
//
// Uploads may run on several threads in a frame (each binds on the context
// it is given); the advance to the next frame runs on the render thread
// while nobody uploads.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib_pc/rl_constant_block.h"
#include "platform/gpu/gpu.h"

constexpr uint32_t RL_CONSTANT_RING_BYTES = 8388608;
constexpr int32_t RL_CONSTANT_RINGS = 3;
constexpr uint32_t RL_CONSTANT_BLOCK_BYTES = 256;

struct rl_constant_ring {
    gpu::Buffer* rings[RL_CONSTANT_RINGS];
    gpu::Buffer* buffers[RL_ENGINE_BUFFERS];  // without the capability
    int32_t ring;
    std::atomic<uint32_t> write_offset;
    uint32_t frame;
    uint8_t no_overwrite;
    std::atomic<uint8_t> drop_reported;  // the frame's first drop was reported
    // Registers a ring binding covers per buffer; 0: the buffer's full size.
    uint32_t bound_registers[RL_ENGINE_BUFFERS];
};

/// Shader kinds an engine buffer is bound to.
constexpr uint32_t RL_CONSTANTS_VS = 0x1;
constexpr uint32_t RL_CONSTANTS_PS = 0x2;
constexpr uint32_t RL_CONSTANTS_CS = 0x4;
uint32_t rl_engine_buffer_kinds(int32_t buffer);

/// Reads the device's capability and makes the buffers; false when the
/// device refuses one (those made are released).
bool rl_constant_ring_init(rl_constant_ring* ring);
void rl_constant_ring_release(rl_constant_ring* ring);
/// counter = (counter + 1) mod 65535, ring = counter mod 3, offset 0.
void rl_constant_ring_next_frame(rl_constant_ring* ring);
/// The renderer's ring (null before it exists).
rl_constant_ring* rl_constant_ring_get();

/// Uploads `bytes` for engine buffer `buffer` and binds it to the buffer's
/// kinds on `context`: answers the ring block (offset / 256), 0 when the
/// upload was dropped and always 0 without rings.
uint32_t rl_constant_ring_upload(rl_constant_ring* ring, gpu::DeviceContext* context, int32_t buffer, const void* data,
                                 uint32_t bytes);
/// How many registers later ring bindings of an engine buffer cover (the
/// part its writer fills; padded to 16): 0, or more than the buffer has,
/// stands for the buffer's full size. Set on the render thread.
void rl_constant_ring_set_buffer_size(rl_constant_ring* ring, int32_t buffer, uint32_t registers);
/// Binds an earlier block of this frame again when the buffer's remembered
/// block differs.
void rl_bind_constant_block(rl_constant_block* block, int32_t buffer, uint32_t ring_block);
/// Uploads every dirty buffer (0-10 in order) from the block's copies and
/// clears the flags, also when an upload was dropped.
void rl_constant_ring_upload_dirty(rl_constant_block* block);
