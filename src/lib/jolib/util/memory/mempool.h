// Stack pools: a fixed block with a top that moves up on allocation and back
// down on release. Whole subsystems, loads and per-thread scratch work each
// get one sized at start-up and release it in one step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/pool_poison.h"

/// The stack pool. Belongs to one thread at a time; not locked.
class v_mempool_base : public v_allocator {
public:
    v_mempool_base();  // "Untitled Pool", no block
    explicit v_mempool_base(const char* pool_name);
    v_mempool_base(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                   uint32_t pool_flags);
    ~v_mempool_base() override;

    bool is_ready() override = 0;
    void* get_base() override { return base; }
    bool owns(const void* pointer) override;
    bool is_stack_pool() override { return true; }
    bool supports_free() override { return false; }
    bool reserved_1() override { return false; }
    bool is_split() override { return false; }
    uint64_t free_bytes() override { return size - top; }
    uint64_t used_bytes() override { return size - free_bytes(); }
    uint64_t peak_bytes() override { return peak; }
    uint64_t total_bytes() override { return size; }
    void* reserved_2() override { return nullptr; }
    uint64_t largest_free_block() override { return free_bytes(); }
    bool can_alloc(uint64_t bytes, uint64_t align) override;
    void* alloc(uint64_t bytes, uint64_t align = 0, const char* file = nullptr, int line = 0) override;
    void* resize_last(void* pointer, uint64_t new_size, uint64_t align) override;
    bool release_all(const char* file = nullptr, int line = 0) override;
    void reset(const char* file = nullptr, int line = 0) override;
    void notify(uint64_t, uint64_t, uint64_t) override {}
    uint64_t default_alignment() override { return alignment; }
    void* alloc_rest(uint64_t align, const char* file = nullptr, int line = 0) override;
    bool align_top(uint64_t align, const char* file = nullptr, int line = 0) override;
    bool release_bytes(uint64_t count, const char* file = nullptr, int line = 0) override;
    uint64_t set_mark() override;
    bool release_to(uint64_t offset, const char* file = nullptr, int line = 0) override;
    uint64_t block_size(const void*) override { return 0; }  // single allocations are not tracked
    void* reserved_3() override { return nullptr; }
    void free(void*, const char* = nullptr, int = 0) override {}  // stack pools free only by releasing
    void reserved_4() override {}
    void set_second_pool(v_allocator*) override {}
    v_allocator* second_pool() override { return nullptr; }
    bool can_alloc_pair(uint64_t, uint64_t, uint64_t, uint64_t) override { return false; }
    bool accepts(uint64_t) override { return true; }

    // Sets the pool up over a block the caller keeps owning. Empty, open.
    virtual void init(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                      uint32_t pool_flags);
    // Takes the block from `source` (its alloc of size and alignment) and
    // sets up over it with ALLOCATOR_FLAG_OWNER_BLOCK. When the source cannot
    // supply the block the pool is left with no block, so every allocation
    // fails.
    virtual void init_from(v_allocator* source, uint64_t block_size, const char* pool_name, uint64_t default_align,
                           uint32_t pool_flags);
    virtual bool reserved_5() { return false; }
    virtual void* reserved_6() { return nullptr; }
    virtual void* reserved_7() { return nullptr; }
    virtual void reserved_8() {}
    virtual void reserved_9() {}

    uint8_t* last;       // start of the most recent alloc
    uint8_t* base;       // start of the block
    uint64_t size;       // block size in bytes
    uint64_t alignment;  // default alignment (used when a caller passes 0)
    uint64_t top;        // bytes in use from base; 0 <= top <= size
    uint64_t mark;       // saved top; mark <= size
    uint64_t peak;       // highest top reached through alloc

protected:
    // The checks every stack pool's release_to makes: false when the pool is
    // locked, refuses the offset, or the offset (the mark for ALLOCATOR_MARK)
    // lies past the block; otherwise true with the top to release to.
    bool release_target(uint64_t offset, uint64_t* new_top);
    // The checks every stack pool's resize_last makes: false unless the
    // pool is open, takes the size, `pointer` is the last allocation and
    // keeps the alignment, and the new size stays inside the block; then
    // true with the top the resize would leave.
    bool resize_target(const void* pointer, uint64_t new_size, uint64_t align, uint64_t* new_top);
    // Moves the top and keeps the memory above it poisoned.
    void move_top(uint64_t new_top);
    // Poisons a fresh block: all of it for small blocks, a guard band above
    // the top for large ones (see guard_above_top).
    void poison_fresh_block();
    // Called whenever the top rises: keeps the guard band above it poisoned.
    void guard_above_top()
    {
#if defined(SKYLINE_ASAN)
        if (top + POOL_POISON_GUARD / 2 > poisoned_to && poisoned_to < size) {
            extend_guard();
        }
#endif
    }

#if defined(SKYLINE_ASAN)
    // AddressSanitizer keeps one shadow byte per 8 bytes it poisons, and the
    // engine reserves windows of hundreds of MiB: poisoning whole blocks
    // would make that eighth resident. So memory above the top is poisoned
    // only up to here, at least half a guard band beyond the top; what lies
    // further has never been handed out.
    uint64_t poisoned_to = 0;
    void extend_guard();
#endif
};

// Allocation is the hot path of the whole engine: inline, so that a caller
// that knows the pool's type gets a bump of the top and nothing more.
inline void* v_mempool_base::alloc(uint64_t bytes, uint64_t align, const char*, int)
{
    const uint64_t at = top;
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(bytes) || ((flags & ALLOCATOR_FLAG_SINGLE) && at != 0)) {
        return nullptr;
    }
    if (bytes == 0) {
        return ALLOCATOR_EMPTY_ALLOC;
    }
    uint8_t* const start = base;
    const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(start) + at, align != 0 ? align : alignment);
    // Two comparisons, so that a huge request cannot wrap the sum around.
    const uint64_t room = size - at;
    if (gap > room || bytes > room - gap) {
        return nullptr;
    }
    uint8_t* const result = start + at + gap;
    const uint64_t new_top = at + gap + bytes;
    last = result;
    top = new_top;
    peak = new_top > peak ? new_top : peak;
    pool_unpoison(result, bytes);
    guard_above_top();
    return result;
}

/// The concrete stack pool.
class mempool : public v_mempool_base {
public:
    using v_mempool_base::v_mempool_base;
    bool is_ready() override { return true; }
};

/// A stack pool that carries its own block of `block_bytes` inside the object.
template <uint64_t block_bytes>
class fixed_mempool : public mempool {
public:
    explicit fixed_mempool(const char* pool_name = "Untitled Pool", uint64_t default_align = 4, uint32_t pool_flags = 0)
        : mempool(pool_name)
    {
        v_mempool_base::init(m_block, block_bytes, pool_name, default_align, pool_flags);
    }

private:
    alignas(16) uint8_t m_block[block_bytes];
};

/// A pair of stack pools (CPU side and GPU side) used by the streaming
/// allocators: the object itself is the first pool; `second` designates the
/// second one once set (usually `second_storage`).
template <class first_pool = mempool, class second_pool_type = mempool>
class split_mempool_template : public first_pool {
public:
    using first_pool::first_pool;

    bool is_split() override { return true; }
    bool release_all(const char* file = nullptr, int line = 0) override
    {
        const bool first_ok = first_pool::release_all(file, line);
        if (second == nullptr) {
            return first_ok;
        }
        const bool second_ok = second->release_all(file, line);
        return first_ok && second_ok;
    }
    void notify(uint64_t a, uint64_t b, uint64_t c) override
    {
        if (second != nullptr) {
            second->notify(a, b, c);
        }
    }
    void set_second_pool(v_allocator* pool) override { second = pool; }
    v_allocator* second_pool() override { return second; }
    bool can_alloc_pair(uint64_t bytes, uint64_t second_bytes, uint64_t align, uint64_t second_align) override
    {
        if (!this->can_alloc(bytes, align)) {
            return false;
        }
        if (second_bytes == 0) {
            return true;
        }
        return second != nullptr && second->can_alloc(second_bytes, second_align);
    }

    v_allocator* second = nullptr;
    second_pool_type second_storage;
};

/// A stack pool that any number of threads may allocate from at once (a
/// lock-free bump of the top). It is only allocated from and released whole;
/// releasing must not overlap allocation. After a request overflows, the
/// pool stays full until release_all.
class async_mempool : public v_mempool_base {
public:
    using v_mempool_base::v_mempool_base;
    async_mempool(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align, uint32_t pool_flags);

    bool is_ready() override { return true; }
    uint64_t free_bytes() override;
    bool can_alloc(uint64_t, uint64_t) override { return false; }
    void* alloc(uint64_t bytes, uint64_t align = 0, const char* file = nullptr, int line = 0) override;
    void* resize_last(void*, uint64_t, uint64_t) override { return nullptr; }
    bool release_all(const char* file = nullptr, int line = 0) override;
    bool align_top(uint64_t, const char* = nullptr, int = 0) override { return false; }
    bool release_bytes(uint64_t, const char* = nullptr, int = 0) override { return false; }
    uint64_t set_mark() override { return 0; }
    bool release_to(uint64_t, const char* = nullptr, int = 0) override { return false; }
    // The block's start is raised to the default alignment (the size shrinks
    // by as much): every result is computed from base, so a base off the
    // alignment would hand out misaligned, overlapping ranges.
    void init(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
              uint32_t pool_flags) override;
};

// The placement forms of operator new over any allocator: `new (pool, __FILE__,
// __LINE__) T(...)`. They return null on failure (the new-expression then
// constructs nothing and yields null).
void* operator_new_pool(size_t bytes, v_allocator* allocator, const char* file, int line);
void* operator_new_pool_aligned(size_t bytes, v_allocator* allocator, uint64_t align, const char* file, int line);

void* operator new(size_t bytes, v_allocator* allocator, const char* file, int line) noexcept;
void* operator new[](size_t bytes, v_allocator* allocator, const char* file, int line) noexcept;
void operator delete(void*, v_allocator*, const char*, int) noexcept;
void operator delete[](void*, v_allocator*, const char*, int) noexcept;

/// Scope record: takes the allocator's mark (stack pools only, and the
/// second pool's when the allocator is split) and sets both back when the
/// scope ends.
struct allocator_mark_guard {
    allocator_mark_guard(v_allocator* pool, const char* source_file, int source_line);
    ~allocator_mark_guard();
    allocator_mark_guard(const allocator_mark_guard&) = delete;
    allocator_mark_guard& operator=(const allocator_mark_guard&) = delete;

    v_allocator* allocator;
    uint64_t mark;
    v_allocator* second;
    uint64_t second_mark;
    const char* file;
    int line;
};

/// Scope record: release_to(offset) on the allocator when the scope ends.
struct allocator_offset_guard {
    allocator_offset_guard(v_allocator* pool, uint64_t release_offset, const char* source_file, int source_line)
        : allocator(pool), offset(release_offset), file(source_file), line(source_line)
    {
    }
    ~allocator_offset_guard()
    {
        if (allocator != nullptr) {
            allocator->release_to(offset, file, line);
        }
    }
    allocator_offset_guard(const allocator_offset_guard&) = delete;
    allocator_offset_guard& operator=(const allocator_offset_guard&) = delete;

    v_allocator* allocator;
    uint64_t offset;
    const char* file;
    int line;
};
