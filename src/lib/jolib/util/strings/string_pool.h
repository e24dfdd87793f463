// String pools: stack pools whose allocations are NUL-terminated strings
// stored back to back, so that names read from tables are kept once and
// compared and passed around as plain pointers. Stored strings never move
// (string_hash_table's text block is the one exception). Not locked: a pool
// belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "lib/jolib/util/memory/mempool.h"

/// An index the owner may attach to a string pool to make find_or_add a
/// hash lookup. The pool inserts each new copy, and takes copies out again
/// when it releases them, so the index never holds released text.
class string_pool_index {
public:
    virtual ~string_pool_index() = default;
    // The stored string equal to text (without regard to ASCII case), or null.
    virtual const char* find(const char* text) = 0;
    // Records a stored copy; false when the index is full (the copy is then
    // only found by pointer, never by find).
    virtual bool insert(const char* stored) = 0;
    virtual void remove(const char* stored) = 0;
    virtual void clear() = 0;
};

/// A string_pool_index over any case-insensitive string table of the hash
/// family that keeps the caller's pointers (str_hash_table_cached).
template <class table_type>
class string_pool_table_index : public string_pool_index {
public:
    const char* find(const char* text) override
    {
        const auto i = table.find(text);
        return i != table_type::none ? table.key_at(i) : nullptr;
    }
    bool insert(const char* stored) override { return table.add(stored); }
    void remove(const char* stored) override { table.remove(stored); }
    void clear() override { table.clear(); }

    table_type table;
};

/// The pool. Each entry is the text, its terminator and one or two more zero
/// bytes: at least two zero bytes end every entry and every entry starts at
/// an even offset (length + 2 bytes for an even length, + 3 for an odd one).
class string_pool : public v_mempool_base {
public:
    // No block yet: every add fails until string_pool_init.
    explicit string_pool(const char* pool_name = nullptr);
    string_pool(void* block, uint64_t block_size, const char* pool_name);

    bool is_ready() override { return true; }
    // Empties the pool, the count and the attached index.
    bool release_all(const char* file = nullptr, int line = 0) override;
    // Also saves the count.
    uint64_t set_mark() override;
    // Only 0 and ALLOCATOR_MARK are accepted. The strings above the offset
    // are released and leave the index; the count goes back with them.
    bool release_to(uint64_t offset, const char* file = nullptr, int line = 0) override;

    // Stores a copy without looking for an equal one; the copy, or null when
    // the pool is full or locked, or text is null.
    const char* add(const char* text);
    // The stored string equal to text without regard to ASCII case, adding a
    // copy when there is none; null when it cannot be added.
    const char* find_or_add(const char* text);

    string_pool_index* index = nullptr;  // optional, attached by the owner
    uint32_t count = 0;                  // strings stored
    uint32_t mark_count = 0;             // count saved by set_mark
};

// Sets the pool up over a block the caller keeps owning: name (or
// "string_pool" when null), flags ALLOCATOR_FLAG_OWNER_BLOCK, open, alignment
// 1, empty, no index.
void string_pool_init(string_pool* pool, void* block, uint64_t block_size, const char* pool_name);

// The first stored string, or null when the pool is empty.
const char* string_pool_first(const string_pool* pool);
// The string stored after `text`; null after the last one and for a pointer
// that is not a stored entry's start inside the used part of the block.
const char* string_pool_next(const string_pool* pool, const char* text);

// For a pool that holds wide strings only (each followed by its 16-bit
// terminator, no further gap): the stored string equal to text without
// regard to ASCII case, else a new copy; null when it does not fit, the pool
// is locked or text is null.
const char16_t* string_pool_find_or_add_wide(string_pool* pool, const char16_t* text);

// Offset just past the entry of a text of `length` bytes stored at `offset`.
inline uint64_t string_pool_entry_end(uint64_t offset, uint64_t length)
{
    const uint64_t t = offset + length + 1;
    return (t & 1) != 0 ? t + 1 : t + 2;
}
