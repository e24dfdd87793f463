// Streaming memory locks: temporary pools carved out of the streaming
// allocators' free space for one piece of work.
//
// Pregame locks (a stack of at most seven) come from category 24
// ("debug_superzone"), which the first lock makes usable by activating
// allocator set 3 and the last release gives back by activating set 4: the
// start-up XML pool, the boot sound bank, the logo and main-menu videos.
// The video lock ("ingame bink split lock") takes the whole free space of
// category 31 (the world's 31 while nothing else of the world's sets is
// busy, layer 1's queries held off meanwhile) or of category 33. The two
// kinds exclude each other.
//
// Main thread only, no lock taken. The memory is reserved address space
// committed lazily: taking all the free bytes costs address space, not
// memory.
#pragma once

#include <cstdint>

#include "lib/jolib/util/memory/mempool.h"

using pregame_pool = split_mempool_template<mempool, mempool>;

constexpr int32_t PREGAME_LOCK_MAX = 7;
constexpr uint32_t PREGAME_LOCK_CATEGORY = 24;
constexpr uint32_t VIDEO_LOCK_WORLD_CATEGORY = 31;
constexpr uint32_t VIDEO_LOCK_CATEGORY = 33;
constexpr uint32_t PREGAME_LOCK_SET = 3;
constexpr uint32_t PREGAME_UNLOCKED_SET = 4;

/// A new top pool of cpu_size bytes (and a GPU-side pool of gpu_size bytes
/// when not 0) named `name`, from category 24. Null while the in-game state
/// is on the game-state stack, while the video lock is held, when seven
/// locks are held or when the category cannot place the sizes.
pregame_pool* pregame_memory_lock(uint64_t cpu_size, uint64_t gpu_size, const char* name);
/// Releases the top pool; a pool that is not on top releases nothing.
void pregame_memory_unlock(pregame_pool* pool);
int32_t pregame_memory_depth();
/// The largest sizes a pregame lock could have now (0 when the category
/// does not exist).
void pregame_free_sizes(uint64_t* cpu_bytes, uint64_t* gpu_bytes);

/// The video lock: all the free bytes of category 31 or 33 as one pool.
/// Null while a pregame lock or the video lock is held, or when the memory
/// cannot be had (the layer-1 query lock is then given back).
pregame_pool* video_memory_lock();
/// Releases the video lock; anything but the video pool, or a call while a
/// pregame lock is held, releases nothing.
void video_memory_unlock(pregame_pool* pool);
bool video_memory_locked();

class v_allocator;

/// A copy of `text` from the allocator (alignment 4); null for a null text
/// or when the allocator has no room.
char* allocator_strdup(const char* text, v_allocator* allocator);
