// The online library's memory: one arena carved into fixed-size block pools.
// Nothing here falls back to the general heap once the arena is set: when no
// pool can serve a request it fails, and callers report -1000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tk::utilities {

// One pointer to a block. The owner frees it explicitly through DAllocator;
// copies are non-owning views (iterators and list links hold them), and a
// move takes the pointer and empties the source.
class DMemoryHandle {
public:
    DMemoryHandle() = default;
    explicit DMemoryHandle(void* pointer) : m_pointer(pointer) {}
    DMemoryHandle(const DMemoryHandle&) = default;
    DMemoryHandle& operator=(const DMemoryHandle&) = default;
    DMemoryHandle(DMemoryHandle&& other) noexcept : m_pointer(other.m_pointer) { other.m_pointer = nullptr; }
    DMemoryHandle& operator=(DMemoryHandle&& other) noexcept
    {
        if (this != &other) {
            m_pointer = other.m_pointer;
            other.m_pointer = nullptr;
        }
        return *this;
    }

    bool IsValid() const { return m_pointer != nullptr; }
    void* Get() const { return m_pointer; }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(m_pointer);
    }
    void Reset() { m_pointer = nullptr; }
    bool operator==(const DMemoryHandle& other) const { return m_pointer == other.m_pointer; }

private:
    void* m_pointer = nullptr;
};

// A fixed-size block pool. Free blocks hold in their first 4 bytes the index
// of the next free block; the chain ends at the block count. Blocks come
// and go last in, first out.
class DMemoryPool {
public:
    DMemoryPool() = default;
    DMemoryPool(const DMemoryPool&) = delete;
    DMemoryPool& operator=(const DMemoryPool&) = delete;
    ~DMemoryPool() { Release(); }

    // Sets the pool up on `memory` (not owned), or on count x size bytes of
    // its own when memory is null. Refuses when already set up, when the
    // count is the all-ones value, or when its own memory cannot be had.
    bool Setup(uint32_t block_count, uint32_t block_size, void* memory);
    // Frees the pool's memory when it owns it; the pool is no longer set up.
    void Release();

    void* Take();  // null when every block is out
    void Give(void* block);
    bool IsSetUp() const { return m_base != nullptr; }
    uint32_t BlockCount() const { return m_block_count; }
    uint32_t BlockSize() const { return m_block_size; }
    uint8_t* Base() const { return m_base; }

private:
    uint32_t m_block_count = 0;
    uint32_t m_block_size = 0;
    uint8_t* m_base = nullptr;
    bool m_owns = false;
    uint32_t m_free_head = 0;
};

// The process-wide manager behind DAllocator.
class DMemoryManager {
public:
    static constexpr uint32_t kMaxPools = 32;
    static constexpr uint32_t kArenaAlignment = 16;

    struct PoolEntry {
        uint32_t BlockSize = 0;
        uint32_t BlockCount = 0;
    };

    DMemoryManager();  // the 18 default pools, no arena
    ~DMemoryManager();
    DMemoryManager(const DMemoryManager&) = delete;
    DMemoryManager& operator=(const DMemoryManager&) = delete;

    bool InitializeMemory(void* memory);
    size_t RequiredMemorySize() const;
    bool IsMemoryInitialized();
    void ShutdownMemory();

    void Allocate(DMemoryHandle& out, size_t size);
    void Free(DMemoryHandle& handle);
    void Reallocate(DMemoryHandle& out, const DMemoryHandle& in, size_t size);
    size_t BlockSize(const DMemoryHandle& handle) const;
    bool Owns(const DMemoryHandle& handle) const;

private:
    struct BlockLocation {
        int32_t Pool = -1;  // -1: not a block of the arena
    };
    BlockLocation FindBlock(const void* pointer) const;
    void* AllocateLocked(size_t size);
    void ReleasePools();

    DMemoryPool m_pools[kMaxPools];
    std::mutex m_lock;
    uint8_t* m_arena = nullptr;  // as given or allocated; pools start at it aligned to 16
    bool m_owns_arena = false;
    PoolEntry m_table[kMaxPools];
    uint32_t m_pool_count = 0;
};

// The stateless facade every container allocates through; the first use
// creates the manager.
class DAllocator {
public:
    static DAllocator& Get();

    bool InitializeMemory(void* memory) { return m_manager.InitializeMemory(memory); }
    size_t RequiredMemorySize() const { return m_manager.RequiredMemorySize(); }
    bool IsMemoryInitialized() { return m_manager.IsMemoryInitialized(); }
    void ShutdownMemory() { m_manager.ShutdownMemory(); }

    void Allocate(DMemoryHandle& out, size_t size) { m_manager.Allocate(out, size); }
    void Free(DMemoryHandle& handle) { m_manager.Free(handle); }
    void Reallocate(DMemoryHandle& out, const DMemoryHandle& in, size_t size) { m_manager.Reallocate(out, in, size); }
    size_t BlockSize(const DMemoryHandle& handle) const { return m_manager.BlockSize(handle); }
    bool Owns(const DMemoryHandle& handle) const { return m_manager.Owns(handle); }

private:
    DAllocator() = default;
    DMemoryManager m_manager;
};

}  // namespace tk::utilities
