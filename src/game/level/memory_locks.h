// Streaming memory locks: temporary pools carved out for one piece of work
// before the game runs (the "pregame" locks, a stack of at most seven), such
// as the boot sound bank. For now the blocks come straight from reserved
// address space (committed lazily, never zero-filled) rather than from the
// streaming allocators' free space.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/memory/mempool.h"

using pregame_pool = split_mempool_template<mempool, mempool>;

constexpr int32_t PREGAME_LOCK_MAX = 7;

/// A new top pool of cpu_size bytes (and a second, GPU-side pool of gpu_size
/// bytes when not 0) named `name`. Null while the in-game state is on the
/// game-state stack, when seven locks are held or when memory cannot be had.
pregame_pool* pregame_memory_lock(uint64_t cpu_size, uint64_t gpu_size, const char* name);
/// Releases the top pool; a pool that is not on top releases nothing.
void pregame_memory_unlock(pregame_pool* pool);
int32_t pregame_memory_depth();

class v_allocator;

/// A copy of `text` from the allocator (alignment 4); null for a null text
/// or when the allocator has no room.
char* allocator_strdup(const char* text, v_allocator* allocator);
