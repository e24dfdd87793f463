// The object table: handle -> object, held by the world. Open addressing
// over four slots per possible object (so it never fills), linear probing
// bounded by the longest displacement any insertion needed; removal leaves a
// plain empty slot, which lookups step over. The world's insertion and
// removal and every lookup below go through the one table, so the three can
// never disagree on where a handle lives.
//
// The world's table also keeps one tag byte per slot (0: empty, else a byte
// of the stored handle's hash), so that a lookup compares tags in one cache
// line and reads an object only where its tag matches: a miss touches no
// object at all. Probe order and results are those of the plain table.
//
// No lock: the table changes only in the world's creation and final
// destruction of objects, on the main thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/gamelib/world/object_instantiator.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/hash/vhashtable.h"

// Slots per object the world can hold: the table never fills and its probe
// chains stay short.
constexpr uint32_t OBJECT_TABLE_SLOTS_PER_OBJECT = 4;

// hash_uint's mixing of the XOR of a handle's two halves, before its final
// step.
constexpr uint32_t object_handle_mix(object_handle handle)
{
    return hash_uint_mix(static_cast<uint32_t>(handle) ^ static_cast<uint32_t>(handle >> 32));
}

/// Home slot of a handle: hash_uint of the XOR of its two halves.
struct object_handle_vhashtable_functor {
    uint32_t start_slot(object_handle handle, uint32_t slot_count) const
    {
        const uint32_t m = object_handle_mix(handle);
        return slot_count != 0 ? (m ^ (m >> 12)) % slot_count : 0;
    }
    bool equal(ebn_object* const& stored, object_handle handle) const { return stored->handle == handle; }
};

/// The table. Without tags (attach_tags not called) it is the plain
/// vhashtable; with them, find, add and remove keep and read the tags.
class object_table : public vhashtable<object_handle, ebn_object*, object_handle_vhashtable_functor> {
    using base = vhashtable<object_handle, ebn_object*, object_handle_vhashtable_functor>;

public:
    void attach_slots(ebn_object** slot_array, uint32_t slot_capacity, bool arrive_filled,
                      uint32_t probe_limit) override
    {
        base::attach_slots(slot_array, slot_capacity, arrive_filled, probe_limit);
        // x % n as a multiply by the rounded-up inverse of n: exact for every
        // 32-bit x and n, and several times faster than a division.
        m_inverse = capacity != 0 ? ~uint64_t{0} / capacity + 1 : 0;
        update_window();
        refresh_tags();
    }
    // One byte per slot (the caller keeps them), filled from the slots;
    // null goes back to the plain table.
    void attach_tags(uint8_t* tag_array)
    {
        m_tags = tag_array;
        refresh_tags();
    }
    const uint8_t* tags() const { return m_tags; }

    ebn_object** find(object_handle key)
    {
        if (m_tags == nullptr) {
            return base::find(key);
        }
        if (capacity == 0) {
            return nullptr;
        }
        const uint32_t m = object_handle_mix(key);
        const uint8_t tag = tag_of(m);
        const uint32_t home_slot = home(m);
        // Most handles sit in their home slot: tested on its own, so that
        // the slot can be read while its tag still loads.
        if (m_tags[home_slot] == tag && slots[home_slot]->handle == key) {
            return &slots[home_slot];
        }
        // The rest of the probe window, eight tags at a time: a byte of the
        // word equal to the tag marks a slot to look at (the zero-byte test
        // may also mark a byte above a real match; each mark is checked
        // against the tag again). Home's byte is left out.
        const uint64_t pattern = TAG_ONES * tag;
        if (m_window_fits && capacity - home_slot >= 8) {
            // The whole window in one word: what nearly every lookup takes.
            uint64_t word = 0;
            std::memcpy(&word, m_tags + home_slot, 8);
            const uint64_t x = word ^ pattern;
            for (uint64_t marks = (x - TAG_ONES) & ~x & m_window_mask; marks != 0; marks &= marks - 1) {
                const uint32_t at = home_slot + static_cast<uint32_t>(std::countr_zero(marks) >> 3);
                if (m_tags[at] == tag && slots[at]->handle == key) {
                    return &slots[at];
                }
            }
            return nullptr;
        }
        uint32_t i = home_slot;
        uint32_t left = max_probe < capacity ? max_probe : capacity;
        uint64_t skip = 0xFF;
        while (left != 0) {
            const uint32_t n = left < 8 ? left : 8;
            if (capacity - i < 8) {
                // The last slots before the wrap, one at a time.
                if (skip == 0 && m_tags[i] == tag && slots[i]->handle == key) {
                    return &slots[i];
                }
                skip = 0;
                i = i + 1 == capacity ? 0 : i + 1;
                --left;
                continue;
            }
            uint64_t word = 0;
            std::memcpy(&word, m_tags + i, 8);
            const uint64_t x = word ^ pattern;
            uint64_t marks = (x - TAG_ONES) & ~x & (TAG_ONES << 7) & ~skip;
            if (n < 8) {
                marks &= (uint64_t{1} << (8 * n)) - 1;
            }
            while (marks != 0) {
                const uint32_t at = i + static_cast<uint32_t>(std::countr_zero(marks) >> 3);
                if (m_tags[at] == tag && slots[at]->handle == key) {
                    return &slots[at];
                }
                marks &= marks - 1;
            }
            skip = 0;
            i += n;
            i = i == capacity ? 0 : i;
            left -= n;
        }
        return nullptr;
    }
    bool add(object_handle key, ebn_object* value)
    {
        if (m_tags == nullptr) {
            return base::add(key, value);
        }
        if (capacity == 0 || count >= capacity || value == nullptr) {
            return false;
        }
        const uint32_t m = object_handle_mix(key);
        uint32_t i = home(m);
        uint32_t p = 0;
        while (m_tags[i] != 0) {
            if (++p >= capacity) {
                return false;
            }
            i = i + 1 == capacity ? 0 : i + 1;
        }
        slots[i] = value;
        m_tags[i] = tag_of(m);
        if (p >= max_probe) {
            max_probe = p + 1;
            update_window();
        }
        ++count;
        return true;
    }
    bool remove(object_handle key)
    {
        ebn_object** const slot = find(key);
        if (slot == nullptr) {
            return false;
        }
        *slot = nullptr;
        if (m_tags != nullptr) {
            m_tags[slot - slots] = 0;
        }
        --count;
        return true;
    }

private:
    static constexpr uint64_t TAG_ONES = 0x0101010101010101ull;

    static uint8_t tag_of(uint32_t m)
    {
        const auto t = static_cast<uint8_t>(m >> 24);
        return t != 0 ? t : 1;
    }
    uint32_t home(uint32_t m) const
    {
        const uint32_t h = m ^ (m >> 12);
        return static_cast<uint32_t>((static_cast<unsigned __int128>(m_inverse * h) * capacity) >> 64);
    }
    // Whether the probe window fits in one word of tags, and then the high
    // bit of each of its tag bytes after home's (home's is tested on its
    // own).
    void update_window()
    {
        const uint32_t probes = max_probe < capacity ? max_probe : capacity;
        m_window_mask = 0;
        for (uint32_t b = 1; probes <= 8 && b < probes; ++b) {
            m_window_mask |= uint64_t{0x80} << (8 * b);
        }
        m_window_fits = probes <= 8;
    }
    void refresh_tags()
    {
        for (uint32_t i = 0; m_tags != nullptr && i < capacity; ++i) {
            m_tags[i] = slots[i] != nullptr ? tag_of(object_handle_mix(slots[i]->handle)) : 0;
        }
    }

    uint8_t* m_tags = nullptr;
    uint64_t m_inverse = 0;
    uint64_t m_window_mask = 0;
    bool m_window_fits = false;
};

// The object stored under the handle, or null. Looks at neither flags nor
// type: callers apply the typed rule (object_from_handle).
inline ebn_object* object_handle_table_find(object_table* table, object_handle key,
                                            const object_handle_vhashtable_functor&)
{
    ebn_object** const slot = table->find(key);
    return slot != nullptr ? *slot : nullptr;
}

// The current world's table (set by world_set_current); null before one.
extern object_table* g_current_object_table;

// The same in the current world's table. Null before a world is current or
// set up, and for handle 0.
inline ebn_object* object_handle_table_find(object_handle key)
{
    if (key == OBJECT_HANDLE_NONE || g_current_object_table == nullptr) {
        return nullptr;
    }
    ebn_object** const slot = g_current_object_table->find(key);
    return slot != nullptr ? *slot : nullptr;
}

// The typed rule every user of a handle applies: the object under the handle
// when it is active (0x10 clear), typed, of a class that is or derives from
// `type_id`, and not pending destruction unless `allow_pending`. Type id 0
// asks for any live object.
inline ebn_object* object_from_handle(object_handle handle, uint32_t type_id, bool allow_pending = false)
{
    if (handle == OBJECT_HANDLE_NONE) {
        return nullptr;
    }
    ebn_object* const object = object_handle_table_find(handle);
    if (object == nullptr || (object->flags & OBJECT_FLAG_INACTIVE) != 0 || !object_is_type(object, type_id)) {
        return nullptr;
    }
    if (!allow_pending && (object->flags & OBJECT_FLAG_PENDING) != 0) {
        return nullptr;
    }
    return object;
}

// Whether the handle names a live object (active, typed, not pending) whose
// class is or derives from the type.
inline bool handle_is_type(object_handle handle, uint32_t type_id)
{
    return object_from_handle(handle, type_id, false) != nullptr;
}

// False only for a handle under which a live object (in the world, typed,
// not pending destruction) is found; true for handle 0 and everything else.
inline bool handle_is_dead(object_handle handle)
{
    return object_from_handle(handle, 0, false) == nullptr;
}
