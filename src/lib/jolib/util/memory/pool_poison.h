// Marks pool memory that is not handed out as unaddressable for
// AddressSanitizer, so an overrun or a use after release inside a pool is
// caught like one on the heap. Compiles to nothing in other builds.
#pragma once

#include <cstdint>

#if defined(SKYLINE_ASAN)
#include <sanitizer/asan_interface.h>

inline void pool_poison(const void* start, uint64_t bytes)
{
    if (start != nullptr && bytes != 0) {
        ASAN_POISON_MEMORY_REGION(start, bytes);
    }
}
inline void pool_unpoison(const void* start, uint64_t bytes)
{
    if (start != nullptr && bytes != 0) {
        ASAN_UNPOISON_MEMORY_REGION(start, bytes);
    }
}
// ASan tracks memory in 8-byte granules; pools shared between threads keep
// every allocation on its own granules so that two threads never write the
// same shadow byte.
constexpr uint64_t POOL_POISON_GRANULE = 8;
// Large pools keep only this much above their top poisoned (see mempool.h).
constexpr uint64_t POOL_POISON_GUARD = 1ull << 20;
#else
inline void pool_poison(const void*, uint64_t) {}
inline void pool_unpoison(const void*, uint64_t) {}
constexpr uint64_t POOL_POISON_GRANULE = 1;
#endif
