// Dirty processors: per class, one bit per pool slot of objects whose
// render-side state waits for a processing member. The processors of
// base_object::update_visuals are entered in object_type_dirty_table by type
// id and walked once per frame (object_dirty_process_all); other processors
// serve their own classes' subsystems. Plain bit words, main thread only.
#pragma once

#include <bit>
#include <cstdint>

#include "game/objects/object_factory.h"
#include "game/objects/object_types.h"

class base_object;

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
    void process_marked() override
    {
        const uint32_t capacity = static_cast<uint32_t>(m_factory->capacity());
        if (m_factory->storage() == nullptr) {
            return;
        }
        for (uint32_t w = 0; w < PREFETCH_WORDS && w < WORDS; ++w) {
            prefetch_word(w, capacity);
        }
        for (uint32_t w = 0; w < WORDS; ++w) {
            // Objects a few words ahead are fetched now, so that their cache
            // misses overlap with this word's work; each word is still read
            // (copied) only when its turn comes.
            if (w + PREFETCH_WORDS < WORDS) {
                prefetch_word(w + PREFETCH_WORDS, capacity);
            }
            uint32_t bits = m_bits[w];
            while (bits != 0) {
                const uint32_t bit = 31u - static_cast<uint32_t>(std::countl_zero(bits));
                bits &= ~(1u << bit);
                const uint32_t index = w * 32 + bit;
                if (index >= capacity) {
                    continue;
                }
                Class* const object = m_factory->slot_object(static_cast<uint16_t>(index));
                if (object->type_id != OBJECT_TYPE_NONE) {
                    (object->*member)();
                }
            }
        }
    }

private:
    static constexpr uint32_t PREFETCH_WORDS = 2;

    void prefetch_word(uint32_t w, uint32_t capacity) const
    {
        for (uint32_t bits = m_bits[w]; bits != 0; bits &= bits - 1) {
            const uint32_t index = w * 32 + static_cast<uint32_t>(std::countr_zero(bits));
            if (index < capacity) {
                __builtin_prefetch(&m_factory->slot_object(static_cast<uint16_t>(index))->type_id);
            }
        }
    }

    uint32_t m_bits[WORDS] = {};
    const concrete_instantiator<Class>* m_factory;
};

// The update_visuals processors by type id; null where a type has none.
extern dirty_update_base<base_object>* object_type_dirty_table[OBJECT_TYPE_COUNT];

// The frame's walk: the table in type-id order; per bit word a copy, its set
// bits from the highest, update_visuals on each live object. The walk clears
// no bit (an object leaves its set when it clears its last dirty bit) and
// never destroys: destruction waits for the world's destroy walk.
void object_dirty_process_all();
