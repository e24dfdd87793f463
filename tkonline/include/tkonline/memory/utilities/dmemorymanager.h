// The online library's memory: one arena carved into fixed-size block pools.
// Nothing here falls back to the general heap once the arena is set: when no
// pool can serve a request it fails, and callers report -1000.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace tk::utilities {

// A short lock for the library's hottest paths (every block taken or given
// back, every posted job): uncontended it costs one compare-and-swap and one
// exchange with no library call; a thread that finds it taken sleeps on the
// lock word (0 free, 1 taken, 2 taken with sleepers) until the holder wakes
// one. Not recursive.
class DLock {
public:
    void lock()
    {
        uint32_t expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            LockContended();
        }
    }
    void unlock()
    {
        if (m_state.exchange(0, std::memory_order_release) == 2) {
            m_state.notify_one();
        }
    }

private:
    void LockContended()
    {
        while (m_state.exchange(2, std::memory_order_acquire) != 0) {
            m_state.wait(2, std::memory_order_relaxed);
        }
    }

    std::atomic<uint32_t> m_state{0};
};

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
    // The index of the block that starts `offset` bytes into the pool, or
    // the block count when no block starts there.
    uint32_t IndexAt(uint64_t offset) const;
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
    // 2^64 / block size rounded up: offsets below 2^32 are divided by the
    // block size with multiplications (frees are frequent, divisions slow).
    uint64_t m_reciprocal = 0;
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
    // Frees `count` handles under one taking of the lock, as Free each.
    void FreeMany(DMemoryHandle* handles, uint32_t count);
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
    DLock m_lock;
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
    void FreeMany(DMemoryHandle* handles, uint32_t count) { m_manager.FreeMany(handles, count); }
    void Reallocate(DMemoryHandle& out, const DMemoryHandle& in, size_t size) { m_manager.Reallocate(out, in, size); }
    size_t BlockSize(const DMemoryHandle& handle) const { return m_manager.BlockSize(handle); }
    bool Owns(const DMemoryHandle& handle) const { return m_manager.Owns(handle); }

private:
    DAllocator() = default;
    DMemoryManager m_manager;
};

}  // namespace tk::utilities
