#include "lib/audio/audiolib_cache.h"

// No cache yet: nothing to read ahead, nothing to size.

void audiolib_prefetch_step() {}

void audiolib_cache_init() {}
