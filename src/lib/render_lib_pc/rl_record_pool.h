// A fixed pool of records of one type handed out by 32-bit handles (record
// index + 1; 0 is the null handle), over the core library's index pool:
// free and used rings of 16-bit links, the records, a taken mark per record
// and the links in one block. Records never move; a taken or given-back
// record is a fresh T, and giving back a record that is not taken does
// nothing.
// Handles carry no generation: a released handle may name a later record.
// The owner locks around take and give_back where threads share the pool.
#pragma once

#include <cstdint>
#include <new>

#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/memory/bytes.h"

template <class T>
class rl_record_pool {
public:
    static uint64_t block_bytes(uint32_t capacity)
    {
        return round_up(uint64_t{capacity} * sizeof(T), 16) + round_up(capacity, 16) +
               uint64_t{capacity} * sizeof(index_pool_node);
    }

    // Sets the pool over a block of block_bytes(capacity), 16-aligned.
    void init(void* block, uint32_t records)
    {
        auto* bytes = static_cast<uint8_t*>(block);
        m_records = reinterpret_cast<T*>(bytes);
        for (uint32_t i = 0; i < records; ++i) {
            new (&m_records[i]) T();
        }
        bytes += round_up(uint64_t{records} * sizeof(T), 16);
        m_taken = bytes;
        for (uint32_t i = 0; i < records; ++i) {
            m_taken[i] = 0;
        }
        bytes += round_up(records, 16);
        m_pool.init(m_records, reinterpret_cast<index_pool_node*>(bytes), records);
        m_capacity = records;
    }

    // The pool forgets its block (the records' resources are the owner's).
    void forget()
    {
        m_records = nullptr;
        m_capacity = 0;
    }

    // A fresh record and its handle; null (handle 0) when none is free.
    T* take(uint32_t* handle)
    {
        *handle = 0;
        if (m_capacity == 0) {
            return nullptr;
        }
        const uint16_t index = m_pool.take();
        if (index == INDEX_POOL_NONE) {
            return nullptr;
        }
        *handle = uint32_t{index} + 1;
        m_taken[index] = 1;
        return new (&m_records[index]) T();
    }

    void give_back(uint32_t handle)
    {
        if (!taken(handle)) {
            return;
        }
        T* const record = resolve(handle);
        record->~T();
        new (record) T();
        m_taken[handle - 1] = 0;
        m_pool.release(static_cast<uint16_t>(handle - 1));
    }

    bool taken(uint32_t handle) const { return resolve(handle) != nullptr && m_taken[handle - 1] != 0; }

    // By bounds only: null for 0 and for handles past the capacity.
    T* resolve(uint32_t handle) const
    {
        return handle != 0 && handle - 1 < m_capacity ? &m_records[handle - 1] : nullptr;
    }

    // Calls f(handle, record) for each record in use.
    template <class F>
    void for_each_used(F f) const
    {
        uint16_t index = m_pool.used_list.head;
        for (uint16_t n = m_pool.used_list.count; n > 0; --n) {
            const uint16_t next = m_pool.nodes[index].next;
            f(uint32_t{index} + 1, m_records[index]);
            index = next;
        }
    }

    uint32_t used() const { return m_pool.used_list.count; }
    uint32_t capacity() const { return m_capacity; }

private:
    index_pool m_pool;
    T* m_records = nullptr;
    uint8_t* m_taken = nullptr;
    uint32_t m_capacity = 0;
};
