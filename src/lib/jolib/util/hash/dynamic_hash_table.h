// Chained hash tables whose arrays are sized at run time: the basic form over
// arrays its owner attaches, and the locked form over an embedded locked
// index pool, which any thread may use.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>

#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/hash/hash_chain.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"

/// The static tables' chaining over attached arrays (capacity entries and as
/// many buckets). Not locked.
template <class Key, class Data, int (*hash)(Key, int), class Index>
class dynamic_hash_table_basic {
    static_assert(std::is_unsigned_v<Index>, "entries are linked by unsigned indices");

public:
    static constexpr Index none = hash_chain_none<Index>;

    dynamic_hash_table_basic() = default;
    dynamic_hash_table_basic(const dynamic_hash_table_basic&) = delete;
    dynamic_hash_table_basic& operator=(const dynamic_hash_table_basic&) = delete;
    virtual ~dynamic_hash_table_basic() = default;

    // Adds a key that is not present and stores the value; false when not
    // initialised, when the hash gives no bucket of this table, when the key
    // is present or when every entry is used.
    virtual bool add(Key key, const Data& value)
    {
        if (!initialised) {
            return false;
        }
        const uint32_t b = bucket_of(key);
        if (b >= capacity || find(key) != none || free_head == none) {
            return false;
        }
        const Index i = free_head;
        free_head = links[i];
        keys[i] = key;
        data[i] = value;
        links[i] = heads[b];
        heads[b] = i;
        return true;
    }
    virtual bool keys_equal(Key a, Key b) const { return a == b; }

    // Attaches the arrays (capacity keys, links, heads and data values; the
    // caller keeps them) and empties the table. A capacity that reaches the
    // none marker leaves the table uninitialised.
    void init(uint32_t entry_count, Key* key_array, Index* link_array, Index* head_array, Data* data_array)
    {
        initialised = entry_count < none;
        capacity = initialised ? static_cast<Index>(entry_count) : 0;
        keys = key_array;
        links = link_array;
        heads = head_array;
        data = data_array;
        free_head = none;
        reset();
    }

    // Every entry free in index order, every bucket empty.
    void reset()
    {
        if (capacity != 0) {
            hash_chain_reset(heads, links, free_head, capacity);
        }
    }

    Index find(Key key) const
    {
        if (!initialised) {
            return none;
        }
        const uint32_t b = bucket_of(key);
        if (b >= capacity) {
            return none;
        }
        return hash_chain_find(heads, links, b, [&](Index i) { return keys_equal(keys[i], key); });
    }

    Data* find_data(Key key)
    {
        const Index i = find(key);
        return i != none ? &data[i] : nullptr;
    }

    // Unlinks the key's entry and pushes it on the free list.
    bool remove(Key key)
    {
        if (!initialised) {
            return false;
        }
        const uint32_t b = bucket_of(key);
        if (b >= capacity) {
            return false;
        }
        return hash_chain_remove(heads, links, free_head, b, [&](Index i) { return keys_equal(keys[i], key); });
    }

    // Iteration: buckets in ascending order, each chain from its head.
    Index first() const { return initialised ? hash_chain_first_from(heads, 0, capacity) : none; }
    Index next(Index i) const
    {
        return links[i] != none ? links[i] : hash_chain_first_from(heads, bucket_of(keys[i]) + 1, capacity);
    }

    Index capacity = 0;
    Key* keys = nullptr;
    Index* links = nullptr;
    Index* heads = nullptr;
    Data* data = nullptr;
    Index free_head = none;
    bool initialised = false;

private:
    // A supplied hash may answer out of range (negative included): such a
    // key has no bucket here.
    uint32_t bucket_of(Key key) const { return static_cast<uint32_t>(hash(key, static_cast<int>(capacity))); }
};

/// A table any thread may use: entries are records of an embedded locked
/// index pool (at most 65,535), chained by pointers from an array of bucket
/// heads. The pool's critical section guards the chains and the pool, and is
/// held across a whole find-or-add so that two threads adding the same key
/// get one entry. Data and keys are dropped without being destroyed.
template <class Key, class Data, int (*hash)(Key, int)>
class dynamic_hash_table {
    static_assert(std::is_trivially_destructible_v<Key> && std::is_trivially_destructible_v<Data>,
                  "entries are dropped without being destroyed");

public:
    struct entry {
        Data data;
        entry* next;
        entry* previous;
        Key key;
        uint32_t bucket;
    };

    dynamic_hash_table() = default;
    dynamic_hash_table(const dynamic_hash_table&) = delete;
    dynamic_hash_table& operator=(const dynamic_hash_table&) = delete;
    virtual ~dynamic_hash_table()
    {
        pool.release_all();
        give_back();
    }

    virtual bool keys_equal(Key a, Key b) const { return a == b; }

    // Takes the entries, the pool's nodes and the bucket heads from the
    // allocator. False, with the table left empty and unusable, when the
    // counts are out of range or the allocator cannot supply the arrays.
    // Call once, before other threads use the table.
    bool init(v_allocator* source, uint32_t entry_count, uint32_t buckets)
    {
        if (source == nullptr || entry_count == 0 || entry_count > INDEX_POOL_MAX_SLOTS || buckets == 0 ||
            buckets > static_cast<uint32_t>(std::numeric_limits<int>::max()) || entries != nullptr) {
            return false;
        }
        allocator = source;
        entries = static_cast<entry*>(source->alloc(uint64_t{entry_count} * sizeof(entry), alignof(entry)));
        nodes = static_cast<index_pool_node*>(source->alloc(uint64_t{entry_count} * sizeof(index_pool_node), 4));
        bucket_heads = static_cast<entry**>(source->alloc(uint64_t{buckets} * sizeof(entry*), alignof(entry*)));
        if (entries == nullptr || nodes == nullptr || bucket_heads == nullptr) {
            give_back();
            return false;
        }
        for (uint32_t b = 0; b < buckets; ++b) {
            bucket_heads[b] = nullptr;
        }
        bucket_count = buckets;
        pool.init(entries, nodes, entry_count);
        return true;
    }

    // The entry of an equal key. When there is none and `add` is set, a new
    // entry with the key (and default data) goes to the front of the chain;
    // null when it is absent and not added, or the pool is full. The caller
    // fills the data of a new entry; an entry stays valid until it is removed.
    entry* find_or_add(Key key, bool add)
    {
        if (bucket_count == 0) {
            return nullptr;
        }
        const uint32_t b = static_cast<uint32_t>(hash(key, static_cast<int>(bucket_count)));
        if (b >= bucket_count) {
            return nullptr;
        }
        if (add) {
            pool.lock_write();
        } else {
            pool.lock_read();
        }
        entry* found = find_in_chain(b, key);
        if (found == nullptr && add) {
            const uint16_t slot = pool.take();  // re-enters the held section
            if (slot != INDEX_POOL_NONE) {
                found = ::new (static_cast<void*>(entries + slot)) entry{Data{}, bucket_heads[b], nullptr, key, b};
                if (found->next != nullptr) {
                    found->next->previous = found;
                }
                bucket_heads[b] = found;
            }
        }
        if (add) {
            pool.unlock_write();
        } else {
            pool.unlock_read();
        }
        return found;
    }

    entry* find(Key key) { return find_or_add(key, false); }

    // Unlinks the key's entry and gives its slot back; false when absent.
    bool remove(Key key)
    {
        if (bucket_count == 0) {
            return false;
        }
        const uint32_t b = static_cast<uint32_t>(hash(key, static_cast<int>(bucket_count)));
        if (b >= bucket_count) {
            return false;
        }
        pool.lock_write();
        entry* e = find_in_chain(b, key);
        if (e != nullptr) {
            if (e->previous != nullptr) {
                e->previous->next = e->next;
            } else {
                bucket_heads[b] = e->next;
            }
            if (e->next != nullptr) {
                e->next->previous = e->previous;
            }
            pool.release(static_cast<uint16_t>(e - entries));
        }
        pool.unlock_write();
        return e != nullptr;
    }

    // Number of entries in use (a snapshot when other threads add).
    uint32_t count()
    {
        pool.lock_read();
        const uint32_t n = pool.used_list.count;
        pool.unlock_read();
        return n;
    }

    locked_index_pool pool;
    entry** bucket_heads = nullptr;
    uint32_t bucket_count = 0;

private:
    entry* find_in_chain(uint32_t b, Key key) const
    {
        for (entry* e = bucket_heads[b]; e != nullptr; e = e->next) {
            if (keys_equal(e->key, key)) {
                return e;
            }
        }
        return nullptr;
    }

    // Stack pools reclaim the arrays when they are released whole; freeing
    // allocators get them back here.
    void give_back()
    {
        const bool any = entries != nullptr || nodes != nullptr || bucket_heads != nullptr;
        if (any && allocator != nullptr && !allocator->is_stack_pool() && allocator->supports_free()) {
            for (void* block :
                 {static_cast<void*>(entries), static_cast<void*>(nodes), static_cast<void*>(bucket_heads)}) {
                if (block != nullptr) {
                    allocator->free(block);
                }
            }
        }
        entries = nullptr;
        nodes = nullptr;
        bucket_heads = nullptr;
        bucket_count = 0;
        allocator = nullptr;
    }

    v_allocator* allocator = nullptr;
    entry* entries = nullptr;
    index_pool_node* nodes = nullptr;
};

template <class Data>
class dynamic_uint_hash_table : public dynamic_hash_table<uint32_t, Data, uint_hash> {
};

template <class Data>
class dynamic_uint64_hash_table : public dynamic_hash_table<uint64_t, Data, uint64_hash> {
};

/// Case-insensitive string keys; the caller keeps each key alive as long as
/// its entry.
template <class Data>
class str_dynamic_hash_table_cached : public dynamic_hash_table<const char*, Data, string_hash> {
public:
    bool keys_equal(const char* a, const char* b) const override { return string_equal_nocase(a, b); }
};
