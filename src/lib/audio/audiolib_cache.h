// The stream data cache and its read-ahead.
#pragma once

// Steps the read-ahead queue (nothing is queued yet: it does nothing).
void audiolib_prefetch_step();
// Start-up: the cache takes its share of the library memory (left unsized).
void audiolib_cache_init();
