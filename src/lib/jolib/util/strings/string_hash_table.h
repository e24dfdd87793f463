// A string pool with a case-insensitive bucket index that maps each stored
// string to a 16-bit value (0 to 65,534). The text block and the buckets come
// from an allocator; the text block grows by copying when it fills, and the
// bucket entries are moved along with it. Not locked.
#pragma once

#include <cstdint>

#include "lib/jolib/util/strings/string_pool.h"

/// One bucket entry. The first entry of a bucket also carries the bucket's
/// number of entries; the used entries come first and the first entry whose
/// value is STRING_HASH_EMPTY ends them.
struct string_hash_entry {
    const char* text;
    uint16_t value;
    uint16_t capacity;  // first entry only
    // string_hash_rol6_nocase of the text, set with it: a lookup compares it
    // before reading the text, so other strings of the bucket cost no
    // pointer chase.
    uint32_t hash;
};
static_assert(sizeof(string_hash_entry) == 16);

constexpr uint16_t STRING_HASH_EMPTY = 0xFFFF;
constexpr uint16_t STRING_HASH_BUCKET_ENTRIES = 16;  // a new bucket, and each growth step (+15)

class string_hash_table : public string_pool {
public:
    // No block and no buckets until string_hash_table_init.
    explicit string_hash_table(const char* pool_name = nullptr);

    // As the pool's, and the strings released leave their buckets: to the
    // mark, each released string's entry and every later entry of its bucket
    // (all added after it) are cleared; to 0, every entry is.
    bool release_to(uint64_t offset, const char* file = nullptr, int line = 0) override;

    int32_t bucket_count = 0;
    string_hash_entry** buckets = nullptr;
    v_allocator* allocator = nullptr;
    uint64_t growth = 0;  // text capacity given at set-up, and the growth step
    // 2^64 / bucket_count rounded up, set with it: every lookup's bucket is
    // found with two multiplications instead of a division.
    uint64_t bucket_reciprocal = 0;
};

// Text bytes plus, per bucket, its pointer and one 16-entry bucket.
uint64_t string_hash_table_memory_needed(int32_t bucket_count, uint64_t text_bytes);

// Takes the text block (text_capacity bytes, or the core library's default
// for a negative capacity) and the bucket array from the allocator. False
// when either cannot be had or the bucket count is not positive; the table
// then stores nothing.
bool string_hash_table_init(string_hash_table* table, int32_t bucket_count, v_allocator* allocator,
                            int64_t text_capacity);

// Stores a copy of text (without looking for an equal one) and appends it
// with the value to its bucket. The copy, or null when the text block cannot
// grow enough, a bucket cannot be had, the table is not set up or the value
// is STRING_HASH_EMPTY; nothing is stored then. A growth of the text block
// moves every stored string: pointers obtained earlier are stale.
const char* string_hash_table_add(string_hash_table* table, const char* text, uint16_t value);

// Sets the value of the stored string equal to text (ASCII case ignored),
// adding the string when absent; returns the stored string.
const char* string_hash_table_set_value(string_hash_table* table, const char* text, uint16_t value);

// The value of the first equal string in its bucket, or -1.
int32_t string_hash_table_find_value(const string_hash_table* table, const char* text);
