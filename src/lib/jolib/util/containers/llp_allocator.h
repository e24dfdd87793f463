// Named record pools: up to `count` records of one type, linked into a free
// ring and a used ring, whose storage is acquired and released as a group by
// name (the pools of the co-op game exist only while one runs). Every pool
// registers itself in a process-wide registry of at most 96 pools.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "lib/jolib/util/memory/allocator.h"
#include "platform/os/os.h"

constexpr uint32_t LLP_ALLOCATOR_REGISTRY_SIZE = 96;

/// What memory reports and the by-name operations see of a pool. Every
/// operation of the base answers 0 or does nothing.
class llp_allocator_base {
public:
    llp_allocator_base(const char* pool_name, const char* group_name) : name(pool_name), group(group_name) {}
    llp_allocator_base(const llp_allocator_base&) = delete;
    llp_allocator_base& operator=(const llp_allocator_base&) = delete;

    virtual uint64_t memory_in_use() { return 0; }
    virtual uint64_t total_footprint() { return 0; }
    virtual uint64_t acquirable_memory() { return 0; }
    virtual uint64_t payload_size() { return 0; }
    // Signed: a pool without storage takes less than its records would.
    virtual int64_t overhead() { return 0; }
    virtual uint32_t free_records() { return 0; }
    virtual uint32_t used_records() { return 0; }
    virtual void acquire_storage() {}
    virtual void release_storage() {}
    virtual void set_allocator(v_allocator*) {}
    virtual ~llp_allocator_base() = default;

    const char* name;   // shown in memory reports; lives as long as the pool
    const char* group;  // storage is acquired and released by this name; a literal
};

// Appends the pool to the registry and its group to the list of distinct
// group names (case-sensitive, order of first appearance). False, and
// nothing recorded, when 96 pools are registered. Start-up code only: the
// registry has no lock.
bool llp_allocator_register(llp_allocator_base* pool);
// Takes the pool out of the registry (pools do this when destroyed, so that
// the by-name operations never reach a dead pool). Group names stay.
void llp_allocator_unregister(llp_allocator_base* pool);
// set_allocator(allocator) on every registered pool, in registration order.
void llp_allocator_set_pool_all(v_allocator* allocator);
// acquire_storage / release_storage on every registered pool of the group.
void llp_allocator_alloc_by_name(const char* group);
void llp_allocator_free_by_name(const char* group);

uint32_t llp_allocator_registered_count();
llp_allocator_base* llp_allocator_registered(uint32_t index);  // null past the end
uint32_t llp_allocator_group_count();
const char* llp_allocator_group_name(uint32_t index);  // null past the end

// Virtual memory for pools that take their records once, at construction.
void* llp_allocator_vm_take(uint64_t bytes);
void llp_allocator_vm_give_back(void* block, uint64_t bytes);

/// The pool of records of type T. T is default-constructed when storage is
/// acquired and never destroyed (records in use when storage is released are
/// not visited), so it must be trivially destructible.
template <class T>
class llp_allocator : public llp_allocator_base {
    static_assert(std::is_trivially_destructible_v<T>, "records are dropped without being destroyed");

public:
    /// The payload followed by its two ring links.
    struct record {
        T payload;
        record* next;
        record* previous;
    };
    static constexpr uint64_t record_size = sizeof(record);

    // An on-demand pool starts without storage and acquires it through
    // acquire_storage (by its group's name, or through set_allocator when
    // it takes an allocator). Any other pool takes its records at once from
    // virtual memory. Either way the pool registers itself.
    llp_allocator(const char* pool_name, const char* group_name, uint32_t record_count, v_allocator* source,
                  bool is_on_demand, bool is_taking_allocator, v_allocator** source_of_allocator = nullptr)
        : llp_allocator_base(pool_name, group_name),
          count(record_count),
          allocator(source),
          on_demand(is_on_demand),
          takes_allocator(is_taking_allocator),
          allocator_source(source_of_allocator)
    {
        if (!on_demand && count != 0) {
            void* block = llp_allocator_vm_take(count * record_size);
            if (block != nullptr) {
                records = static_cast<record*>(block);
                link_all_free();
                held = true;
            }
        }
        llp_allocator_register(this);
    }

    ~llp_allocator() override
    {
        llp_allocator_unregister(this);
        if (!on_demand && records != nullptr) {
            llp_allocator_vm_give_back(records, count * record_size);
        }
    }

    uint64_t memory_in_use() override { return on_demand && held ? count * record_size : 0; }
    uint64_t total_footprint() override { return on_demand ? sizeof(*this) : sizeof(*this) + count * record_size; }
    uint64_t acquirable_memory() override { return takes_allocator ? count * record_size : 0; }
    uint64_t payload_size() override { return sizeof(T); }
    int64_t overhead() override
    {
        return static_cast<int64_t>(total_footprint()) - static_cast<int64_t>(sizeof(T) * uint64_t{count});
    }
    uint32_t free_records() override
    {
        lock.enter();
        const uint32_t n = on_demand && !held ? 0 : free_count;
        lock.leave();
        return n;
    }
    uint32_t used_records() override
    {
        lock.enter();
        const uint32_t n = on_demand && !held ? 0 : used_count;
        lock.leave();
        return n;
    }

    // On-demand pools without storage only. The count is recomputed from the
    // count source, the allocator taken from the allocator source, and every
    // record starts free and in its default state. When the allocator cannot
    // supply the block the pool stays without storage.
    void acquire_storage() override
    {
        lock.enter();
        if (!on_demand || held) {
            lock.leave();
            return;
        }
        if (count_source != nullptr) {
            const int64_t n = int64_t{multiplier} * *count_source;
            count = n > 0 ? static_cast<uint32_t>(n) : 0;
        }
        if (allocator_source != nullptr && *allocator_source != nullptr) {
            allocator = *allocator_source;
        }
        void* block = allocator != nullptr ? allocator->alloc(count * record_size, 8) : nullptr;
        if (block != nullptr) {
            // A zero-size request may answer with a marker that must never be
            // touched: with count 0 nothing is.
            records = static_cast<record*>(block);
            link_all_free();
            held = true;
        }
        lock.leave();
    }

    // On-demand pools with storage only. A stack pool reclaims the block
    // when it is released as a whole, so only freeing allocators get it back.
    void release_storage() override
    {
        lock.enter();
        if (!on_demand || !held) {
            lock.leave();
            return;
        }
        if (allocator != nullptr && records != ALLOCATOR_EMPTY_ALLOC && !allocator->is_stack_pool() &&
            allocator->supports_free()) {
            allocator->free(records);
        }
        records = nullptr;
        free_ring = nullptr;
        used_ring = nullptr;
        free_count = 0;
        used_count = 0;
        held = false;
        lock.leave();
    }

    void set_allocator(v_allocator* source) override
    {
        if (!takes_allocator) {
            return;
        }
        if (allocator == nullptr) {
            allocator = source;
        }
        acquire_storage();
    }

    // Makes the count `factor` x (*source) from the next acquisition on.
    void set_count_source(int* source, int factor)
    {
        count_source = source;
        multiplier = factor;
    }

    // The first free record moved to the front of the used ring, with its
    // payload as the last owner left it; null when none is free.
    T* take()
    {
        lock.enter();
        record* r = free_ring;
        if (r == nullptr) {
            lock.leave();
            return nullptr;
        }
        unlink_first(&free_ring);
        insert_first(&used_ring, r);
        --free_count;
        ++used_count;
        lock.leave();
        return &r->payload;
    }

    // Moves one record taken from this pool back to the front of the free
    // ring.
    void give_back(T* payload)
    {
        record* const r = reinterpret_cast<record*>(payload);
        lock.enter();
        unlink(&used_ring, r);
        insert_first(&free_ring, r);
        --used_count;
        ++free_count;
        lock.leave();
    }

    // Moves every record in use back to the free ring.
    void return_all()
    {
        lock.enter();
        while (used_ring != nullptr) {
            record* r = used_ring;
            unlink_first(&used_ring);
            insert_first(&free_ring, r);
        }
        free_count += used_count;
        used_count = 0;
        lock.leave();
    }

    // Index of a record in the array (for reports and tests).
    uint32_t index_of(const T* payload) const
    {
        return static_cast<uint32_t>(reinterpret_cast<const record*>(payload) - records);
    }

    record* used_ring = nullptr;
    record* free_ring = nullptr;
    record* records = nullptr;
    uint32_t count;
    v_allocator* allocator;
    bool on_demand;
    bool held = false;
    bool takes_allocator;
    int* count_source = nullptr;
    int multiplier = 1;
    v_allocator** allocator_source;
    os_critical_section lock;  // guards both rings, their counts and the storage

private:
    static void insert_first(record** ring, record* r)
    {
        record* first = *ring;
        if (first == nullptr) {
            r->next = r;
            r->previous = r;
        } else {
            r->next = first;
            r->previous = first->previous;
            first->previous->next = r;
            first->previous = r;
        }
        *ring = r;
    }

    static void unlink(record** ring, record* r)
    {
        if (r->next == r) {
            *ring = nullptr;
            return;
        }
        r->previous->next = r->next;
        r->next->previous = r->previous;
        if (*ring == r) {
            *ring = r->next;
        }
    }

    static void unlink_first(record** ring) { unlink(ring, *ring); }

    // Each record goes in front of the ring in index order, so the first free
    // record is the last of the array and the ring runs downwards from it.
    void link_all_free()
    {
        free_ring = nullptr;
        used_ring = nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            record* r = records + i;
            ::new (static_cast<void*>(&r->payload)) T();
            insert_first(&free_ring, r);
        }
        free_count = count;
        used_count = 0;
    }

    uint32_t free_count = 0;
    uint32_t used_count = 0;
};
