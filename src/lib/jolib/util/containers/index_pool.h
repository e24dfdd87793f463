// Pools of equal slots addressed by 16-bit indices. Each slot is on one of
// two circular lists (free or used) threaded through a node array of 16-bit
// links, so taking and releasing a slot is constant time and the bookkeeping
// of a pool of up to 65,535 slots costs four bytes per slot. Object factories
// and dynamic_hash_table keep their records in these.
#pragma once

#include <cstdint>

#include "lib/jolib/util/threads/rwlock.h"

// Returned by take() when no slot is free. Never a slot index: a pool holds
// at most 65,535 slots, numbered 0 to 65,534.
constexpr uint16_t INDEX_POOL_NONE = 0xFFFF;
constexpr uint32_t INDEX_POOL_MAX_SLOTS = 0xFFFF;

/// The two links of one slot: the neighbours on whichever list holds it.
struct index_pool_node {
    uint16_t next;
    uint16_t previous;
};

/// One circular list. An empty list has count 0 and a head that means
/// nothing.
struct index_pool_list {
    uint16_t head;
    uint16_t count;
};

namespace index_pool_detail {

// Links `index` in directly after the head (or makes it the head of an empty
// list). The head does not change.
inline void list_insert(index_pool_node* nodes, index_pool_list* list, uint16_t index)
{
    if (list->count == 0) {
        list->head = index;
        nodes[index].next = index;
        nodes[index].previous = index;
    } else {
        const uint16_t head = list->head;
        const uint16_t after = nodes[head].next;
        nodes[index].next = after;
        nodes[index].previous = head;
        nodes[after].previous = index;
        nodes[head].next = index;
    }
    ++list->count;
}

// Joins the neighbours of `index`; a removed head hands the head to its
// previous slot.
inline void list_unlink(index_pool_node* nodes, index_pool_list* list, uint16_t index)
{
    const uint16_t before = nodes[index].previous;
    const uint16_t after = nodes[index].next;
    nodes[before].next = after;
    nodes[after].previous = before;
    if (list->head == index) {
        list->head = before;
    }
    --list->count;
}

}  // namespace index_pool_detail

/// The pool itself; `lock_type` is rwlock_st (no locking) for index_pool and
/// rwlock_cs for locked_index_pool, whose take, release and release_all may
/// be called from any thread.
template <class lock_type>
class index_pool_template : public lock_type {
public:
    index_pool_template() = default;
    index_pool_template(const index_pool_template&) = delete;
    index_pool_template& operator=(const index_pool_template&) = delete;

    // Sets the pool over caller-owned storage: `slot_storage` holds the
    // slots (reached through slot_at), `node_array` holds `count` nodes.
    // Every slot becomes free, inserted in index order, so that takes hand
    // out 0, 1, 2 ... A count above INDEX_POOL_MAX_SLOTS is cut to it.
    void init(void* slot_storage, index_pool_node* node_array, uint32_t count)
    {
        this->lock_write();
        slot_count = static_cast<uint16_t>(count > INDEX_POOL_MAX_SLOTS ? INDEX_POOL_MAX_SLOTS : count);
        slots = slot_storage;
        nodes = node_array;
        free_list = {0, 0};
        used_list = {0, 0};
        for (uint32_t i = 0; i < slot_count; ++i) {
            index_pool_detail::list_insert(nodes, &free_list, static_cast<uint16_t>(i));
        }
        this->unlock_write();
    }

    // Moves the free list's head to the used list and returns its index;
    // INDEX_POOL_NONE when every slot is in use.
    uint16_t take()
    {
        this->lock_write();
        if (free_list.count == 0) {
            this->unlock_write();
            return INDEX_POOL_NONE;
        }
        const uint16_t index = free_list.head;
        index_pool_detail::list_unlink(nodes, &free_list, index);
        index_pool_detail::list_insert(nodes, &used_list, index);
        this->unlock_write();
        return index;
    }

    // Moves a slot in use back to the free list. The slot must have come
    // from take() and not been released since; an index outside the pool,
    // or any index while nothing is in use, is refused with false.
    bool release(uint16_t index)
    {
        this->lock_write();
        if (index >= slot_count || used_list.count == 0) {
            this->unlock_write();
            return false;
        }
        index_pool_detail::list_unlink(nodes, &used_list, index);
        index_pool_detail::list_insert(nodes, &free_list, index);
        this->unlock_write();
        return true;
    }

    // Frees every slot in use. The lock is taken once per slot so that other
    // threads are not held off for the whole sweep.
    void release_all()
    {
        for (;;) {
            this->lock_write();
            if (used_list.count == 0) {
                this->unlock_write();
                return;
            }
            const uint16_t index = used_list.head;
            index_pool_detail::list_unlink(nodes, &used_list, index);
            index_pool_detail::list_insert(nodes, &free_list, index);
            this->unlock_write();
        }
    }

    template <class T>
    T* slot_at(uint16_t index) const
    {
        return static_cast<T*>(slots) + index;
    }

    uint8_t flags = 0;
    uint16_t slot_count = 0;
    index_pool_list free_list = {0, 0};
    index_pool_list used_list = {0, 0};
    void* slots = nullptr;
    index_pool_node* nodes = nullptr;
};

/// For slots used by one thread: the lock does nothing.
using index_pool = index_pool_template<rwlock_st>;
/// For slots shared between threads: a critical section around each change.
using locked_index_pool = index_pool_template<rwlock_cs>;

// Inserts `index` into one list of the pool (after the head; the first slot
// of an empty list becomes its head). The caller holds the pool's lock where
// that matters and makes sure the slot is on no other list.
inline void pool_list_insert(index_pool* pool, index_pool_list* list, uint16_t index)
{
    index_pool_detail::list_insert(pool->nodes, list, index);
}
inline void locked_pool_list_insert(locked_index_pool* pool, index_pool_list* list, uint16_t index)
{
    index_pool_detail::list_insert(pool->nodes, list, index);
}
