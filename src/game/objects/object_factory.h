// The factory of a concrete class: an object_instantiator over a fixed pool
// of objects of the class, sized at the world's set-up and never grown.
// Slots are reused first in, first out: the free ring starts 0, 1, 2 ...,
// freed slots join its end and create always takes its head.
//
// The pool is the core library's index_pool. Its rings are walked the other
// way round (it links new members after the head and hands the head to the
// previous slot), so what this file calls the slot that follows another in
// the used ring is the pool node's `previous`.
//
// Main thread only; the pool's lock is the no-op rwlock_st, taken around
// each release of the teardown.
#pragma once

#include <cstdint>
#include <new>

#include "game/objects/object_types.h"
#include "lib/gamelib/world/object_instantiator.h"
#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/pool_poison.h"

template <class T>
class concrete_instantiator : public object_instantiator {
public:
    static constexpr uint32_t NODE_BYTES = sizeof(index_pool_node);

    explicit concrete_instantiator(const object_type_row& row)
        : object_instantiator(row.id, row.parent, row.name), m_capacity(row.capacity), m_alignment(row.alignment)
    {
        static_assert(alignof(T) <= 8, "pool storage is 8-byte aligned at least");
    }
    concrete_instantiator(uint8_t id, uint8_t parent, const char* name, uint16_t capacity, uint32_t alignment)
        : object_instantiator(id, parent, name), m_capacity(capacity), m_alignment(alignment)
    {
    }
    ~concrete_instantiator() override { teardown(); }

    // A new object from the free ring's head, constructed in place with its
    // type id set; null when the pool is full (rings unchanged).
    ebn_object* create() override
    {
        if (pool.flags == 0 || pool.free_list.count == 0) {
            return nullptr;
        }
        const uint16_t slot = pool.take();
        void* const at = slot_address(slot);
        pool_unpoison(at, sizeof(T));
        // Default-initialised: the classes' constructors set every member, so
        // the slot is not cleared first.
        T* const object = new (at) T;
        object->type_id = type_id;
        return object;
    }
    void release(ebn_object* object) override { release_and_next(object); }
    int32_t capacity() const override { return m_capacity; }
    int32_t free_count() const override { return pool.flags != 0 ? pool.free_list.count : 0; }
    int32_t memory_size() const override
    {
        return static_cast<int32_t>(m_capacity * sizeof(T) + NODE_BYTES * m_capacity + 20);
    }
    bool is_abstract() const override { return false; }
    // Storage for capacity objects and their nodes from the allocator; a
    // pool set up before is torn down first. Without memory the pool stays
    // unset (free count 0).
    void allocate_pool(v_allocator* allocator) override
    {
        teardown();
        if (allocator == nullptr || m_capacity == 0) {
            return;
        }
        void* const storage = allocator->alloc(uint64_t{m_capacity} * sizeof(T), m_alignment);
        auto* const nodes = static_cast<index_pool_node*>(
            allocator->alloc(uint64_t{m_capacity} * NODE_BYTES, alignof(index_pool_node)));
        if (storage == nullptr || nodes == nullptr) {
            return;
        }
        pool.init(storage, nodes, m_capacity);
        pool.flags = 1;
        pool_poison(storage, uint64_t{m_capacity} * sizeof(T));
    }

    // The pool's release: destroys an object of this type that lies in this
    // pool on a slot boundary, frees its slot and gives back the object that
    // followed it in the used ring (null when it was the last), so that a
    // walk can release as it goes. Anything else changes nothing: null.
    ebn_object* release_and_next(ebn_object* object)
    {
        uint16_t slot = 0;
        if (!slot_of(object, &slot) || object->type_id != type_id) {
            return nullptr;
        }
        const uint16_t following = pool.nodes[slot].previous;
        T* const next = following != pool.used_list.head ? slot_object(following) : nullptr;
        static_cast<T*>(object)->~T();
        pool.release(slot);
        pool_poison(slot_address(slot), sizeof(T));
        return next;
    }

    // Releases every live object, oldest first, and forgets the storage
    // (which belongs to the world's allocator, and must still be there).
    // Nothing when never set up.
    void teardown()
    {
        if (pool.flags == 0) {
            return;
        }
        ebn_object* object = pool.used_list.count != 0 ? slot_object(pool.used_list.head) : nullptr;
        while (object != nullptr) {
            pool.lock_write();
            ebn_object* const next = release_and_next(object);
            pool.unlock_write();
            object = next;
        }
        pool_unpoison(pool.slots, uint64_t{pool.slot_count} * sizeof(T));
        pool.flags = 0;
        pool.slot_count = 0;
        pool.free_list = {0, 0};
        pool.used_list = {0, 0};
        pool.slots = nullptr;
        pool.nodes = nullptr;
    }

    // The slot of an object when it lies in the storage on a slot boundary.
    // Compares addresses only (the root class starts every object of the
    // single-inheritance tree), so a foreign object is never touched.
    bool slot_of(const ebn_object* object, uint16_t* slot) const
    {
        if (object == nullptr || pool.slots == nullptr) {
            return false;
        }
        const auto* const base = static_cast<const uint8_t*>(pool.slots);
        const auto* const at = reinterpret_cast<const uint8_t*>(object);
        if (at < base || at >= base + uint64_t{pool.slot_count} * sizeof(T) || (at - base) % sizeof(T) != 0) {
            return false;
        }
        *slot = static_cast<uint16_t>((at - base) / sizeof(T));
        return true;
    }
    T* slot_object(uint16_t slot) const { return static_cast<T*>(slot_address(slot)); }
    void* slot_address(uint16_t slot) const { return static_cast<uint8_t*>(pool.slots) + uint64_t{slot} * sizeof(T); }
    const void* storage() const { return pool.slots; }

    index_pool pool;

private:
    uint16_t m_capacity;
    uint32_t m_alignment;
};
