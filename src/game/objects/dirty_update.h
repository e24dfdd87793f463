// Dirty processors: per class, one bit per pool slot of objects whose
// render-side state waits for a processing member. The processors of
// base_object::update_visuals are entered in object_type_dirty_table by type
// id and walked once per frame (object_dirty_process_all); other processors
// serve their own classes' subsystems. Plain bit words, main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "game/objects/object_factory.h"
#include "game/objects/object_types.h"

class base_object;

// Eight slot numbers side by side, added to and stored as one value.
using dirty_byte_slots = uint16_t __attribute__((vector_size(16)));
// Per byte of a word (0 the lowest) and byte value: the positions in the
// word of the value's set bits, highest first (the rest 0); per value their
// number. The walk gathers a word's slots a byte at a time.
struct dirty_byte_tables {
    uint16_t positions[4][256][8];
    uint8_t counts[256];
};
extern const dirty_byte_tables g_dirty_byte_tables;

/// What the walk and the dirty calls see of a processor over `Base`.
template <class Base>
class dirty_update_base {
public:
    // The pool index of an object of the class.
    virtual uint32_t index_of(const Base* object) const = 0;
    // The object at a pool index; null at or past the capacity.
    virtual Base* object_at(uint32_t index) const = 0;
    // The bit words and their count.
    virtual uint32_t* dirty_bits(uint32_t* word_count) = 0;
    // The walk over this processor's set: per bit word a copy, its set bits
    // from the highest, the processing member on each object whose type id
    // is not 255. Clears no bit.
    virtual void process_marked() = 0;

    void mark(const Base* object) { change(object, true); }
    void unmark(const Base* object) { change(object, false); }
    bool is_marked(const Base* object)
    {
        uint32_t count = 0;
        const uint32_t* const words = dirty_bits(&count);
        const uint32_t index = index_of(object);
        return index / 32 < count && ((words[index / 32] >> (index % 32)) & 1u) != 0;
    }

protected:
    ~dirty_update_base() = default;

    // The highest word a mark or unmark changed since the walk began (-1
    // for none): a walk that read the words ahead knows from it whether the
    // words after the current one still hold what it read.
    int32_t m_changed_word = -1;

private:
    void change(const Base* object, bool on)
    {
        uint32_t count = 0;
        uint32_t* const words = dirty_bits(&count);
        const uint32_t index = index_of(object);
        if (index / 32 >= count) {
            return;
        }
        const uint32_t bit = 1u << (index % 32);
        words[index / 32] = on ? words[index / 32] | bit : words[index / 32] & ~bit;
        if (static_cast<int32_t>(index / 32) > m_changed_word) {
            m_changed_word = static_cast<int32_t>(index / 32);
        }
    }
};

template <class M>
struct dirty_member_class;
template <class C>
struct dirty_member_class<void (C::*)()> {
    using type = C;
};

/// The processor of `Class` for the processing member `member` (a member of
/// Class or of one of its bases); `TypeCount` is the size of the type table.
template <class Class, auto member, uint32_t TypeCount>
class dirty_update_impl : public dirty_update_base<typename dirty_member_class<decltype(member)>::type> {
public:
    using base_class = typename dirty_member_class<decltype(member)>::type;
    static_assert(Class::TYPE_ID < TypeCount, "a processor belongs to a registered type");
    static constexpr uint32_t WORDS = (object_type_capacity(Class::TYPE_ID) + 31u) / 32u;

    explicit dirty_update_impl(const concrete_instantiator<Class>* factory) : m_factory(factory) {}

    uint32_t index_of(const base_class* object) const override
    {
        const auto* const at = reinterpret_cast<const uint8_t*>(object);
        const auto* const base = static_cast<const uint8_t*>(m_factory->storage());
        return static_cast<uint32_t>(static_cast<uint64_t>(at - base) / sizeof(Class));
    }
    base_class* object_at(uint32_t index) const override
    {
        if (index >= static_cast<uint32_t>(m_factory->capacity()) || m_factory->storage() == nullptr) {
            return nullptr;
        }
        return m_factory->slot_object(static_cast<uint16_t>(index));
    }
    uint32_t* dirty_bits(uint32_t* word_count) override
    {
        *word_count = WORDS;
        return m_bits;
    }
    // Runs the processing member on the object at a pool index.
    void process(uint32_t index)
    {
        if (base_class* const object = object_at(index)) {
            (static_cast<Class*>(object)->*member)();
        }
    }
    // The walk first reads every word into one list of slots (words in
    // order, bits from the highest) and then runs through that list: the
    // scan of the words has no branch that depends on their bits, and the
    // calls follow one another as over a plain array. While the members it
    // calls change no bit of a later word (clearing their own is the usual
    // change), the list is exactly what copying each word when its turn
    // comes gives. Once one does, the current word is finished from the list
    // (its copy was taken before the change) and each later word is copied
    // when its turn comes, as the plain walk does.
    void process_marked() override
    {
        // Held in locals: the processing member is a call the compiler cannot
        // see through, after which it would read the fields again.
        auto* const base = static_cast<uint8_t*>(m_factory->pool.slots);
        if (base == nullptr) {
            return;
        }
        const uint32_t capacity = static_cast<uint32_t>(m_factory->capacity());
        uint32_t count = 0;
        dirty_byte_slots first = {};
        for (uint32_t w = 0; w < WORDS; ++w) {
            count += gather_word(m_bits[w] & word_mask(w, capacity), first, m_order + count);
            first += 32;
        }
        this->m_changed_word = -1;
        uint32_t k = 0;
        int32_t word = -1;
        while (k < count && this->m_changed_word <= word) {
            // Objects a few places ahead are fetched now, so that their
            // cache misses overlap with this object's work.
            __builtin_prefetch(base + uint64_t{m_order[k + PREFETCH_AHEAD]} * sizeof(Class));
            const uint32_t slot = m_order[k++];
            word = static_cast<int32_t>(slot / 32);
            process_slot(base, slot);
        }
        if (k == count) {
            return;
        }
        for (; k < count && static_cast<int32_t>(m_order[k] / 32) == word; ++k) {
            process_slot(base, m_order[k]);
        }
        for (uint32_t w = static_cast<uint32_t>(word) + 1; w < WORDS; ++w) {
            for (uint32_t bits = m_bits[w] & word_mask(w, capacity); bits != 0;) {
                const uint32_t bit = 31u - static_cast<uint32_t>(std::countl_zero(bits));
                bits &= ~(1u << bit);
                process_slot(base, w * 32 + bit);
            }
        }
    }

private:
    // How many places ahead the walk fetches an object (the list's slack
    // covers the places past its end).
    static constexpr uint32_t PREFETCH_AHEAD = 8;

    // The bits of word w that name slots of the pool (all but the last
    // word's tail).
    static uint32_t word_mask(uint32_t w, uint32_t capacity)
    {
        const uint32_t first = w * 32;
        return capacity >= first + 32 ? ~0u : capacity > first ? (1u << (capacity - first)) - 1u : 0u;
    }

    // Writes the slots of a word's set bits, highest first, and returns
    // their number: per byte, from the highest, the byte's eight positions
    // from the table, moved on by the word's first slot (`first`, in each
    // lane), are written whatever its count, then the count moves on. Writes
    // past the count land in the list's slack or are written over by the
    // next byte's.
    static uint32_t gather_word(uint32_t bits, dirty_byte_slots first, uint16_t* out)
    {
        uint32_t count = 0;
        for (uint32_t byte = 4; byte-- > 0;) {
            const uint32_t value = (bits >> (8 * byte)) & 0xFFu;
            dirty_byte_slots slots;
            std::memcpy(&slots, g_dirty_byte_tables.positions[byte][value], sizeof(slots));
            slots += first;
            std::memcpy(out + count, &slots, sizeof(slots));
            count += g_dirty_byte_tables.counts[value];
        }
        return count;
    }

    void process_slot(uint8_t* base, uint32_t slot)
    {
        Class* const object = reinterpret_cast<Class*>(base + uint64_t{slot} * sizeof(Class));
        if (object->type_id != OBJECT_TYPE_NONE) {
            (object->*member)();
        }
    }

    uint32_t m_bits[WORDS] = {};
    uint16_t m_order[WORDS * 32 + 8] = {};  // the walk's list of slots, with slack for gather_word
    const concrete_instantiator<Class>* m_factory;
};

// The update_visuals processors by type id; null where a type has none.
extern dirty_update_base<base_object>* object_type_dirty_table[OBJECT_TYPE_COUNT];

// The frame's walk: the table in type-id order; per bit word a copy, its set
// bits from the highest, update_visuals on each live object. The walk clears
// no bit (an object leaves its set when it clears its last dirty bit) and
// never destroys: destruction waits for the world's destroy walk.
void object_dirty_process_all();
