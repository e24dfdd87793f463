// The streamed-texture allocators: streaming allocators for world textures
// whose high mip levels stream in (`gamelib_mip_streaming_allocator`) and for
// the character-customisation textures (`gamelib_compacting_texture_allocator`).
//
// For now they only hold their memory ranges, so that the streaming windows
// are laid out as they will be: the texture streamer and its GPU heap do not
// exist yet, and every allocation fails.
#pragma once

#include "lib/jolib/stream2/stream2_allocator.h"

/// Shared part of the two texture allocators.
class texture_allocator_base : public stream2_allocator {
public:
    void release() override {}
    void notify(uint64_t, uint64_t, uint64_t) override {}
    bool can_alloc(uint64_t, uint64_t, uint64_t, uint64_t) override { return false; }
    void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) override;
    bool is_empty() override { return true; }
    bool overlaps_cpu(const void* start, const void* end) override;
    bool overlaps_gpu(const void* start, const void* end) override;
    uint64_t cpu_size() override { return cpu_bytes; }
    uint64_t gpu_size() override { return gpu_bytes; }
    int kind() override { return STREAM2_ALLOCATOR_KIND_POOL; }
    int alloc(uint64_t, uint64_t, void** cpu_handle, uint64_t, uint64_t, void** gpu_handle, const char*, const char*,
              stream2_container*) override;
    void on_loaded(void*, void*, const char*) override {}
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override;
    void free(void*, void*, const char*) override {}
    bool lock() override;
    bool unlock(bool reset) override;

    void* cpu_memory = nullptr;
    uint64_t cpu_bytes = 0;
    void* gpu_memory = nullptr;
    uint64_t gpu_bytes = 0;
};

class gamelib_mip_streaming_allocator : public texture_allocator_base {};
class gamelib_compacting_texture_allocator : public texture_allocator_base {};

// Build the allocator of the category in `desc` (its object from the
// description's allocator) over the description's memory and register it
// under desc->index and desc->name. Null when the GPU alignment is below 16
// or the allocator cannot be had.
stream2_allocator* texture_allocator_create_mip_streaming(const stream2_allocator_desc* desc);
stream2_allocator* texture_allocator_create_compacting(const stream2_allocator_desc* desc);
