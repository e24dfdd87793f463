#include "lib/jolib/util/hash/hash_functions.h"

namespace {

// Arithmetic right shift of the 32-bit pattern (the sign bit is copied in).
// Signed right shift is arithmetic in C++20; the arithmetic itself stays in
// uint32_t so that the wrapping additions and products are defined.
uint32_t shift_right_signed(uint32_t x, int bits)
{
    return static_cast<uint32_t>(static_cast<int32_t>(x) >> bits);
}

uint32_t mix_signed(uint32_t x)
{
    x = x + ~(x << 15);
    x = x ^ shift_right_signed(x, 10);
    x = x * 9u;
    x = x ^ shift_right_signed(x, 6);
    x = x + ~(x << 11);
    x = x ^ shift_right_signed(x, 16);  // leaves bit 31 clear
    return x;
}

int bucket_of(uint32_t value, int size)
{
    return size > 0 ? static_cast<int>(value % static_cast<uint32_t>(size)) : 0;
}

}  // namespace

uint32_t string_hash_value(const char* text)
{
    uint32_t h = 0;
    if (text != nullptr) {
        for (const char* p = text; *p != '\0'; ++p) {
            h = (h * 33u) ^ hash_fold_byte(static_cast<uint8_t>(*p));
        }
    }
    return h;
}

int string_hash(const char* text, int size)
{
    return bucket_of(string_hash_value(text), size);
}

int uint_hash(uint32_t key, int size)
{
    return bucket_of(mix_signed(key), size);
}

int uint64_hash(uint64_t key, int size)
{
    return uint_hash(static_cast<uint32_t>(key) ^ static_cast<uint32_t>(key >> 32), size);
}

int hash_uint64(uint64_t key, int size)
{
    const uint32_t c = hash_uint_mix(static_cast<uint32_t>(key >> 32)) ^ hash_uint_mix(static_cast<uint32_t>(key));
    return bucket_of(c ^ (c >> 12), size);
}

uint32_t string_hash_rol6_nocase(const char* text)
{
    if (text == nullptr) {
        return 0xFFFFFFFFu;
    }
    uint32_t h = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const uint8_t c = static_cast<uint8_t>(*p);
        const uint32_t v = (c >= 'A' && c <= 'Z') ? uint32_t{c} + 32u
                                                  : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
        h = ((h << 6) | (h >> 26)) ^ v;
    }
    return h;
}

uint32_t fnv1_hash_nocase(const char* text, uint64_t length)
{
    uint32_t h = k_fnv1_basis;
    for (uint64_t i = 0; i < length; ++i) {
        h = fnv1_nocase_add(h, static_cast<uint8_t>(text[i]));
    }
    return h;
}

uint32_t fnv1_hash_nocase(const char* text)
{
    uint64_t length = 0;
    while (text != nullptr && text[length] != '\0') {
        ++length;
    }
    return fnv1_hash_nocase(text, length);
}
