#include "lib/jolib/util/strings/string_hash_table.h"

#include <algorithm>
#include <cstring>

#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/pool_poison.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

uint64_t default_text_capacity()
{
    return jolib_get_settings().string_table_text_capacity;
}

// (hash & 0xFFFF) mod the bucket count: the low 64 bits of reciprocal x n
// are the fraction n / count, and that times the count, shifted down, is the
// remainder. Exact for every 32-bit n and count (a count of 1 has the
// reciprocal 0, and every remainder is 0).
uint32_t bucket_of_hash(const string_hash_table* table, uint32_t hash)
{
    const uint64_t fraction = table->bucket_reciprocal * (hash & 0xFFFFu);
    const auto count = static_cast<uint32_t>(table->bucket_count);
    return static_cast<uint32_t>((static_cast<unsigned __int128>(fraction) * count) >> 64);
}

uint32_t string_table_bucket_of(const string_hash_table* table, const char* text)
{
    return bucket_of_hash(table, string_hash_rol6_nocase(text));
}

// The first used entry of the bucket equal to text (of that hash), or null.
inline string_hash_entry* find_entry(string_hash_entry* bucket, const char* text, uint32_t hash)
{
    if (bucket == nullptr) {
        return nullptr;
    }
    const uint32_t capacity = bucket[0].capacity;
    for (uint32_t i = 0; i < capacity && bucket[i].value != STRING_HASH_EMPTY; ++i) {
        if (bucket[i].hash == hash && string_equal_nocase(bucket[i].text, text)) {
            return &bucket[i];
        }
    }
    return nullptr;
}

void clear_entries(string_hash_entry* bucket, uint32_t from)
{
    const uint16_t capacity = bucket[0].capacity;
    for (uint32_t i = from; i < capacity; ++i) {
        bucket[i].text = nullptr;
        bucket[i].value = STRING_HASH_EMPTY;
    }
}

string_hash_entry* new_bucket(v_allocator* allocator, uint32_t capacity)
{
    void* block = allocator->alloc(uint64_t{capacity} * sizeof(string_hash_entry), 8);
    if (block == nullptr || block == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    auto* bucket = static_cast<string_hash_entry*>(block);
    for (uint32_t i = 0; i < capacity; ++i) {
        bucket[i] = {nullptr, STRING_HASH_EMPTY, 0, 0};
    }
    bucket[0].capacity = static_cast<uint16_t>(capacity);
    return bucket;
}

uint32_t used_entries(const string_hash_entry* bucket)
{
    uint32_t n = 0;
    while (n < bucket[0].capacity && bucket[n].value != STRING_HASH_EMPTY) {
        ++n;
    }
    return n;
}

// Makes room for one more entry in bucket b: a new bucket of 16 entries, or
// a bucket that holds capacity - 1 strings grows by 15 (one empty entry
// always ends the used ones). The old array stays with the allocator.
string_hash_entry* bucket_with_room(string_hash_table* table, uint32_t b)
{
    string_hash_entry* bucket = table->buckets[b];
    if (bucket == nullptr) {
        bucket = new_bucket(table->allocator, STRING_HASH_BUCKET_ENTRIES);
        table->buckets[b] = bucket;
        return bucket;
    }
    const uint32_t capacity = bucket[0].capacity;
    const uint32_t used = used_entries(bucket);
    if (used + 1 < capacity) {
        return bucket;
    }
    const uint32_t grown = capacity + STRING_HASH_BUCKET_ENTRIES - 1;
    if (grown > 0xFFFF) {
        return nullptr;
    }
    string_hash_entry* bigger = new_bucket(table->allocator, grown);
    if (bigger == nullptr) {
        return nullptr;
    }
    std::memcpy(bigger, bucket, used * sizeof(string_hash_entry));
    bigger[0].capacity = static_cast<uint16_t>(grown);
    table->buckets[b] = bigger;
    return bigger;
}

// Copies the text into a block larger by the growth step (capped by the core
// library's default) and moves the bucket entries along. The old block stays
// with the allocator.
bool grow_text(string_hash_table* table)
{
    const uint64_t new_size = table->size + std::min(table->growth, default_text_capacity());
    if (new_size == table->size) {
        return false;
    }
    auto* block = static_cast<uint8_t*>(table->allocator->alloc(new_size, 4));
    if (block == nullptr || block == ALLOCATOR_EMPTY_ALLOC) {
        return false;
    }
    uint8_t* const old_base = table->base;
    if (table->top != 0) {
        std::memcpy(block, old_base, table->top);
    }
    for (int32_t b = 0; b < table->bucket_count; ++b) {
        string_hash_entry* bucket = table->buckets[b];
        if (bucket == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < bucket[0].capacity && bucket[i].value != STRING_HASH_EMPTY; ++i) {
            bucket[i].text =
                reinterpret_cast<const char*>(block + (reinterpret_cast<const uint8_t*>(bucket[i].text) - old_base));
        }
    }
    // The old block is plain memory of the allocator again; the new one is
    // poisoned above the top like any pool block.
    pool_unpoison(old_base, table->size);
    pool_poison(block + table->top, new_size - table->top);
    if (table->last != nullptr) {
        table->last = block + (table->last - old_base);
    }
    table->base = block;
    table->size = new_size;
    return true;
}

}  // namespace

string_hash_table::string_hash_table(const char* pool_name)
    : string_pool(pool_name != nullptr ? pool_name : "string_hash_table")
{
}

uint64_t string_hash_table_memory_needed(int32_t bucket_count, uint64_t text_bytes)
{
    const uint64_t b = bucket_count > 0 ? static_cast<uint64_t>(bucket_count) : 0;
    return text_bytes + b * (sizeof(string_hash_entry*) + STRING_HASH_BUCKET_ENTRIES * sizeof(string_hash_entry));
}

bool string_hash_table_init(string_hash_table* table, int32_t bucket_count, v_allocator* allocator,
                            int64_t text_capacity)
{
    table->allocator = allocator;
    table->growth = text_capacity < 0 ? default_text_capacity() : static_cast<uint64_t>(text_capacity);
    table->bucket_count = 0;
    table->bucket_reciprocal = 0;
    table->buckets = nullptr;
    void* text = allocator != nullptr ? allocator->alloc(table->growth, 4) : nullptr;
    if (text == ALLOCATOR_EMPTY_ALLOC) {
        text = nullptr;
    }
    string_pool_init(table, text, text != nullptr ? table->growth : 0, "string_hash_table");
    if (text == nullptr || bucket_count <= 0) {
        return false;
    }
    void* array = allocator->alloc(uint64_t(bucket_count) * sizeof(string_hash_entry*), alignof(string_hash_entry*));
    if (array == nullptr || array == ALLOCATOR_EMPTY_ALLOC) {
        return false;
    }
    table->buckets = static_cast<string_hash_entry**>(array);
    for (int32_t b = 0; b < bucket_count; ++b) {
        table->buckets[b] = nullptr;
    }
    table->bucket_count = bucket_count;
    table->bucket_reciprocal = UINT64_MAX / static_cast<uint32_t>(bucket_count) + 1;
    return true;
}

const char* string_hash_table_add(string_hash_table* table, const char* text, uint16_t value)
{
    // Without buckets there is nowhere to file the string; the empty marker
    // as a value would end its bucket early.
    if (text == nullptr || table->bucket_count <= 0 || value == STRING_HASH_EMPTY) {
        return nullptr;
    }
    const uint64_t length = std::strlen(text);
    if (string_pool_entry_end(table->top, length) > table->size) {
        if (!grow_text(table) || string_pool_entry_end(table->top, length) > table->size) {
            return nullptr;
        }
    }
    // The bucket is made ready before the text is stored, so that a failure
    // leaves no string outside every bucket.
    const uint32_t hash = string_hash_rol6_nocase(text);
    string_hash_entry* bucket = bucket_with_room(table, bucket_of_hash(table, hash));
    if (bucket == nullptr) {
        return nullptr;
    }
    const char* copy = table->add(text);
    if (copy == nullptr) {
        return nullptr;
    }
    const uint32_t i = used_entries(bucket);
    bucket[i].text = copy;
    bucket[i].value = value;
    bucket[i].hash = hash;
    return copy;
}

const char* string_hash_table_set_value(string_hash_table* table, const char* text, uint16_t value)
{
    if (table->bucket_count <= 0 || text == nullptr || value == STRING_HASH_EMPTY) {
        return string_hash_table_add(table, text, value);
    }
    const uint32_t hash = string_hash_rol6_nocase(text);
    string_hash_entry* entry = find_entry(table->buckets[bucket_of_hash(table, hash)], text, hash);
    if (entry != nullptr) {
        entry->value = value;
        return entry->text;
    }
    return string_hash_table_add(table, text, value);
}

int32_t string_hash_table_find_value(const string_hash_table* table, const char* text)
{
    if (table->bucket_count <= 0 || text == nullptr) {
        return -1;
    }
    const uint32_t hash = string_hash_rol6_nocase(text);
    const string_hash_entry* entry = find_entry(table->buckets[bucket_of_hash(table, hash)], text, hash);
    return entry != nullptr ? entry->value : -1;
}

bool string_hash_table::release_to(uint64_t offset, const char* file, int line)
{
    if (offset != 0 && offset != ALLOCATOR_MARK) {
        return false;
    }
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(offset)) {
        return false;
    }
    if (offset == 0) {
        for (int32_t b = 0; b < bucket_count; ++b) {
            if (buckets[b] != nullptr) {
                clear_entries(buckets[b], 0);
            }
        }
    } else if (bucket_count > 0) {
        // The strings above the mark, found in their buckets by address: an
        // equal string stored before the mark must stay.
        const char* s = count > mark_count && mark < top ? reinterpret_cast<const char*>(base + mark) : nullptr;
        for (uint32_t n = mark_count; n < count && s != nullptr; ++n) {
            string_hash_entry* bucket = buckets[string_table_bucket_of(this, s)];
            if (bucket != nullptr) {
                for (uint32_t i = 0; i < bucket[0].capacity && bucket[i].value != STRING_HASH_EMPTY; ++i) {
                    if (bucket[i].text == s) {
                        clear_entries(bucket, i);
                        break;
                    }
                }
            }
            s = string_pool_next(this, s);
        }
    }
    return string_pool::release_to(offset, file, line);
}
