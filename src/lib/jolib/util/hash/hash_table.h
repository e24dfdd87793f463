// The fixed-capacity chained hash tables behind the engine's name, id and
// handle tables. Capacity is a template constant, there are exactly as many
// buckets as entries, nothing allocates on insertion, and entries are linked
// by small indices (8, 16 or 32 bits) instead of pointers. Bucket order is
// iteration order, so the hash functions are bit-exact.
//
// No lock: owners lock around a table that several threads share.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>

#include "lib/jolib/util/hash/hash_chain.h"
#include "lib/jolib/util/hash/hash_functions.h"

// Copies at most size - 1 bytes of key and terminates the copy.
inline void hash_copy_key(char* stored, const char* key, uint32_t size)
{
    uint32_t n = 0;
    for (; n + 1 < size && key[n] != '\0'; ++n) {
        stored[n] = key[n];
    }
    stored[n] = '\0';
}

/// Key equality of the tables: `==`, or the case-insensitive compare of the
/// string tables. A template parameter rather than the virtual keys_equal, so
/// that lookups make no indirect call per compared entry.
template <class Key>
struct hash_key_equal {
    static bool equal(Key a, Key b) { return a == b; }
};
struct hash_key_equal_nocase {
    static bool equal(const char* a, const char* b) { return string_equal_nocase(a, b); }
};

/// A set of keys. Layout after the table of virtual operations: the free
/// head, the N bucket heads, the N next links (chain or free list), the N
/// keys. A used entry is one reachable from a bucket head; the table keeps no
/// count.
template <class Key, int (*hash)(Key, int), uint32_t N, class Index, class key_equal = hash_key_equal<Key>>
class hash_table {
    static_assert(std::is_same_v<Index, uint8_t> || std::is_same_v<Index, uint16_t> || std::is_same_v<Index, uint32_t>,
                  "entries are linked by 8-, 16- or 32-bit indices");
    static_assert(N > 0 && N < std::numeric_limits<Index>::max(), "the all-ones index marks 'none'");

public:
    using key_type = Key;
    using index_type = Index;
    static constexpr Index none = hash_chain_none<Index>;
    static constexpr uint32_t capacity = N;

    hash_table() { clear(); }
    hash_table(const hash_table&) = delete;
    hash_table& operator=(const hash_table&) = delete;
    virtual ~hash_table() = default;

    // Adds a key that is not present yet; false when it is present or the
    // table is full (the table is then unchanged).
    virtual bool add(Key key) { return add_index(key) != none; }
    // The table's equality, fixed by key_equal (find and remove call that
    // directly, so no table may answer differently here).
    virtual bool keys_equal(Key a, Key b) const final { return key_equal::equal(a, b); }

    // The add itself: the new entry goes to the front of its bucket's chain;
    // it is the free head, so the entry freed last is reused first. None when
    // the key is present or the table is full.
    Index add_index(Key key)
    {
        if (find(key) != none || free_head == none) {
            return none;
        }
        const int b = hash(key, static_cast<int>(N));
        const Index i = free_head;
        free_head = links[i];
        keys[i] = key;
        links[i] = heads[b];
        heads[b] = i;
        return i;
    }

    // The entry holding an equal key, or none.
    Index find(Key key) const
    {
        return hash_chain_find(heads, links, static_cast<uint32_t>(hash(key, static_cast<int>(N))),
                               [&](Index i) { return key_equal::equal(keys[i], key); });
    }

    // Unlinks the entry of the key and pushes it on the free list. Its key
    // and data stay as they were. False when the key is not present.
    bool remove(Key key)
    {
        return hash_chain_remove(heads, links, free_head, static_cast<uint32_t>(hash(key, static_cast<int>(N))),
                                 [&](Index i) { return key_equal::equal(keys[i], key); });
    }

    // Iteration: buckets in ascending order, each chain from its head.
    Index first() const { return hash_chain_first_from(heads, 0, N); }
    Index next(Index i) const
    {
        if (links[i] != none) {
            return links[i];
        }
        return hash_chain_first_from(heads, static_cast<uint32_t>(hash(keys[i], static_cast<int>(N))) + 1, N);
    }

    // Every entry free, in index order; keys and data untouched.
    void clear() { hash_chain_reset(heads, links, free_head, N); }

    Key key_at(Index i) const { return keys[i]; }

    Index free_head;
    Index heads[N];
    Index links[N];
    Key keys[N];
};

/// Keyed records: a data value per entry, after the keys.
template <class Key, class Data, int (*hash)(Key, int), uint32_t N, class Index, class key_equal = hash_key_equal<Key>>
class data_hash_table : public hash_table<Key, hash, N, Index, key_equal> {
    using base = hash_table<Key, hash, N, Index, key_equal>;

public:
    using data_type = Data;
    using base::none;

    // Adds the key and stores the value in its entry; false as add.
    virtual bool add_with_data(Key key, const Data& value)
    {
        const Index i = this->add_index(key);
        if (i == none) {
            return false;
        }
        data[i] = value;
        return true;
    }

    // The entry's data, or null when the key is not present.
    Data* find_data(Key key)
    {
        const Index i = this->find(key);
        return i != none ? &data[i] : nullptr;
    }
    const Data* find_data(Key key) const
    {
        const Index i = this->find(key);
        return i != none ? &data[i] : nullptr;
    }
    Data& data_at(Index i) { return data[i]; }

    Data data[N];
};

/// String-keyed records with case-insensitive keys. add_with_data copies the
/// key text into the entry's own buffer of KeyLen bytes, so the caller's
/// string may go away; the plain add keeps the caller's pointer.
///
/// A key of KeyLen characters or more is stored cut to KeyLen - 1 characters
/// and filed under the hash of the stored text: lookups find it by that text,
/// and two long keys that cut to the same text are one key.
template <class Data, uint32_t N, uint32_t KeyLen, class Index, int (*hash)(const char*, int) = string_hash>
class str_data_hash_table : public data_hash_table<const char*, Data, hash, N, Index, hash_key_equal_nocase> {
    static_assert(KeyLen >= 1, "a key buffer holds at least the terminator");
    using base = data_hash_table<const char*, Data, hash, N, Index, hash_key_equal_nocase>;

public:
    using base::none;

    /// One row of a constant table handed to the constructor; a null name
    /// ends the list.
    struct pair_type {
        const char* name;
        Data value;
    };

    str_data_hash_table() = default;
    // Adds the pairs in order, stopping silently at the first that cannot be
    // added.
    explicit str_data_hash_table(const pair_type* pairs)
    {
        for (const pair_type* p = pairs; p != nullptr && p->name != nullptr; ++p) {
            if (!copy_add(p->name, p->value)) {
                break;
            }
        }
    }

    bool add_with_data(const char* key, const Data& value) override { return copy_add(key, value); }

    char key_buffers[N][KeyLen];

private:
    bool copy_add(const char* key, const Data& value)
    {
        if (key == nullptr || this->free_head == none) {
            return false;
        }
        // The free head is the entry the add will take, and its buffer is
        // not referenced by any used entry: cut the key into it first, so
        // that the lookup for duplicates and the bucket use the stored text.
        char* const stored = key_buffers[this->free_head];
        hash_copy_key(stored, key, KeyLen);
        const Index i = this->add_index(stored);
        if (i == none) {
            return false;
        }
        this->data[i] = value;
        return true;
    }
};

/// String-keyed records keeping the caller's pointers (the caller keeps each
/// string alive as long as its entry).
template <class Data, uint32_t N, class Index, int (*hash)(const char*, int) = string_hash>
class str_data_hash_table_cached : public data_hash_table<const char*, Data, hash, N, Index, hash_key_equal_nocase> {
};

/// A set of strings whose add copies each key into the entry's buffer, cut
/// and filed as in str_data_hash_table.
template <uint32_t N, uint32_t KeyLen, class Index>
class str_hash_table : public hash_table<const char*, string_hash, N, Index, hash_key_equal_nocase> {
    static_assert(KeyLen >= 1, "a key buffer holds at least the terminator");
    using base = hash_table<const char*, string_hash, N, Index, hash_key_equal_nocase>;

public:
    using base::none;

    bool add(const char* key) override
    {
        if (key == nullptr || this->free_head == none) {
            return false;
        }
        char* const stored = key_buffers[this->free_head];
        hash_copy_key(stored, key, KeyLen);
        return this->add_index(stored) != none;
    }

    char key_buffers[N][KeyLen];
};

/// A str_hash_table that also keeps each entry's full hash (string_hash's
/// value before the modulo): its lookups compare that before the key, so the
/// other entries of a chain cost no read of their key buffers. Adds go
/// through add (the base's add_index would leave the hash unset); remove,
/// iteration and clear are the base's.
template <uint32_t N, uint32_t KeyLen, class Index>
class str_hash_table_hashed : public str_hash_table<N, KeyLen, Index> {
public:
    using str_hash_table<N, KeyLen, Index>::none;

    bool add(const char* key) override
    {
        if (key == nullptr || this->free_head == none) {
            return false;
        }
        const Index i = this->free_head;
        char* const stored = this->key_buffers[i];
        hash_copy_key(stored, key, KeyLen);
        const uint32_t h = string_hash_value(stored);
        if (find_hashed(stored, h) != none) {
            return false;
        }
        const uint32_t bucket = h % N;
        this->free_head = this->links[i];
        this->keys[i] = stored;
        this->links[i] = this->heads[bucket];
        this->heads[bucket] = i;
        hashes[i] = h;
        return true;
    }

    Index find(const char* key) const { return find_hashed(key, string_hash_value(key)); }

    uint32_t hashes[N];

private:
    Index find_hashed(const char* key, uint32_t h) const
    {
        return hash_chain_find(this->heads, this->links, h % N,
                               [&](Index i) { return hashes[i] == h && string_equal_nocase(this->keys[i], key); });
    }
};

/// A set of strings keeping the caller's pointers.
template <uint32_t N, class Index>
class str_hash_table_cached : public hash_table<const char*, string_hash, N, Index, hash_key_equal_nocase> {
};

template <class Data, uint32_t N>
using uint_hash_table = data_hash_table<uint32_t, Data, uint_hash, N, uint32_t>;
template <class Data, uint32_t N>
using uint64_hash_table = data_hash_table<uint64_t, Data, uint64_hash, N, uint32_t>;
