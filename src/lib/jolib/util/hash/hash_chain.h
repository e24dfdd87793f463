// The chains under the index-linked hash tables (hash_table.h and
// dynamic_hash_table_basic): one head per bucket and one link per entry, the
// all-ones index for "none", and a free list threaded through the same links.
// The owner holds the arrays and decides what a matching key is; these only
// walk and relink. No lock.
#pragma once

#include <cstdint>
#include <limits>

template <class Index>
inline constexpr Index hash_chain_none = std::numeric_limits<Index>::max();

// Every bucket empty and every entry on the free list in index order.
// `count` must be at least 1.
template <class Index>
void hash_chain_reset(Index* heads, Index* links, Index& free_head, uint32_t count)
{
    free_head = 0;
    for (uint32_t i = 0; i < count; ++i) {
        heads[i] = hash_chain_none<Index>;
        links[i] = static_cast<Index>(i + 1);
    }
    links[count - 1] = hash_chain_none<Index>;
}

// The first entry of the bucket's chain for which `matches` (given the entry
// index) is true, or none.
template <class Index, class Match>
Index hash_chain_find(const Index* heads, const Index* links, uint32_t bucket, Match&& matches)
{
    for (Index i = heads[bucket]; i != hash_chain_none<Index>; i = links[i]) {
        if (matches(i)) {
            return i;
        }
    }
    return hash_chain_none<Index>;
}

// Unlinks the first entry of the bucket's chain for which `matches` is true
// and pushes it on the free list; false when none matches.
template <class Index, class Match>
bool hash_chain_remove(Index* heads, Index* links, Index& free_head, uint32_t bucket, Match&& matches)
{
    Index before = hash_chain_none<Index>;
    for (Index i = heads[bucket]; i != hash_chain_none<Index>; before = i, i = links[i]) {
        if (!matches(i)) {
            continue;
        }
        if (before == hash_chain_none<Index>) {
            heads[bucket] = links[i];
        } else {
            links[before] = links[i];
        }
        links[i] = free_head;
        free_head = i;
        return true;
    }
    return false;
}

// The head of the first non-empty bucket from `bucket` on, or none: the step
// of iteration from one chain to the next.
template <class Index>
Index hash_chain_first_from(const Index* heads, uint32_t bucket, uint32_t count)
{
    for (; bucket < count; ++bucket) {
        if (heads[bucket] != hash_chain_none<Index>) {
            return heads[bucket];
        }
    }
    return hash_chain_none<Index>;
}
