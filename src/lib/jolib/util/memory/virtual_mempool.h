// Virtual pools: stack pools that own their block (taken from the general
// heap) and count the part of it in use, in 64 KiB pages, against the budget
// of a pool manager. The manager also lends 64 reusable pools by name and
// size for one job (a table parse, a level load).
#pragma once

#include <cstdint>

#include "lib/jolib/util/containers/intrusive_ring.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/os/os.h"

class virtual_pool_manager;

// Pages of the manager's budget and of a pool's committed window.
constexpr uint64_t VIRTUAL_POOL_PAGE = 0x10000;
// What the manager gives a pool that asks for size 0.
constexpr uint64_t VIRTUAL_POOL_DEFAULT_SIZE = 0x80000;
constexpr uint32_t VIRTUAL_POOL_MANAGER_POOLS = 64;
constexpr uint32_t VIRTUAL_POOL_MANAGER_NAME_SIZE = 36;

/// A stack pool over its own heap block. Used by one thread at a time.
class virtual_mempool : public v_mempool_base {
public:
    virtual_mempool();  // "Untitled Pool", no block, no manager
    // Does what setup does.
    virtual_mempool(virtual_pool_manager* owner, const char* pool_name, uint64_t pool_size, uint64_t granule,
                    uint64_t default_align, bool zero);
    ~virtual_mempool() override;  // reset

    bool is_ready() override { return base != nullptr; }
    void* alloc(uint64_t bytes, uint64_t align = 0, const char* file = nullptr, int line = 0) override;
    // Grows or shrinks the last allocation.
    void* resize_last(void* pointer, uint64_t new_size, uint64_t align) override;
    // Frees the block to the heap, clears the pool and detaches it.
    void reset(const char* file = nullptr, int line = 0) override;
    // Moves the top (leaving the mark) and gives the pages above it back.
    bool release_to(uint64_t offset, const char* file = nullptr, int line = 0) override;
    // Sets the pool up over a block the caller keeps owning (reset never
    // frees it); any earlier block is reset first.
    void init(void* block, uint64_t block_size, const char* pool_name, uint64_t default_align,
              uint32_t pool_flags) override;
    void init_from(v_allocator*, uint64_t, const char*, uint64_t, uint32_t) override {}

    // Resets, attaches to `owner` (null: none), and takes a block of
    // `pool_size` raised to the granule (0 = 64 KiB) from the heap. Leaves
    // the pool without a block when it is larger than the manager's capacity
    // or the heap has no memory.
    virtual void setup(virtual_pool_manager* owner, const char* pool_name, uint64_t pool_size, uint64_t granule,
                       uint64_t default_align, bool zero);
    virtual bool attach(virtual_pool_manager* owner, uint64_t* pool_size);
    virtual bool detach();

    uint64_t committed;  // bytes counted as in use: a multiple of 64 KiB, >= top
    uint8_t managed;     // one of a manager's own 64 pools
    uint8_t zero_fill;   // every byte handed out reads zero
    virtual_pool_manager* manager;

private:
    friend class virtual_pool_manager;

    bool commit(uint64_t new_top);
    void decommit();
    void zero_range(uint64_t from, uint64_t to);

    uint64_t m_block_bytes = 0;                  // size raised to the granule: what the heap gave
    bool m_owns_block = false;                   // false for blocks given to init
    virtual_mempool* m_attached_prev = nullptr;  // the manager's list of attached pools
    virtual_mempool* m_attached_next = nullptr;
};

/// A page budget shared by virtual pools, and 64 pools to lend. The page
/// counts may change from several threads at once (page lock); the rings and
/// the attached list are guarded by the list lock. Lock order: list lock,
/// then page lock.
class virtual_pool_manager {
public:
    virtual_pool_manager(const char* manager_name, uint64_t budget_bytes);
    // Resets the pools still lent. Pools attached from outside are detached
    // (they keep their blocks and stop counting), so they may outlive it.
    ~virtual_pool_manager();
    virtual_pool_manager(const virtual_pool_manager&) = delete;
    virtual_pool_manager& operator=(const virtual_pool_manager&) = delete;

    // A free pool set up with the name and size (it may have no block when
    // the size exceeds the capacity), or null when all 64 are lent.
    virtual_mempool* pool_manager_get_pool(const char* pool_name, uint64_t pool_size);
    // Resets a lent pool and makes it free again ("empty pool"). False for
    // null, for a pool of another manager and for a pool that is not lent.
    bool pool_manager_release_pool(virtual_mempool* pool);

    // Counts pages as used. The budget grows when they are not there: it
    // records the need and never refuses.
    bool take_pages(uint64_t count);
    bool give_pages(uint64_t count);
    bool register_pool(virtual_mempool* pool, uint64_t* pool_size);
    bool unregister_pool(virtual_mempool* pool);

    os_critical_section page_lock;
    uint64_t capacity;  // bytes, a multiple of 64 KiB
    uint32_t total_pages;
    uint32_t free_pages;
    uint64_t peak;  // highest bytes counted at once
    uint32_t attached;
    char name[VIRTUAL_POOL_MANAGER_NAME_SIZE];

private:
    struct slot {
        virtual_mempool pool;
        slot* prev = nullptr;
        slot* next = nullptr;
        bool lent = false;
    };
    using slot_ring = intrusive_ring<slot, &slot::next, &slot::prev>;

    slot* m_free_ring = nullptr;
    slot* m_used_ring = nullptr;
    virtual_mempool* m_attached_head = nullptr;

public:
    os_critical_section list_lock;

private:
    slot m_slots[VIRTUAL_POOL_MANAGER_POOLS];
};

// The process-wide manager "common page pool" (640 MiB budget), created at
// start-up. It is never destroyed, so pools in static objects can give their
// pages back from their destructors at exit in any order.
virtual_pool_manager* common_page_pool();
