#include "tkonline/memory/utilities/dmemorymanager.h"

#include <cstring>
#include <new>

#if defined(SKYLINE_ASAN)
#include <sanitizer/asan_interface.h>
#define TK_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define TK_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define TK_POISON(address, size) ((void)(address), (void)(size))
#define TK_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace tk::utilities {

namespace {

// Free blocks keep the next free index in their first bytes. Under the
// address sanitizer a free block is poisoned whole, so the link is
// unpoisoned just for the moment it is read or written.
uint32_t ReadLink(uint8_t* block)
{
    TK_UNPOISON(block, sizeof(uint32_t));
    uint32_t next;
    std::memcpy(&next, block, sizeof next);
    return next;
}

void WriteLink(uint8_t* block, uint32_t next, uint32_t block_size)
{
    TK_UNPOISON(block, sizeof(uint32_t));
    std::memcpy(block, &next, sizeof next);
    TK_POISON(block, block_size);
}

constexpr DMemoryManager::PoolEntry kDefaultPools[] = {
    {16, 1920}, {32, 384},  {48, 384},  {64, 32},   {80, 32},    {96, 16},    {112, 16},   {128, 16},  {256, 48},
    {512, 16},  {1024, 16}, {2048, 16}, {4096, 16}, {8192, 384}, {16384, 16}, {32768, 16}, {65536, 4}, {2000016, 4},
};

}  // namespace

// ---- DMemoryPool ----

bool DMemoryPool::Setup(uint32_t block_count, uint32_t block_size, void* memory)
{
    if (m_base != nullptr || block_count == UINT32_MAX) {
        return false;
    }
    uint8_t* base = static_cast<uint8_t*>(memory);
    bool owns = false;
    if (base == nullptr) {
        base = static_cast<uint8_t*>(::operator new(static_cast<size_t>(block_count) * block_size, std::nothrow));
        if (base == nullptr) {
            return false;
        }
        owns = true;
    }
    m_block_count = block_count;
    m_block_size = block_size;
    m_reciprocal = block_size != 0 ? UINT64_MAX / block_size + 1 : 0;
    m_base = base;
    m_owns = owns;
    m_free_head = 0;
    for (uint32_t i = 0; i < block_count; ++i) {
        WriteLink(base + static_cast<size_t>(i) * block_size, i + 1, block_size);
    }
    return true;
}

void DMemoryPool::Release()
{
    if (m_base == nullptr) {
        return;
    }
    // The memory goes back to whoever gave it: leave it addressable.
    TK_UNPOISON(m_base, static_cast<size_t>(m_block_count) * m_block_size);
    if (m_owns) {
        ::operator delete(m_base);
    }
    m_base = nullptr;
    m_owns = false;
    m_block_count = 0;
    m_block_size = 0;
    m_free_head = 0;
}

void* DMemoryPool::Take()
{
    if (m_base == nullptr || m_free_head >= m_block_count) {
        return nullptr;
    }
    uint8_t* block = m_base + static_cast<size_t>(m_free_head) * m_block_size;
    m_free_head = ReadLink(block);
    TK_UNPOISON(block, m_block_size);
    return block;
}

uint32_t DMemoryPool::IndexAt(uint64_t offset) const
{
    if (m_block_size == 0) {
        return m_block_count;
    }
    uint64_t index;
    if (offset <= UINT32_MAX && m_block_size > 1) {
        // Exact for every 32-bit offset and block size (the product's high
        // half is the quotient).
        index = static_cast<uint64_t>((static_cast<unsigned __int128>(m_reciprocal) * offset) >> 64);
    } else {
        index = offset / m_block_size;
    }
    if (index >= m_block_count || index * m_block_size != offset) {
        return m_block_count;
    }
    return static_cast<uint32_t>(index);
}

void DMemoryPool::Give(void* block)
{
    uint8_t* const at = static_cast<uint8_t*>(block);
    const uint32_t index = IndexAt(static_cast<uint64_t>(at - m_base));
    WriteLink(at, m_free_head, m_block_size);
    m_free_head = index;
}

// ---- DMemoryManager ----

DMemoryManager::DMemoryManager()
{
    m_pool_count = static_cast<uint32_t>(sizeof kDefaultPools / sizeof kDefaultPools[0]);
    for (uint32_t i = 0; i < m_pool_count; ++i) {
        m_table[i] = kDefaultPools[i];
    }
}

DMemoryManager::~DMemoryManager()
{
    ShutdownMemory();
}

size_t DMemoryManager::RequiredMemorySize() const
{
    size_t size = kArenaAlignment;  // slack for aligning the arena start
    for (uint32_t i = 0; i < m_pool_count && i < kMaxPools; ++i) {
        size += static_cast<size_t>(m_table[i].BlockSize) * m_table[i].BlockCount;
    }
    return size;
}

void DMemoryManager::ReleasePools()
{
    for (DMemoryPool& pool : m_pools) {
        pool.Release();
    }
}

bool DMemoryManager::InitializeMemory(void* memory)
{
    if (m_pool_count < 1 || m_pool_count > kMaxPools) {
        return false;
    }
    std::lock_guard<DLock> hold(m_lock);
    if (m_arena != nullptr) {
        return false;
    }
    const size_t size = RequiredMemorySize();
    uint8_t* arena = static_cast<uint8_t*>(memory);
    bool owns = false;
    if (arena == nullptr) {
        arena = static_cast<uint8_t*>(::operator new(size, std::nothrow));
        if (arena == nullptr) {
            return false;
        }
        owns = true;
    }
    const uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(arena) + (kArenaAlignment - 1)) & ~uintptr_t{kArenaAlignment - 1};
    uint8_t* next = arena + (aligned - reinterpret_cast<uintptr_t>(arena));
    for (uint32_t i = 0; i < m_pool_count; ++i) {
        if (!m_pools[i].Setup(m_table[i].BlockCount, m_table[i].BlockSize, next)) {
            ReleasePools();
            if (owns) {
                ::operator delete(arena);
            }
            return false;
        }
        next += static_cast<size_t>(m_table[i].BlockCount) * m_table[i].BlockSize;
    }
    m_arena = arena;
    m_owns_arena = owns;
    return true;
}

bool DMemoryManager::IsMemoryInitialized()
{
    std::lock_guard<DLock> hold(m_lock);
    return m_arena != nullptr;
}

void DMemoryManager::ShutdownMemory()
{
    ReleasePools();
    if (m_owns_arena && m_arena != nullptr) {
        ::operator delete(m_arena);
    }
    m_arena = nullptr;
    m_owns_arena = false;
}

DMemoryManager::BlockLocation DMemoryManager::FindBlock(const void* pointer) const
{
    BlockLocation location;
    if (m_arena == nullptr || pointer == nullptr) {
        return location;
    }
    const uint8_t* const start = m_pools[0].Base();
    const uint8_t* const at = static_cast<const uint8_t*>(pointer);
    // Pointer comparisons across unrelated objects are done on addresses.
    const uintptr_t p = reinterpret_cast<uintptr_t>(at);
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    // The pools lie back to back from the first: past the last one's end is
    // outside the arena.
    const DMemoryPool& last = m_pools[m_pool_count - 1];
    const uintptr_t e =
        reinterpret_cast<uintptr_t>(last.Base()) + static_cast<uintptr_t>(last.BlockCount()) * last.BlockSize();
    if (p < s || p > e) {
        return location;
    }
    for (uint32_t i = 0; i < m_pool_count; ++i) {
        const DMemoryPool& pool = m_pools[i];
        const uintptr_t base = reinterpret_cast<uintptr_t>(pool.Base());
        const uintptr_t end = base + static_cast<uintptr_t>(pool.BlockCount()) * pool.BlockSize();
        if (p < end) {
            if (pool.IndexAt(p - base) >= pool.BlockCount()) {
                return location;
            }
            location.Pool = static_cast<int32_t>(i);
            return location;
        }
    }
    return location;
}

void* DMemoryManager::AllocateLocked(size_t size)
{
    if (m_arena == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < m_pool_count; ++i) {
        if (m_table[i].BlockSize < size) {
            continue;
        }
        if (void* block = m_pools[i].Take()) {
            return block;
        }
    }
    return nullptr;
}

void DMemoryManager::Allocate(DMemoryHandle& out, size_t size)
{
    std::lock_guard<DLock> hold(m_lock);
    out = DMemoryHandle(AllocateLocked(size));
}

void DMemoryManager::Free(DMemoryHandle& handle)
{
    FreeMany(&handle, 1);
}

void DMemoryManager::FreeMany(DMemoryHandle* handles, uint32_t count)
{
    {
        std::lock_guard<DLock> hold(m_lock);
        for (uint32_t i = 0; i < count && m_arena != nullptr; ++i) {
            if (!handles[i].IsValid()) {
                continue;
            }
            const BlockLocation location = FindBlock(handles[i].Get());
            if (location.Pool >= 0) {
                m_pools[location.Pool].Give(handles[i].Get());
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        handles[i].Reset();
    }
}

void DMemoryManager::Reallocate(DMemoryHandle& out, const DMemoryHandle& in, size_t size)
{
    std::lock_guard<DLock> hold(m_lock);
    if (m_arena == nullptr) {
        out = DMemoryHandle();
        return;
    }
    if (!in.IsValid()) {
        out = DMemoryHandle(AllocateLocked(size));
        return;
    }
    const BlockLocation old_location = FindBlock(in.Get());
    if (old_location.Pool < 0) {
        out = DMemoryHandle();
        return;
    }
    for (uint32_t i = 0; i < m_pool_count; ++i) {
        if (m_table[i].BlockSize >= size) {
            if (static_cast<int32_t>(i) == old_location.Pool) {
                out = in;
                return;
            }
            break;
        }
    }
    void* const block = AllocateLocked(size);
    if (block == nullptr) {
        out = DMemoryHandle();
        return;
    }
    const size_t old_size = m_pools[old_location.Pool].BlockSize();
    std::memcpy(block, in.Get(), size < old_size ? size : old_size);
    m_pools[old_location.Pool].Give(in.Get());
    out = DMemoryHandle(block);
}

size_t DMemoryManager::BlockSize(const DMemoryHandle& handle) const
{
    const BlockLocation location = FindBlock(handle.Get());
    return location.Pool < 0 ? 0 : m_pools[location.Pool].BlockSize();
}

bool DMemoryManager::Owns(const DMemoryHandle& handle) const
{
    return FindBlock(handle.Get()).Pool >= 0;
}

// ---- DAllocator ----

DAllocator& DAllocator::Get()
{
    static DAllocator allocator;
    return allocator;
}

}  // namespace tk::utilities
