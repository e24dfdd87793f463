// The general heap and the replacement of the global operator new and
// delete. Every form of the operators lives in this one file, next to
// global_alloc: a program that uses `new` anywhere pulls this object out of
// the static library to resolve it, and with it every other form, so no form
// can slip through to the C++ library's allocator.
#include "lib/jolib/util/memory/heap.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/threads/thread_data.h"
#include "platform/os/os.h"

#if !defined(SKYLINE_SANITIZED)
#include <mimalloc.h>
#if defined(__GNUC__) && !defined(__clang__)
// Every global allocation calls these: through the GOT directly, not through a PLT stub.
extern "C" __attribute__((noplt)) void* mi_malloc(size_t size) noexcept;
extern "C" __attribute__((noplt)) void mi_free(void* block) noexcept;
#endif
#endif

namespace {

// The heap lock. Created on first use (operator new can run before any
// static initialiser of this file) and never destroyed: static destructors
// of other files still free blocks at exit.
os_critical_section& heap_lock()
{
    alignas(os_critical_section) static unsigned char storage[sizeof(os_critical_section)];
    static os_critical_section* const lock = new (storage) os_critical_section();
    return *lock;
}

struct heap_lock_scope {
    heap_lock_scope() { heap_lock().enter(); }
    ~heap_lock_scope() { heap_lock().leave(); }
    heap_lock_scope(const heap_lock_scope&) = delete;
    heap_lock_scope& operator=(const heap_lock_scope&) = delete;
};

constexpr uint64_t HEAP_NATURAL_ALIGNMENT = 16;

// The global functions skip the heap lock: mimalloc is thread-safe with a heap
// per thread, so the lock would protect nothing and only serialise every `new`.
void* global_heap_alloc(uint64_t size, uint64_t alignment)
{
#if defined(SKYLINE_SANITIZED)
    return heap_alloc_locked(size, alignment);
#else
    if (alignment <= HEAP_NATURAL_ALIGNMENT) {
        // mimalloc keeps blocks of 8 bytes and less 8-aligned; every larger
        // block is 16-aligned.
        return mi_malloc(size < HEAP_NATURAL_ALIGNMENT ? HEAP_NATURAL_ALIGNMENT : size);
    }
    return mi_malloc_aligned(size, alignment);
#endif
}

void global_heap_free(void* block)
{
#if defined(SKYLINE_SANITIZED)
    heap_free_locked(block);
#else
    mi_free(block);
#endif
}

void* global_alloc_aligned(uint64_t size, uint64_t alignment)
{
    const thread_alloc_hook hook = thread_data().alloc_hook;
    if (hook != nullptr) [[unlikely]] {
        return hook(size, alignment);
    }
    return global_heap_alloc(size, alignment);
}

[[noreturn]] void heap_out_of_memory(uint64_t size)
{
    std::fprintf(stderr, "fatal: out of memory allocating %llu bytes\n", static_cast<unsigned long long>(size));
    std::fflush(stderr);
    std::abort();
}

// operator new never returns null: failure is fatal. A zero-size request
// still needs a distinct block, so it asks for one byte.
void* new_or_die(size_t size, uint64_t alignment)
{
    void* block = global_alloc_aligned(size != 0 ? size : 1, alignment);
    if (block == nullptr) {
        heap_out_of_memory(size);
    }
    return block;
}

void* new_or_null(size_t size, uint64_t alignment) noexcept
{
    return global_alloc_aligned(size != 0 ? size : 1, alignment);
}

uint64_t new_alignment(std::align_val_t alignment)
{
    const auto a = static_cast<uint64_t>(alignment);
    return a > HEAP_NATURAL_ALIGNMENT ? a : HEAP_NATURAL_ALIGNMENT;
}

}  // namespace

void* heap_alloc_locked(uint64_t size, uint64_t alignment)
{
    if (alignment != 0 && (alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    heap_lock_scope lock;
#if defined(SKYLINE_SANITIZED)
    if (alignment <= HEAP_NATURAL_ALIGNMENT) {
        return std::malloc(size);
    }
    // aligned_alloc wants a size that is a multiple of the alignment.
    if (size > UINT64_MAX - alignment) {
        return nullptr;
    }
    return std::aligned_alloc(alignment, round_up(size, alignment));
#else
    // mimalloc's own aligned allocation: the block it returns is the one to
    // free, and 32 really means 32.
    if (alignment <= HEAP_NATURAL_ALIGNMENT) {
        return mi_malloc(size);
    }
    return mi_malloc_aligned(size, alignment);
#endif
}

void heap_free_locked(void* block)
{
    if (block == nullptr) {
        return;
    }
    heap_lock_scope lock;
#if defined(SKYLINE_SANITIZED)
    std::free(block);
#else
    mi_free(block);
#endif
}

void* global_alloc(uint64_t size)
{
    return global_alloc_aligned(size, HEAP_NATURAL_ALIGNMENT);
}

void global_free(void* block)
{
    const thread_release_hook hook = thread_data().release_hook;
    if (hook != nullptr) [[unlikely]] {
        if (block != nullptr) {
            hook(block);
        }
        return;
    }
    // The heap ignores null itself: one test less on every delete.
    global_heap_free(block);
}

// ---- the global operators ----

// A symbol with a plain name that the build can require of every program
// (--undefined=skyline_heap_link_anchor), for programs whose own code never
// says `new` but whose C++ library does.
extern "C" void skyline_heap_link_anchor() {}

void* operator new(size_t size)
{
    return new_or_die(size, HEAP_NATURAL_ALIGNMENT);
}
void* operator new[](size_t size)
{
    return new_or_die(size, HEAP_NATURAL_ALIGNMENT);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return new_or_null(size, HEAP_NATURAL_ALIGNMENT);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return new_or_null(size, HEAP_NATURAL_ALIGNMENT);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return new_or_die(size, new_alignment(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return new_or_die(size, new_alignment(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return new_or_null(size, new_alignment(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return new_or_null(size, new_alignment(alignment));
}

void operator delete(void* block) noexcept
{
    global_free(block);
}
void operator delete[](void* block) noexcept
{
    global_free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    global_free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    global_free(block);
}
void operator delete(void* block, size_t) noexcept
{
    global_free(block);
}
void operator delete[](void* block, size_t) noexcept
{
    global_free(block);
}
void operator delete(void* block, std::align_val_t) noexcept
{
    global_free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept
{
    global_free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    global_free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept
{
    global_free(block);
}
void operator delete(void* block, size_t, std::align_val_t) noexcept
{
    global_free(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept
{
    global_free(block);
}
