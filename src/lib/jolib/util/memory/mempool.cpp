#include "lib/jolib/util/memory/mempool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/pool_poison.h"

// ---- v_allocator ----

v_allocator::v_allocator() : v_allocator("Untitled Allocator", 0) {}

v_allocator::v_allocator(const char* new_name, uint32_t new_flags) : state(ALLOCATOR_STATE_OPEN), flags(new_flags)
{
    set_name(new_name);
}

v_allocator::~v_allocator() = default;

void v_allocator::set_checking(bool on)
{
    flags = on ? (flags | ALLOCATOR_FLAG_CHECKING) : (flags & ~ALLOCATOR_FLAG_CHECKING);
}

void v_allocator::set_user_flag(bool on)
{
    flags = on ? (flags | ALLOCATOR_FLAG_USER) : (flags & ~ALLOCATOR_FLAG_USER);
}

void v_allocator::set_name(const char* new_name)
{
    size_t n = 0;
    if (new_name != nullptr) {
        while (n < ALLOCATOR_NAME_SIZE - 1 && new_name[n] != '\0') {
            ++n;
        }
        std::memmove(name, new_name, n);
    }
    name[n] = '\0';
}

// ---- v_mempool_base ----

v_mempool_base::v_mempool_base() : v_mempool_base("Untitled Pool") {}

v_mempool_base::v_mempool_base(const char* pool_name)
    : v_allocator(pool_name, 0), last(nullptr), base(nullptr), size(0), alignment(1), top(0), mark(0), peak(0)
{
}

v_mempool_base::v_mempool_base(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                               uint32_t pool_flags)
    : v_allocator(pool_name, pool_flags),
      last(nullptr),
      base(static_cast<uint8_t*>(block)),
      size(block_size),
      alignment(default_align),
      top(0),
      mark(0),
      peak(0)
{
    poison_fresh_block();
}

v_mempool_base::~v_mempool_base()
{
    // The block goes back to whoever supplied it, who may use it as plain
    // memory again.
    pool_unpoison(base, size);
}

void v_mempool_base::move_top(uint64_t new_top)
{
    if (new_top < top) {
        pool_poison(base + new_top, top - new_top);
    } else if (new_top > top) {
        // Moving up again (back to a mark above the top) hands that range
        // out once more.
        pool_unpoison(base + top, new_top - top);
    }
    top = new_top;
    guard_above_top();
}

void v_mempool_base::poison_fresh_block()
{
#if defined(SKYLINE_ASAN)
    poisoned_to = size < POOL_POISON_GUARD ? size : POOL_POISON_GUARD;
    pool_poison(base, poisoned_to);
#endif
}

#if defined(SKYLINE_ASAN)
void v_mempool_base::extend_guard()
{
    // Memory between the old edge and the top has been handed out: the new
    // band starts at whichever is higher.
    const uint64_t from = poisoned_to > top ? poisoned_to : top;
    const uint64_t to = size - top < POOL_POISON_GUARD ? size : top + POOL_POISON_GUARD;
    if (to > from) {
        pool_poison(base + from, to - from);
    }
    if (to > poisoned_to) {
        poisoned_to = to;
    }
}
#endif

bool v_mempool_base::owns(const void* pointer)
{
    const auto p = reinterpret_cast<uintptr_t>(pointer);
    const auto b = reinterpret_cast<uintptr_t>(base);
    return base != nullptr && p >= b && p - b < size;
}

bool v_mempool_base::can_alloc(uint64_t bytes, uint64_t align)
{
    if (!accepts(bytes) || state == ALLOCATOR_STATE_LOCKED || ((flags & ALLOCATOR_FLAG_SINGLE) && top != 0)) {
        return false;
    }
    const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(base) + top, align != 0 ? align : alignment);
    const uint64_t room = free_bytes();
    return gap <= room && bytes <= room - gap;
}

bool v_mempool_base::resize_target(const void* pointer, uint64_t new_size, uint64_t align, uint64_t* new_top)
{
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(new_size) || pointer == nullptr || pointer != last) {
        return false;
    }
    const uint64_t a = align != 0 ? align : alignment;
    if (a > 1 && reinterpret_cast<uintptr_t>(pointer) % a != 0) {
        return false;
    }
    const uint64_t start = static_cast<uint64_t>(last - base);
    if (start > size || new_size > size - start) {  // no wrap for huge sizes
        return false;
    }
    *new_top = start + new_size;
    return true;
}

void* v_mempool_base::resize_last(void* pointer, uint64_t new_size, uint64_t align)
{
    uint64_t new_top = 0;
    if (!resize_target(pointer, new_size, align, &new_top)) {
        return nullptr;
    }
    // Unsigned on purpose: a smaller size wraps to a huge growth and fails.
    if (new_top - top > free_bytes()) {
        return nullptr;
    }
    top = new_top;
    pool_unpoison(last, new_size);
    guard_above_top();
    return pointer;
}

bool v_mempool_base::release_all(const char* file, int line)
{
    return release_to(0, file, line);
}

void v_mempool_base::reset(const char* file, int line)
{
    release_all(file, line);
}

void* v_mempool_base::alloc_rest(uint64_t align, const char* file, int line)
{
    const uint64_t a = align != 0 ? align : alignment;
    if (!align_top(a, file, line)) {
        return nullptr;
    }
    return alloc(free_bytes(), a, file, line);
}

bool v_mempool_base::align_top(uint64_t align, const char* file, int line)
{
    const uint64_t gap = padding_to(reinterpret_cast<uintptr_t>(base) + top, align != 0 ? align : alignment);
    return gap == 0 || alloc(gap, 1, file, line) != nullptr;
}

uint64_t v_mempool_base::set_mark()
{
    mark = top;
    return top;
}

bool v_mempool_base::release_target(uint64_t offset, uint64_t* new_top)
{
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(offset)) {
        return false;
    }
    if (offset == ALLOCATOR_MARK) {
        offset = mark;
    }
    // An offset past the block would put the top outside it.
    if (offset > size) {
        return false;
    }
    *new_top = offset;
    return true;
}

bool v_mempool_base::release_to(uint64_t offset, const char*, int)
{
    uint64_t new_top = 0;
    if (!release_target(offset, &new_top)) {
        return false;
    }
    move_top(new_top);
    mark = new_top;
    return true;
}

bool v_mempool_base::release_bytes(uint64_t count, const char* file, int line)
{
    if (count > top) {
        return false;
    }
    // Pools here stay below 4 GiB, so top - count never reads as the mark
    // value.
    const uint64_t saved_mark = mark;
    if (!release_to(top - count, file, line)) {
        return false;
    }
    mark = saved_mark;
    return true;
}

void v_mempool_base::init(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                          uint32_t pool_flags)
{
    pool_unpoison(base, size);
    set_name(pool_name);
    flags = pool_flags;
    state = ALLOCATOR_STATE_OPEN;
    base = static_cast<uint8_t*>(block);
    size = block != nullptr ? block_size : 0;
    alignment = default_align;
    top = 0;
    mark = 0;
    peak = 0;
    last = nullptr;
    poison_fresh_block();
}

void v_mempool_base::init_from(v_allocator* source, uint64_t block_size, const char* pool_name, uint64_t default_align,
                               uint32_t pool_flags)
{
    void* block = source != nullptr ? source->alloc(block_size, default_align, nullptr, 0) : nullptr;
    if (block == nullptr || block == ALLOCATOR_EMPTY_ALLOC) {
        // A pool over a block that never came would hand out memory at null.
        init(nullptr, 0, pool_name, default_align, pool_flags | ALLOCATOR_FLAG_OWNER_BLOCK);
        return;
    }
    init(block, block_size, pool_name, default_align, pool_flags | ALLOCATOR_FLAG_OWNER_BLOCK);
}

// ---- async_mempool ----

async_mempool::async_mempool(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                             uint32_t pool_flags)
    : v_mempool_base(pool_name)
{
    async_mempool::init(block, block_size, pool_name, default_align, pool_flags);
}

void async_mempool::init(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
                         uint32_t pool_flags)
{
    const uint64_t a = std::max<uint64_t>({default_align, 1, POOL_POISON_GRANULE});
    uint64_t gap = block != nullptr ? padding_to(reinterpret_cast<uintptr_t>(block), a) : 0;
    if (gap > block_size) {
        gap = block_size;
    }
    v_mempool_base::init(block != nullptr ? static_cast<uint8_t*>(block) + gap : nullptr, block_size - gap, pool_name,
                         default_align, pool_flags);
    // Threads raise the top without a lock, so no guard band can follow it:
    // the whole block is poisoned.
    pool_poison(base, size);
#if defined(SKYLINE_ASAN)
    poisoned_to = size;
#endif
}

uint64_t async_mempool::free_bytes()
{
    const uint64_t t = std::atomic_ref<uint64_t>(top).load(std::memory_order_relaxed);
    return t >= size ? 0 : size - t;
}

void* async_mempool::alloc(uint64_t bytes, uint64_t align, const char*, int)
{
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(bytes)) {
        return nullptr;
    }
    // Under ASan every allocation starts and ends on its own shadow granule
    // (see pool_poison.h).
    const uint64_t def = std::max<uint64_t>({alignment, 1, POOL_POISON_GRANULE});
    uint64_t a = def;
    uint64_t need = bytes;
    std::atomic_ref<uint64_t> shared_top(top);
    if (bytes > size || align > size) {  // also keeps the sums below from wrapping
        shared_top.store(size, std::memory_order_relaxed);
        return nullptr;
    }
    if (align > def) {
        a = align;
        need += a;  // room to raise the start
    }
    need = round_up(need, a);
    // The top stays a multiple of the default alignment, so default-aligned
    // results need no gap even after an over-aligned request.
    need = round_up(need, def);
    const uint64_t old = shared_top.fetch_add(need, std::memory_order_relaxed);
    if (old > size || need > size - old) {
        shared_top.store(size, std::memory_order_relaxed);
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(base) + old;
    uint8_t* const result = reinterpret_cast<uint8_t*>(start + padding_to(start, a));
    pool_unpoison(result, bytes);
    return result;
}

bool async_mempool::release_all(const char*, int)
{
    std::atomic_ref<uint64_t>(top).store(0, std::memory_order_relaxed);
    pool_poison(base, size);
    return true;
}

// ---- placement forms ----

void* operator_new_pool(size_t bytes, v_allocator* allocator, const char* file, int line)
{
    return allocator != nullptr ? allocator->alloc(bytes, 0, file, line) : nullptr;
}

void* operator_new_pool_aligned(size_t bytes, v_allocator* allocator, uint64_t align, const char* file, int line)
{
    return allocator != nullptr ? allocator->alloc(bytes, align, file, line) : nullptr;
}

void* operator new(size_t bytes, v_allocator* allocator, const char* file, int line) noexcept
{
    return operator_new_pool(bytes, allocator, file, line);
}

void* operator new[](size_t bytes, v_allocator* allocator, const char* file, int line) noexcept
{
    return operator_new_pool(bytes, allocator, file, line);
}

// Called only when a constructor throws, which engine code never does; the
// pool gets its memory back when it is released.
void operator delete(void*, v_allocator*, const char*, int) noexcept {}
void operator delete[](void*, v_allocator*, const char*, int) noexcept {}

// ---- scope records ----

allocator_mark_guard::allocator_mark_guard(v_allocator* pool, const char* source_file, int source_line)
    : allocator(pool), mark(0), second(nullptr), second_mark(0), file(source_file), line(source_line)
{
    if (allocator == nullptr || !allocator->is_stack_pool()) {
        return;
    }
    mark = allocator->set_mark();
    if (allocator->is_split()) {
        second = allocator->second_pool();
        if (second != nullptr) {
            second_mark = second->set_mark();
        }
    }
}

allocator_mark_guard::~allocator_mark_guard()
{
    if (allocator != nullptr && allocator->is_stack_pool()) {
        allocator->release_to(mark, file, line);
        if (allocator->is_split() && second != nullptr) {
            second->release_to(second_mark, file, line);
        }
    }
    allocator = nullptr;
    second = nullptr;
    mark = 0;
    second_mark = 0;
}
