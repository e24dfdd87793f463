#include "lib/jolib/util/strings/string_pool.h"

#include <cstring>

#include "lib/jolib/util/hash/hash_functions.h"

namespace {

// Wide entries may sit at any address of a byte block: read them bytewise.
char16_t wide_at(const uint8_t* p)
{
    char16_t c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

char16_t fold_wide(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

}  // namespace

string_pool::string_pool(const char* pool_name) : v_mempool_base(pool_name != nullptr ? pool_name : "string_pool") {}

string_pool::string_pool(void* block, uint64_t block_size, const char* pool_name) : v_mempool_base(pool_name)
{
    string_pool_init(this, block, block_size, pool_name);
}

void string_pool_init(string_pool* pool, void* block, uint64_t block_size, const char* pool_name)
{
    pool->v_mempool_base::init(block, block_size, pool_name != nullptr ? pool_name : "string_pool", 1,
                               ALLOCATOR_FLAG_OWNER_BLOCK);
    pool->index = nullptr;
    pool->count = 0;
    pool->mark_count = 0;
}

bool string_pool::release_all(const char* file, int line)
{
    return release_to(0, file, line);
}

uint64_t string_pool::set_mark()
{
    mark_count = count;
    return v_mempool_base::set_mark();
}

bool string_pool::release_to(uint64_t offset, const char* file, int line)
{
    if (offset != 0 && offset != ALLOCATOR_MARK) {
        return false;
    }
    if (state == ALLOCATOR_STATE_LOCKED || !accepts(offset)) {
        return false;
    }
    if (index != nullptr) {
        if (offset == 0) {
            index->clear();
        } else {
            const char* s = count > mark_count ? reinterpret_cast<const char*>(base + mark) : nullptr;
            for (uint32_t n = mark_count; n < count && s != nullptr; ++n) {
                index->remove(s);
                s = string_pool_next(this, s);
            }
        }
    }
    if (!v_mempool_base::release_to(offset, file, line)) {
        return false;
    }
    count = offset == 0 ? 0 : mark_count;
    if (offset == 0) {
        mark_count = 0;
    }
    return true;
}

const char* string_pool::add(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const uint64_t length = std::strlen(text);
    const uint64_t bytes = string_pool_entry_end(top, length) - top;
    // alloc refuses a locked or full pool and what `accepts` refuses.
    auto* copy = static_cast<char*>(alloc(bytes, 1));
    if (copy == nullptr || copy == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    std::memcpy(copy, text, length);
    std::memset(copy + length, 0, bytes - length);
    ++count;
    if (index != nullptr) {
        index->insert(copy);
    }
    return copy;
}

const char* string_pool::find_or_add(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    if (index != nullptr) {
        if (const char* found = index->find(text)) {
            return found;
        }
        return add(text);
    }
    uint64_t offset = 0;
    for (uint32_t n = 0; n < count && offset < top; ++n) {
        const char* stored = reinterpret_cast<const char*>(base + offset);
        if (string_equal_nocase(stored, text)) {
            return stored;
        }
        offset = string_pool_entry_end(offset, std::strlen(stored));
    }
    return add(text);
}

const char* string_pool_first(const string_pool* pool)
{
    return pool->count != 0 && pool->top != 0 ? reinterpret_cast<const char*>(pool->base) : nullptr;
}

const char* string_pool_next(const string_pool* pool, const char* text)
{
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto start = reinterpret_cast<uintptr_t>(pool->base);
    if (text == nullptr || pool->base == nullptr || at < start || at - start >= pool->top) {
        return nullptr;
    }
    const uint64_t offset = at - start;
    // Stay inside the used part even for a pointer into the middle of an
    // entry: its text still ends before the top.
    const void* end = std::memchr(text, 0, pool->top - offset);
    if (end == nullptr) {
        return nullptr;
    }
    const uint64_t next = string_pool_entry_end(offset, static_cast<const char*>(end) - text);
    return next < pool->top ? reinterpret_cast<const char*>(pool->base + next) : nullptr;
}

const char16_t* string_pool_find_or_add_wide(string_pool* pool, const char16_t* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    uint64_t length = 0;
    while (text[length] != 0) {
        ++length;
    }
    // Walk the stored strings, comparing character by character.
    uint64_t offset = 0;
    for (uint32_t n = 0; n < pool->count && offset + 2 <= pool->top; ++n) {
        const uint8_t* stored = pool->base + offset;
        uint64_t k = 0;
        bool equal = true;
        for (;; ++k) {
            if (offset + 2 * k + 2 > pool->top) {
                return nullptr;  // a wide entry without its terminator: not a wide pool
            }
            const char16_t c = wide_at(stored + 2 * k);
            if (equal && (k > length || fold_wide(c) != fold_wide(text[k]))) {
                equal = false;
            }
            if (c == 0) {
                break;
            }
        }
        if (equal) {
            return reinterpret_cast<const char16_t*>(stored);
        }
        offset += 2 * (k + 1);
    }
    const uint64_t bytes = 2 * (length + 1);
    void* copy = pool->alloc(bytes, 1);
    if (copy == nullptr || copy == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    std::memcpy(copy, text, bytes);
    ++pool->count;
    return static_cast<const char16_t*>(copy);
}
