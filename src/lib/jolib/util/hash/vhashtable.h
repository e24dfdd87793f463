// Open-addressing tables: one value per slot, keys derived from the values
// by a functor (an object table stores object pointers and compares each
// object's handle with the key). Linear probing; the longest displacement
// ever stored bounds every lookup. No lock.
#pragma once

#include <cstdint>
#include <type_traits>

/// The value that marks an empty slot.
template <class Data, class = void>
struct vhash_empty;
template <class Data>
struct vhash_empty<Data*> {
    static constexpr Data* value = nullptr;
};
template <>
struct vhash_empty<uint16_t> {
    static constexpr uint16_t value = 0xFFFF;
};
template <>
struct vhash_empty<int16_t> {
    static constexpr int16_t value = -1;  // the 0xFFFF pattern
};
template <>
struct vhash_empty<uint32_t> {
    static constexpr uint32_t value = 2147483647u;
};
template <>
struct vhash_empty<int32_t> {
    static constexpr int32_t value = 2147483647;
};

/// `functor_type` supplies bool equal(const Data& stored, const Key&) and
/// either uint32_t start_slot(const Key&, uint32_t capacity), the home slot
/// itself, or uint32_t hash(const Key&), taken modulo the capacity.
template <class Key, class Data, class functor_type>
class vhashtable {
public:
    static constexpr Data empty = vhash_empty<Data>::value;

    vhashtable() = default;
    vhashtable(const vhashtable&) = delete;
    vhashtable& operator=(const vhashtable&) = delete;
    virtual ~vhashtable() = default;

    // Uses `slot_array` of `slot_capacity` slots (the caller keeps it). A max
    // probe of 0 becomes 1. Slots that do not arrive filled are emptied;
    // slots that do are counted.
    virtual void attach_slots(Data* slot_array, uint32_t slot_capacity, bool arrive_filled, uint32_t probe_limit)
    {
        attach(slot_array, slot_capacity, arrive_filled, probe_limit);
    }

    // The slot holding a value equal to the key, or null. At most max_probe
    // slots are examined, from the key's home slot on, wrapping at the end.
    Data* find(const Key& key)
    {
        if (capacity == 0 || slots == nullptr) {
            return nullptr;
        }
        uint32_t i = home_slot(key);
        for (uint32_t p = 0; p < max_probe && p < capacity; ++p) {
            if (slots[i] != empty && functor.equal(slots[i], key)) {
                return &slots[i];
            }
            i = i + 1 == capacity ? 0 : i + 1;
        }
        return nullptr;
    }

    // Empties the slot holding a value equal to the key, searching as find
    // does; false when there is none. No tombstone is left: lookups never
    // stop at an empty slot, so values stored beyond it stay in reach, and
    // max_probe keeps its width.
    bool remove(const Key& key)
    {
        Data* const slot = find(key);
        if (slot == nullptr) {
            return false;
        }
        *slot = empty;
        --count;
        return true;
    }

    // Stores the value in the first empty slot from the home slot of its key
    // (hashed from the value through the key type) and widens max_probe to
    // cover the displacement. Duplicates are not looked for: callers find
    // first. False when every slot is used or the value is the empty marker.
    bool add(const Key& key, const Data& value)
    {
        if (capacity == 0 || slots == nullptr || count >= capacity || value == empty) {
            return false;
        }
        uint32_t i = home_slot(key);
        uint32_t p = 0;
        while (slots[i] != empty) {
            if (++p >= capacity) {
                return false;  // a filled array that was counted wrong
            }
            i = i + 1 == capacity ? 0 : i + 1;
        }
        slots[i] = value;
        if (p >= max_probe) {
            max_probe = p + 1;
        }
        ++count;
        return true;
    }

    uint32_t capacity = 0;
    uint32_t count = 0;
    Data* slots = nullptr;
    bool filled = false;
    uint32_t max_probe = 1;
    functor_type functor{};

protected:
    uint32_t home_slot(const Key& key) const
    {
        if constexpr (requires(const functor_type& f) { f.start_slot(key, capacity); }) {
            return functor.start_slot(key, capacity);
        } else {
            return functor.hash(key) % capacity;
        }
    }

    void attach(Data* slot_array, uint32_t slot_capacity, bool arrive_filled, uint32_t probe_limit)
    {
        slots = slot_array;
        capacity = slot_array != nullptr ? slot_capacity : 0;
        filled = arrive_filled;
        max_probe = probe_limit == 0 ? 1 : probe_limit;
        count = 0;
        for (uint32_t i = 0; i < capacity; ++i) {
            if (!filled) {
                slots[i] = empty;
            } else if (slots[i] != empty) {
                ++count;
            }
        }
    }
};

/// A vhashtable whose N slots are part of the object.
template <class Key, class Data, uint32_t N, class functor_type>
class vhashtable_inplace : public vhashtable<Key, Data, functor_type> {
public:
    vhashtable_inplace() { this->attach(m_slots, N, false, 1); }
    // The slots are in place: nothing to attach.
    void attach_slots(Data*, uint32_t, bool, uint32_t) override {}

private:
    Data m_slots[N];
};
