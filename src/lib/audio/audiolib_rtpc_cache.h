// The last value sent of each global game parameter, so that the global
// update sends only real changes. Fixed at 200 distinct parameters.
#pragma once

#include <cstdint>

constexpr uint32_t AUDIOLIB_RTPC_CACHE_SIZE = 200;

// The bucket of a kit id in a table of `buckets` buckets (the parameter cache
// and the bank index share it).
inline uint32_t audiolib_wwise_hash(uint32_t id, uint32_t buckets)
{
    return id % buckets;
}

// Empties the cache.
void audiolib_rtpc_cache_reset();
// Stores the value and answers whether it must be sent: a new id, or a change
// of more than 0.001. With 200 ids stored a new id is neither stored nor sent.
bool audiolib_global_rtpc_changed(uint32_t id, float value);
