#include "lib/gamelib/world/texture_allocators.h"

#include <new>

namespace {

bool range_overlaps(const void* base, uint64_t bytes, const void* start, const void* end)
{
    if (base == nullptr || bytes == 0) {
        return false;
    }
    const auto first = reinterpret_cast<uintptr_t>(base);
    const uintptr_t last = first + bytes - 1;
    return reinterpret_cast<uintptr_t>(start) <= last && first <= reinterpret_cast<uintptr_t>(end);
}

template <class allocator_type>
stream2_allocator* create(const stream2_allocator_desc* desc)
{
    if (desc == nullptr || desc->gpu_alignment < 16 || desc->source_allocator == nullptr) {
        return nullptr;
    }
    void* const memory = desc->source_allocator->alloc(sizeof(allocator_type), alignof(allocator_type));
    if (memory == nullptr || memory == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    auto* const allocator = new (memory) allocator_type();
    allocator->cpu_memory = desc->cpu_memory;
    allocator->cpu_bytes = desc->cpu_size;
    allocator->gpu_memory = desc->gpu_memory;
    allocator->gpu_bytes = desc->gpu_size;
    stream2_allocator_set_name(allocator, desc->name);
    allocator->locked = 0;
    return stream2_allocator_register(allocator, desc);
}

}  // namespace

void texture_allocator_base::largest_alloc(uint64_t* cpu_bytes_out, uint64_t* gpu_bytes_out)
{
    if (cpu_bytes_out != nullptr) {
        *cpu_bytes_out = 0;
    }
    if (gpu_bytes_out != nullptr) {
        *gpu_bytes_out = 0;
    }
}

bool texture_allocator_base::overlaps_cpu(const void* start, const void* end)
{
    return range_overlaps(cpu_memory, cpu_bytes, start, end);
}

bool texture_allocator_base::overlaps_gpu(const void* start, const void* end)
{
    return range_overlaps(gpu_memory, gpu_bytes, start, end);
}

int texture_allocator_base::alloc(uint64_t, uint64_t, void** cpu_handle, uint64_t, uint64_t, void** gpu_handle,
                                  const char*, const char*, stream2_container*)
{
    if (cpu_handle != nullptr) {
        *cpu_handle = nullptr;
    }
    if (gpu_handle != nullptr) {
        *gpu_handle = nullptr;
    }
    return locked != 0 ? STREAM2_ALLOC_NOT_PLACED : STREAM2_ALLOC_FAILED;
}

void texture_allocator_base::addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address)
{
    if (cpu_address != nullptr) {
        *cpu_address = cpu_handle;
    }
    if (gpu_address != nullptr) {
        *gpu_address = gpu_handle;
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

stream2_allocator* texture_allocator_create_mip_streaming(const stream2_allocator_desc* desc)
{
    return create<gamelib_mip_streaming_allocator>(desc);
}

stream2_allocator* texture_allocator_create_compacting(const stream2_allocator_desc* desc)
{
    return create<gamelib_compacting_texture_allocator>(desc);
}
