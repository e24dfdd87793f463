#include "lib/gamelib/world/texture_allocators.h"

#include <algorithm>
#include <new>

#include "lib/gamelib/world/texture_heap.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

// Page sizes of the CPU pools (headers of one or a few bitmaps).
constexpr uint64_t COMPACTING_PAGE_SIZE = 140;
constexpr uint64_t MIP_STREAMING_PAGE_SIZE = 144;

bool range_overlaps(const void* base, uint64_t bytes, const void* start, const void* end)
{
    if (base == nullptr || bytes == 0) {
        return false;
    }
    const auto first = reinterpret_cast<uintptr_t>(base);
    const uintptr_t last = first + bytes - 1;
    return reinterpret_cast<uintptr_t>(start) <= last && first <= reinterpret_cast<uintptr_t>(end);
}

template <class T>
T* make_in(v_allocator* source)
{
    void* const memory = source->alloc(sizeof(T), alignof(T));
    if (memory == nullptr || memory == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    return new (memory) T();
}

template <class T>
void destroy_in(v_allocator* source, T* object)
{
    if (object == nullptr) {
        return;
    }
    object->~T();
    if (source != nullptr && source->supports_free()) {
        source->free(object);
    }
}

template <class allocator_type>
allocator_type* create(const stream2_allocator_desc* desc, uint64_t page_size)
{
    if (desc == nullptr || desc->gpu_alignment < 16 || desc->source_allocator == nullptr) {
        return nullptr;
    }
    v_allocator* const source = desc->source_allocator;
    auto* const allocator = make_in<allocator_type>(source);
    page_mempool* const pool = allocator != nullptr ? make_in<page_mempool>(source) : nullptr;
    gamelib_texture_heap* const heap = pool != nullptr ? make_in<gamelib_texture_heap>(source) : nullptr;
    if (heap == nullptr) {
        destroy_in(source, pool);
        destroy_in(source, allocator);
        return nullptr;
    }
    gamelib_texture_heap_setup(heap, desc->gpu_memory, desc->gpu_size);
    allocator->cpu_memory = desc->cpu_memory;
    allocator->cpu_bytes = desc->cpu_size;
    allocator->gpu_memory = desc->gpu_memory;
    allocator->gpu_bytes = desc->gpu_size;
    allocator->pool = pool;
    allocator->page_size = page_size;
    allocator->cpu_alignment = desc->cpu_alignment;
    allocator->heap = heap;
    allocator->source = source;
    stream2_allocator_set_name(allocator, desc->name);
    allocator->locked = 0;
    return allocator;
}

}  // namespace

page_mempool* texture_allocator_base::cpu_pool()
{
    if (pool != nullptr && !pool_ready) {
        // Setting a page pool up clears its whole block: done when the
        // pool is first needed, so that an allocator nobody uses never
        // commits its memory.
        page_mempool_init(pool, cpu_memory, cpu_bytes, page_size, name, cpu_alignment, 0);
        pool_ready = true;
    }
    return pool;
}

void texture_allocator_base::release()
{
    pool_ready = false;
    destroy_in(source, pool);
    destroy_in(source, heap);
    pool = nullptr;
    heap = nullptr;
}

bool texture_allocator_base::can_alloc(uint64_t cpu_request, uint64_t cpu_align, uint64_t gpu_request, uint64_t)
{
    return locked == 0 && cpu_pool() != nullptr && heap != nullptr && cpu_pool()->can_alloc(cpu_request, cpu_align) &&
           gpu_request < gamelib_texture_heap_free_bytes(heap);
}

void texture_allocator_base::largest_alloc(uint64_t* cpu_bytes_out, uint64_t* gpu_bytes_out)
{
    if (cpu_bytes_out != nullptr) {
        *cpu_bytes_out = cpu_pool() != nullptr ? cpu_pool()->free_bytes() : 0;
    }
    if (gpu_bytes_out != nullptr) {
        *gpu_bytes_out = heap != nullptr ? gamelib_texture_heap_total(heap) : 0;
    }
}

bool texture_allocator_base::is_empty()
{
    return (!pool_ready || pool->used_bytes() == 0) &&
           (heap == nullptr || gamelib_texture_heap_free_bytes(heap) == gamelib_texture_heap_total(heap));
}

bool texture_allocator_base::overlaps_cpu(const void* start, const void* end)
{
    return range_overlaps(cpu_memory, cpu_bytes, start, end);
}

bool texture_allocator_base::overlaps_gpu(const void* start, const void* end)
{
    return range_overlaps(gpu_memory, gpu_bytes, start, end);
}

void texture_allocator_base::on_loaded(void* cpu_handle, void* gpu_handle, const char*)
{
    if (heap != nullptr) {
        gamelib_texture_heap_tie(heap, static_cast<gamelib_texture_heap_block*>(gpu_handle), cpu_handle);
    }
}

void texture_allocator_base::addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address)
{
    if (cpu_address != nullptr) {
        *cpu_address = cpu_handle;
    }
    if (gpu_address != nullptr) {
        *gpu_address = heap != nullptr && gpu_handle != nullptr
                           ? gamelib_texture_heap_address_of(heap, static_cast<gamelib_texture_heap_block*>(gpu_handle))
                           : nullptr;
    }
}

void texture_allocator_base::free(void* cpu_handle, void* gpu_handle, const char*)
{
    if (locked != 0) {
        return;
    }
    if (gpu_handle != nullptr && heap != nullptr) {
        auto* const block = static_cast<gamelib_texture_heap_block*>(gpu_handle);
        const uint64_t bytes = block->size;
        gamelib_texture_heap_free(heap, block);
        gpu_freed(bytes);
    }
    if (cpu_handle != nullptr && pool_ready && pool->owns(cpu_handle)) {
        pool->free(cpu_handle);
    }
}

bool texture_allocator_base::lock()
{
    locked = 1;
    return true;
}

bool texture_allocator_base::unlock(bool)
{
    locked = 0;
    return true;
}

int texture_allocator_base::place_cpu(uint64_t cpu_request, uint64_t cpu_align, void** cpu_handle, void* gpu_block,
                                      void** gpu_handle)
{
    void* const cpu = cpu_request == 0 ? nullptr : cpu_pool()->alloc(cpu_request, cpu_align);
    if (cpu_request != 0 && (cpu == nullptr || cpu == ALLOCATOR_EMPTY_ALLOC)) {
        free(nullptr, gpu_block, nullptr);
        return STREAM2_ALLOC_FAILED;
    }
    *cpu_handle = cpu;
    *gpu_handle = gpu_block;
    return STREAM2_ALLOC_PLACED;
}

int gamelib_mip_streaming_allocator::alloc(uint64_t cpu_request, uint64_t cpu_align, void** cpu_handle,
                                           uint64_t gpu_request, uint64_t, void** gpu_handle, const char*, const char*,
                                           stream2_container*)
{
    *cpu_handle = nullptr;
    *gpu_handle = nullptr;
    if (locked != 0 || cpu_pool() == nullptr || heap == nullptr) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    const uint64_t in_use = streamer != nullptr ? streamer->gpu_in_use : 0;
    gamelib_texture_heap_block* block = nullptr;
    if (gpu_request != 0) {
        if (gpu_bytes - std::min(gpu_bytes, in_use) < gpu_request) {
            return STREAM2_ALLOC_NOT_PLACED;
        }
        block = gamelib_texture_heap_alloc(heap, gpu_request);
        if (block == nullptr) {
            return STREAM2_ALLOC_NOT_PLACED;
        }
        if (streamer != nullptr) {
            streamer->gpu_in_use += block->size;
        }
    }
    return place_cpu(cpu_request, cpu_align, cpu_handle, block, gpu_handle);
}

void gamelib_mip_streaming_allocator::release()
{
    if (streamer != nullptr && streamer->heap == heap) {
        streamer->pool = nullptr;
        streamer->pool_source = nullptr;
        streamer->heap = nullptr;
    }
    texture_allocator_base::release();
}

bool gamelib_mip_streaming_allocator::unlock(bool reset)
{
    locked = 0;
    if (reset && pool_ready) {
        pool->release_all();
    }
    return true;
}

void gamelib_mip_streaming_allocator::free_gpu(void* gpu_handle)
{
    free(nullptr, gpu_handle, nullptr);
}

void gamelib_mip_streaming_allocator::gpu_freed(uint64_t bytes)
{
    if (streamer != nullptr) {
        streamer->gpu_in_use -= std::min(streamer->gpu_in_use, bytes);
    }
}

int gamelib_compacting_texture_allocator::alloc(uint64_t cpu_request, uint64_t cpu_align, void** cpu_handle,
                                                uint64_t gpu_request, uint64_t, void** gpu_handle, const char*,
                                                const char*, stream2_container*)
{
    *cpu_handle = nullptr;
    *gpu_handle = nullptr;
    if (locked != 0 || cpu_pool() == nullptr || heap == nullptr) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    gamelib_texture_heap_block* block = nullptr;
    if (gpu_request != 0) {
        block = gamelib_texture_heap_alloc(heap, gpu_request);
        if (block == nullptr) {
            return gpu_request < gamelib_texture_heap_free_bytes(heap) ? STREAM2_ALLOC_WAITING : STREAM2_ALLOC_FAILED;
        }
    }
    return place_cpu(cpu_request, cpu_align, cpu_handle, block, gpu_handle);
}

stream2_allocator* texture_allocator_create_mip_streaming(const stream2_allocator_desc* desc)
{
    auto* const allocator = create<gamelib_mip_streaming_allocator>(desc, MIP_STREAMING_PAGE_SIZE);
    if (allocator == nullptr) {
        return nullptr;
    }
    if (texture_streamer* const streamer = texture_streamer_of_category(desc->index)) {
        allocator->streamer = streamer;
        streamer->pool = nullptr;  // set up on first use
        streamer->pool_source = allocator;
        streamer->heap = allocator->heap;
        streamer->distance_limit = TEXTURE_STREAMER_DISTANCE_LIMIT;
        streamer->size_from_search_paths = true;
        streamer->budget_bytes = 0;
    }
    return stream2_allocator_register(allocator, desc);
}

stream2_allocator* texture_allocator_create_compacting(const stream2_allocator_desc* desc)
{
    auto* const allocator =
        create<gamelib_compacting_texture_allocator>(desc, round_up(COMPACTING_PAGE_SIZE, desc->cpu_alignment));
    return allocator != nullptr ? stream2_allocator_register(allocator, desc) : nullptr;
}
