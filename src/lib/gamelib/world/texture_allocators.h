// The streamed-texture allocators: streaming allocators whose CPU part is a
// page pool (texture headers) and whose GPU part is a texture heap (pixel
// data). The mip-streaming allocator serves the world's texture streamer
// (category 30; 25 for the test level) and keeps its pool and heap there;
// the compacting allocator serves the customisation textures (category 12).
// Their "GPU" ranges are CPU memory reserved lazily, never zero-filled.
//
// Streaming-thread and main-thread code share them; the heap takes its own
// lock, the rest follows the streaming allocators' rules.
#pragma once

#include "lib/jolib/stream2/stream2_allocator.h"

class page_mempool;
struct gamelib_texture_heap;
struct texture_streamer;

/// Shared part of the two texture allocators.
class texture_allocator_base : public stream2_allocator {
public:
    void release() override;
    void notify(uint64_t, uint64_t, uint64_t) override {}
    bool can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align) override;
    // The pool's free bytes and the heap's total.
    void largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes) override;
    bool is_empty() override;
    bool overlaps_cpu(const void* start, const void* end) override;
    bool overlaps_gpu(const void* start, const void* end) override;
    uint64_t cpu_size() override { return cpu_bytes; }
    uint64_t gpu_size() override { return gpu_bytes; }
    int kind() override { return STREAM2_ALLOCATOR_KIND_POOL; }
    // Ties the GPU block to the CPU address (its header).
    void on_loaded(void* cpu_handle, void* gpu_handle, const char*) override;
    // The CPU handle is the address; the GPU handle is a heap block.
    void addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address) override;
    void free(void* cpu_handle, void* gpu_handle, const char* file) override;
    bool lock() override;
    bool unlock(bool reset) override;

    void* cpu_memory = nullptr;
    uint64_t cpu_bytes = 0;
    void* gpu_memory = nullptr;
    uint64_t gpu_bytes = 0;
    // The CPU page pool, set up on first use (see cpu_pool).
    page_mempool* cpu_pool();

    page_mempool* pool = nullptr;
    bool pool_ready = false;
    uint64_t page_size = 0;
    uint64_t cpu_alignment = 1;
    gamelib_texture_heap* heap = nullptr;
    v_allocator* source = nullptr;

protected:
    // The CPU block of a placed GPU block: 3, or 0 with the GPU block given
    // back.
    int place_cpu(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, void* gpu_block, void** gpu_handle);
    virtual void gpu_freed(uint64_t) {}
};

/// Heap blocks within the streamer's GPU total; a request over it is "not
/// placed" (1), and so is one the heap cannot place.
class gamelib_mip_streaming_allocator : public texture_allocator_base {
public:
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char* display_name, const char* name, stream2_container* container) override;
    // Also detaches the pool and heap from the streamer.
    void release() override;
    bool unlock(bool reset) override;
    // Gives back a GPU block alone.
    void free_gpu(void* gpu_handle);

    texture_streamer* streamer = nullptr;

protected:
    void gpu_freed(uint64_t bytes) override;
};

/// Heap blocks wherever they fit; a request smaller than the free bytes that
/// finds no block is "waiting for memory" (2): the heap is fragmented.
class gamelib_compacting_texture_allocator : public texture_allocator_base {
public:
    int alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes, uint64_t gpu_align,
              void** gpu_handle, const char* display_name, const char* name, stream2_container* container) override;
};

// Build the allocator of the category in `desc` (its object, pool and heap
// from the description's allocator) over the description's memory and
// register it under desc->index and desc->name. Null when the GPU alignment
// is below 16 or memory cannot be had. The mip-streaming allocator hands its
// pool and heap to the streamer of its category (budget 0 until set up).
stream2_allocator* texture_allocator_create_mip_streaming(const stream2_allocator_desc* desc);
stream2_allocator* texture_allocator_create_compacting(const stream2_allocator_desc* desc);
