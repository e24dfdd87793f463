// The mempool, stack and virtual streaming allocators: all three hand out
// memory straight from stack pools, so the handles are the addresses.
#include <algorithm>
#include <new>

#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

// Whether the pool's block, taken as the closed range [base, base + size],
// shares an address with [start, end]. A pool without a block covers nothing.
bool pool_overlaps(v_allocator* pool, const void* start, const void* end)
{
    if (pool == nullptr || pool->get_base() == nullptr) {
        return false;
    }
    const auto base = reinterpret_cast<uintptr_t>(pool->get_base());
    const uintptr_t last = base + pool->total_bytes();
    return reinterpret_cast<uintptr_t>(start) <= last && base <= reinterpret_cast<uintptr_t>(end);
}

uint64_t used_of(v_allocator* pool)
{
    return pool != nullptr ? pool->used_bytes() : 0;
}

uint64_t free_of(v_allocator* pool)
{
    return pool != nullptr ? pool->free_bytes() : 0;
}

uint64_t total_of(v_allocator* pool)
{
    return pool != nullptr ? pool->total_bytes() : 0;
}

// Sets up the pair of pools of a mempool or stack allocator over the
// description's memory: `existing` when given, else a new pair taken from the
// source allocator (*built tells which). Null when the source has no room.
stream2_split_pool* setup_split_pools(const stream2_allocator_desc* desc, stream2_split_pool* existing, bool* built)
{
    *built = false;
    stream2_split_pool* pools = existing;
    if (pools == nullptr) {
        if (desc->source_allocator == nullptr) {
            return nullptr;
        }
        void* const memory = desc->source_allocator->alloc(sizeof(stream2_split_pool), alignof(stream2_split_pool));
        if (memory == nullptr || memory == ALLOCATOR_EMPTY_ALLOC) {
            return nullptr;
        }
        pools = new (memory) stream2_split_pool();
        *built = true;
    }
    pools->init(desc->cpu_memory, desc->cpu_size, desc->name, desc->cpu_alignment, ALLOCATOR_FLAG_OWNER_BLOCK);
    if (desc->gpu_size != 0) {
        if (pools->second == nullptr) {
            pools->second = &pools->second_storage;
        }
        // A second pool the caller brought along is already set up by them.
        if (pools->second == &pools->second_storage) {
            pools->second_storage.init(desc->gpu_memory, desc->gpu_size, desc->name, desc->gpu_alignment,
                                       ALLOCATOR_FLAG_OWNER_BLOCK);
        }
    }
    if (pools->second != nullptr) {
        pools->second->flags |= ALLOCATOR_FLAG_STREAMING;
    }
    return pools;
}

void set_handles(void** cpu_handle, void* cpu, void** gpu_handle, void* gpu)
{
    if (cpu_handle != nullptr) {
        *cpu_handle = cpu;
    }
    if (gpu_handle != nullptr) {
        *gpu_handle = gpu;
    }
}

}  // namespace

// ---- mempool allocator ----

bool stream2_mempool_allocator_setup(stream2_mempool_allocator* allocator, const stream2_allocator_desc* desc,
                                     const stream2_mempool_allocator_extra* extra)
{
    if (allocator == nullptr || desc == nullptr) {
        return false;
    }
    allocator->release();
    bool built = false;
    allocator->pools = setup_split_pools(desc, extra != nullptr ? extra->existing_pools : nullptr, &built);
    allocator->owns_pools = built;
    allocator->release_on_free = extra != nullptr ? extra->release_on_free : 0;
    stream2_allocator_set_name(allocator, desc->name);
    allocator->locked = 0;
    return allocator->pools != nullptr;
}

stream2_mempool_allocator::~stream2_mempool_allocator()
{
    stream2_mempool_allocator::release();
}

void stream2_mempool_allocator::release()
{
    // The block stays with its source; pools the caller brought are theirs
    // to destroy.
    if (pools != nullptr && owns_pools) {
        pools->~stream2_split_pool();
    }
    pools = nullptr;
    owns_pools = false;
}

void stream2_mempool_allocator::notify(uint64_t a, uint64_t b, uint64_t c)
{
    if (pools != nullptr) {
        pools->notify(a, b, c);
    }
}

bool stream2_mempool_allocator::can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes,
                                          uint64_t gpu_align)
{
    return pools != nullptr && pools->can_alloc_pair(cpu_bytes, gpu_bytes, cpu_align, gpu_align);
}

void stream2_mempool_allocator::largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes)
{
    if (cpu_bytes != nullptr) {
        *cpu_bytes = free_of(pools);
    }
    if (gpu_bytes != nullptr) {
        *gpu_bytes = pools != nullptr ? free_of(pools->second) : 0;
    }
}

bool stream2_mempool_allocator::is_empty()
{
    return pools == nullptr || (used_of(pools) == 0 && used_of(pools->second) == 0);
}

bool stream2_mempool_allocator::overlaps_cpu(const void* start, const void* end)
{
    return pool_overlaps(pools, start, end);
}

bool stream2_mempool_allocator::overlaps_gpu(const void* start, const void* end)
{
    return pools != nullptr && pool_overlaps(pools->second, start, end);
}

uint64_t stream2_mempool_allocator::cpu_size()
{
    return total_of(pools);
}

uint64_t stream2_mempool_allocator::gpu_size()
{
    return pools != nullptr ? total_of(pools->second) : 0;
}

int stream2_mempool_allocator::kind()
{
    return release_on_free != 0 ? STREAM2_ALLOCATOR_KIND_MEMPOOL_RELEASE : STREAM2_ALLOCATOR_KIND_POOL;
}

int stream2_mempool_allocator::alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes,
                                     uint64_t gpu_align, void** gpu_handle, const char*, const char* item_name,
                                     stream2_container*)
{
    set_handles(cpu_handle, nullptr, gpu_handle, nullptr);
    if (locked != 0) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    if (pools == nullptr || !pools->can_alloc_pair(cpu_bytes, gpu_bytes, cpu_align, gpu_align)) {
        return STREAM2_ALLOC_FAILED;
    }
    void* const cpu = pools->alloc(cpu_bytes, cpu_align, item_name, 0);
    void* const gpu = gpu_bytes != 0 ? pools->second->alloc(gpu_bytes, gpu_align) : nullptr;
    if (cpu == nullptr || (gpu_bytes != 0 && gpu == nullptr)) {
        return STREAM2_ALLOC_FAILED;
    }
    set_handles(cpu_handle, cpu, gpu_handle, gpu);
    return STREAM2_ALLOC_PLACED;
}

void stream2_mempool_allocator::on_loaded(void*, void*, const char*) {}

void stream2_mempool_allocator::addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address)
{
    set_handles(cpu_address, cpu_handle, gpu_address, gpu_handle);
}

void stream2_mempool_allocator::free(void* cpu_handle, void* gpu_handle, const char*)
{
    // Without release on free the space comes back with unlock(reset).
    if (locked != 0 || release_on_free == 0 || pools == nullptr) {
        return;
    }
    if (cpu_handle != nullptr) {
        pools->release_all();
    }
    if (gpu_handle != nullptr && pools->second != nullptr) {
        pools->second->release_all();
    }
}

bool stream2_mempool_allocator::lock()
{
    if (pools != nullptr) {
        pools->state = ALLOCATOR_STATE_LOCKED;
    }
    locked = 1;
    return true;
}

bool stream2_mempool_allocator::unlock(bool reset)
{
    if (pools != nullptr) {
        pools->state = ALLOCATOR_STATE_OPEN;
    }
    locked = 0;
    if (reset && pools != nullptr) {
        pools->release_all();
    }
    return true;
}

// ---- stack allocator ----

bool stream2_stack_allocator_setup(stream2_stack_allocator* allocator, const stream2_allocator_desc* desc)
{
    if (allocator == nullptr || desc == nullptr) {
        return false;
    }
    allocator->release();
    bool built = false;
    allocator->pools = setup_split_pools(desc, nullptr, &built);
    allocator->records = allocator->record_storage;
    allocator->capacity = STREAM2_STACK_RECORDS;
    allocator->count = 0;
    stream2_allocator_set_name(allocator, desc->name);
    allocator->locked = 0;
    return allocator->pools != nullptr;
}

stream2_stack_allocator::~stream2_stack_allocator()
{
    stream2_stack_allocator::release();
}

void stream2_stack_allocator::release()
{
    if (pools != nullptr) {
        pools->~stream2_split_pool();
    }
    pools = nullptr;
    count = 0;
}

void stream2_stack_allocator::notify(uint64_t a, uint64_t b, uint64_t c)
{
    if (pools != nullptr) {
        pools->notify(a, b, c);
    }
}

bool stream2_stack_allocator::can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes, uint64_t gpu_align)
{
    // alloc refuses while locked and once every record is in use.
    return locked == 0 && count < capacity && pools != nullptr &&
           pools->can_alloc_pair(cpu_bytes, gpu_bytes, cpu_align, gpu_align);
}

void stream2_stack_allocator::largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes)
{
    if (cpu_bytes != nullptr) {
        *cpu_bytes = free_of(pools);
    }
    if (gpu_bytes != nullptr) {
        *gpu_bytes = pools != nullptr ? free_of(pools->second) : 0;
    }
}

bool stream2_stack_allocator::is_empty()
{
    return pools == nullptr || (used_of(pools) == 0 && used_of(pools->second) == 0);
}

bool stream2_stack_allocator::overlaps_cpu(const void* start, const void* end)
{
    return pool_overlaps(pools, start, end);
}

bool stream2_stack_allocator::overlaps_gpu(const void* start, const void* end)
{
    return pools != nullptr && pool_overlaps(pools->second, start, end);
}

uint64_t stream2_stack_allocator::cpu_size()
{
    return total_of(pools);
}

uint64_t stream2_stack_allocator::gpu_size()
{
    return pools != nullptr ? total_of(pools->second) : 0;
}

int stream2_stack_allocator::kind()
{
    return STREAM2_ALLOCATOR_KIND_POOL;
}

int stream2_stack_allocator::alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle, uint64_t gpu_bytes,
                                   uint64_t gpu_align, void** gpu_handle, const char*, const char*, stream2_container*)
{
    set_handles(cpu_handle, nullptr, gpu_handle, nullptr);
    // An allocation without a record could never be freed on its own, and
    // popping an older record would roll the tops back below it while it is
    // still in use: refuse it instead.
    if (locked != 0 || count >= capacity) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    if (pools == nullptr) {
        return STREAM2_ALLOC_FAILED;
    }
    v_allocator* const second = pools->second;
    const uint64_t cpu_mark = pools->set_mark();
    const uint64_t gpu_mark = second != nullptr ? second->set_mark() : 0;
    void* const cpu = pools->alloc(cpu_bytes, cpu_align);
    void* const gpu = gpu_bytes != 0 && second != nullptr ? second->alloc(gpu_bytes, gpu_align) : nullptr;
    if (cpu == nullptr || (gpu_bytes != 0 && gpu == nullptr)) {
        // Half an allocation is none: give back whichever side was taken.
        pools->release_to(cpu_mark);
        if (second != nullptr) {
            second->release_to(gpu_mark);
        }
        return STREAM2_ALLOC_FAILED;
    }
    records[count++] = stream2_stack_record{cpu_mark, gpu_mark, cpu, gpu, 0};
    set_handles(cpu_handle, cpu, gpu_handle, gpu);
    return STREAM2_ALLOC_PLACED;
}

void stream2_stack_allocator::on_loaded(void*, void*, const char*) {}

void stream2_stack_allocator::addresses(void* cpu_handle, void** cpu_address, void* gpu_handle, void** gpu_address)
{
    set_handles(cpu_address, cpu_handle, gpu_address, gpu_handle);
}

void stream2_stack_allocator::free(void* cpu_handle, void*, const char*)
{
    if (locked != 0 || pools == nullptr) {
        return;
    }
    // The newest live record with this pointer: zero-size allocations all
    // share the empty marker, and each free must take a different one.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (records[i].cpu == cpu_handle && records[i].freed == 0) {
            records[i].freed = 1;
            break;
        }
    }
    while (count > 0 && records[count - 1].freed != 0) {
        const stream2_stack_record& top = records[--count];
        pools->release_to(top.cpu_mark);
        if (pools->second != nullptr) {
            pools->second->release_to(top.gpu_mark);
        }
    }
}

bool stream2_stack_allocator::lock()
{
    locked = 1;
    return true;
}

bool stream2_stack_allocator::unlock(bool reset)
{
    locked = 0;
    if (reset && pools != nullptr) {
        pools->release_all();
        count = 0;
    }
    return true;
}

// ---- virtual allocator ----

bool stream2_virtual_allocator_setup(stream2_virtual_mempool_allocator* allocator, const stream2_allocator_desc* desc,
                                     virtual_mempool* pool)
{
    if (allocator == nullptr || desc == nullptr || pool == nullptr) {
        return false;
    }
    allocator->pool = pool;
    pool->flags |= ALLOCATOR_FLAG_OWNER_BLOCK | ALLOCATOR_FLAG_STREAMING;
    stream2_allocator_set_name(allocator, desc->name);
    allocator->locked = 0;
    return true;
}

namespace {

// One virtual-pool request holds both parts: the CPU part raised to the GPU
// alignment, then the GPU part. False when the sum does not fit 64 bits.
bool virtual_request(uint64_t cpu_bytes, uint64_t gpu_bytes, uint64_t gpu_align, uint64_t* cpu_part, uint64_t* total)
{
    *cpu_part = cpu_bytes;
    if (gpu_bytes == 0) {
        *total = cpu_bytes;
        return true;
    }
    if (gpu_align > 1) {
        const uint64_t rest = cpu_bytes % gpu_align;
        if (rest != 0) {
            if (cpu_bytes > UINT64_MAX - (gpu_align - rest)) {
                return false;
            }
            *cpu_part = cpu_bytes + (gpu_align - rest);
        }
    }
    if (*cpu_part > UINT64_MAX - gpu_bytes) {
        return false;
    }
    *total = *cpu_part + gpu_bytes;
    return true;
}

}  // namespace

void stream2_virtual_mempool_allocator::release()
{
    pool = nullptr;
}

void stream2_virtual_mempool_allocator::notify(uint64_t a, uint64_t b, uint64_t c)
{
    if (pool != nullptr) {
        pool->notify(a, b, c);
    }
}

bool stream2_virtual_mempool_allocator::can_alloc(uint64_t cpu_bytes, uint64_t cpu_align, uint64_t gpu_bytes,
                                                  uint64_t gpu_align)
{
    uint64_t cpu_part = 0;
    uint64_t total = 0;
    if (locked != 0 || pool == nullptr || !virtual_request(cpu_bytes, gpu_bytes, gpu_align, &cpu_part, &total)) {
        return false;
    }
    return pool->can_alloc(total, std::max(cpu_align, gpu_align));
}

void stream2_virtual_mempool_allocator::largest_alloc(uint64_t* cpu_bytes, uint64_t* gpu_bytes)
{
    if (cpu_bytes != nullptr) {
        *cpu_bytes = free_of(pool);
    }
    if (gpu_bytes != nullptr) {
        *gpu_bytes = free_of(pool);
    }
}

bool stream2_virtual_mempool_allocator::is_empty()
{
    return used_of(pool) == 0;
}

bool stream2_virtual_mempool_allocator::overlaps_cpu(const void* start, const void* end)
{
    return pool_overlaps(pool, start, end);
}

bool stream2_virtual_mempool_allocator::overlaps_gpu(const void*, const void*)
{
    return false;
}

uint64_t stream2_virtual_mempool_allocator::cpu_size()
{
    return total_of(pool);
}

uint64_t stream2_virtual_mempool_allocator::gpu_size()
{
    return 0;
}

int stream2_virtual_mempool_allocator::kind()
{
    return STREAM2_ALLOCATOR_KIND_VIRTUAL;
}

int stream2_virtual_mempool_allocator::alloc(uint64_t cpu_bytes, uint64_t cpu_align, void** cpu_handle,
                                             uint64_t gpu_bytes, uint64_t gpu_align, void** gpu_handle, const char*,
                                             const char*, stream2_container*)
{
    set_handles(cpu_handle, nullptr, gpu_handle, nullptr);
    if (locked != 0) {
        return STREAM2_ALLOC_NOT_PLACED;
    }
    uint64_t cpu_part = 0;
    uint64_t total = 0;
    if (pool == nullptr || !virtual_request(cpu_bytes, gpu_bytes, gpu_align, &cpu_part, &total)) {
        return STREAM2_ALLOC_FAILED;
    }
    void* const cpu = pool->alloc(total, std::max(cpu_align, gpu_align));
    if (cpu == nullptr) {
        return STREAM2_ALLOC_FAILED;
    }
    void* const gpu = gpu_bytes != 0 ? static_cast<uint8_t*>(cpu) + cpu_part : nullptr;
    set_handles(cpu_handle, cpu, gpu_handle, gpu);
    return STREAM2_ALLOC_PLACED;
}

void stream2_virtual_mempool_allocator::on_loaded(void*, void*, const char*) {}

void stream2_virtual_mempool_allocator::addresses(void* cpu_handle, void** cpu_address, void* gpu_handle,
                                                  void** gpu_address)
{
    set_handles(cpu_address, cpu_handle, gpu_address, gpu_handle);
}

void stream2_virtual_mempool_allocator::free(void*, void*, const char*)
{
    if (locked == 0 && pool != nullptr) {
        pool->release_all();
    }
}

bool stream2_virtual_mempool_allocator::lock()
{
    locked = 1;
    return true;
}

bool stream2_virtual_mempool_allocator::unlock(bool reset)
{
    locked = 0;
    if (reset && pool != nullptr) {
        pool->release_all();
    }
    return true;
}
