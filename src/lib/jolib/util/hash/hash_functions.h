// The shared hash functions of the engine's tables. Each is bit-exact:
// bucket order is iteration order, and some tables are handed slot arrays
// that were filled beforehand, so a changed function would reorder or lose
// entries. Pure functions, any thread.
#pragma once

#include <cstdint>

// Bucket functions: (key, table size) -> bucket in 0..size-1. A size of 0 or
// less (an unset table) gives 0.

// h = h * 33 XOR lower(byte) over the text (ASCII folding only), mod size.
// Null hashes like the empty text.
int string_hash(const char* text, int size);
// string_hash's value before the modulo: string_hash(text, size) is
// string_hash_value(text) % size.
uint32_t string_hash_value(const char* text);
// Integer mixing with arithmetic shifts; never negative.
int uint_hash(uint32_t key, int size);
// uint_hash of the XOR of the two halves.
int uint64_hash(uint64_t key, int size);
// The multiply-shift mixing of hash_uint, before its final step.
constexpr uint32_t hash_uint_mix(uint32_t m)
{
    m = m * 4097u;
    m = m ^ (m >> 22);
    m = m * 17u;
    m = m ^ (m >> 9);
    m = m * 1025u;
    m = m ^ (m >> 2);
    m = m * 129u;
    return m;
}
// Multiply-shift mixing with logical shifts. Inline: the object table's
// home slot on every handle lookup.
inline int hash_uint(uint32_t key, int size)
{
    const uint32_t m = hash_uint_mix(key);
    return size > 0 ? static_cast<int>((m ^ (m >> 12)) % static_cast<uint32_t>(size)) : 0;
}
// hash_uint's mixing of each half, combined.
int hash_uint64(uint64_t key, int size);

// The full 32-bit value, no table size: h = rotl(h, 6) XOR c over the text,
// with 'A'..'Z' folded to lower case and other bytes sign-extended.
// 0xFFFFFFFF for null.
uint32_t string_hash_rol6_nocase(const char* text);

// The 32-bit FNV-1 hash (offset basis 2166136261, prime 16777619, multiply
// then XOR) of the text's bytes with 'A'..'Z' folded to lower case: the id
// of a sound event, node, bus, parameter or bank name. Null and the empty
// text give the offset basis.
uint32_t fnv1_hash_nocase(const char* text);
// The same over `length` bytes (the text need not end in a zero).
uint32_t fnv1_hash_nocase(const char* text, uint64_t length);

// 'A'..'Z' to 'a'..'z'; every other byte unchanged.
constexpr uint8_t hash_fold_byte(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + ('a' - 'A')) : c;
}

// The same hash a byte at a time, for a text made while it is hashed (one
// converted from another encoding): start from the basis, add each byte.
constexpr uint32_t k_fnv1_basis = 2166136261u;
constexpr uint32_t fnv1_nocase_add(uint32_t h, uint8_t c)
{
    return (h * 16777619u) ^ hash_fold_byte(c);
}

// Equality of the case-insensitive string tables: the same pointer, or texts
// equal after folding 'A'..'Z' to lower case (the folding of string_hash, so
// equal keys always share a bucket). A null text equals only null. Inline:
// every table lookup ends in it.
inline bool string_equal_nocase(const char* a, const char* b)
{
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    for (;; ++a, ++b) {
        const auto ca = static_cast<uint8_t>(*a);
        const auto cb = static_cast<uint8_t>(*b);
        // Equal bytes need no folding; the terminator folds only to itself.
        if (ca != cb && hash_fold_byte(ca) != hash_fold_byte(cb)) {
            return false;
        }
        if (ca == 0) {
            return true;
        }
    }
}
