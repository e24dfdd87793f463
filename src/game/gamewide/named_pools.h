// The game's memory budget: named pools of fixed size and the numbered
// streaming allocators, all reserved once during start-up. Blocks come from
// the general heap or are carved from the "permanent" pool; memory behind
// them is only used (and so only becomes resident) as the pools fill.
#pragma once

#include <cstdint>

class v_allocator;
struct stream2_allocator_set;

/// What the budget records of one named pool.
struct named_pool_info {
    const char* name;   // as created; split pools answer to this name
    v_allocator* pool;  // the pool (for a split pool, its CPU half)
    uint64_t cpu_size;  // bytes of its block (CPU half)
    uint64_t gpu_size;  // bytes of the GPU half; 0 for single pools
};

// Creates the game pools in their order and then the streaming allocators.
// `permanent` is the pool that the small permanent blocks are carved from
// (null: those pools stay without memory and every allocation from them
// fails). Runs once; a second call does nothing.
void memory_create_game_pools(v_allocator* permanent);
// The streaming allocators, windows and sets (called by the above).
void memory_create_stream_allocators(v_allocator* permanent);
// Releases every block the two calls took and forgets the streaming
// registrations; safe when they never ran.
void memory_release_game_pools();

// The allocator sets of windows 1 and 3 by number (0-5; set 4 is active in
// window 1, set 1 in window 3), and the one set of window 2.
stream2_allocator_set* memory_stream_set(uint32_t number);
// Activates the set of that number; false when it does not exist or another
// set has a busy allocator it does not hold.
bool memory_stream_set_activate(uint32_t number);
stream2_allocator_set* memory_stream_window_2_set();

// The pool of that name (a split pool by its own name or by either half's),
// or null.
v_allocator* game_pool_find(const char* name);
// The created pools in creation order; false past the end.
bool game_pool_at(uint32_t index, named_pool_info* out);
// The block handed to the UI system (8 MiB), or null before creation.
void* memory_ui_block(uint64_t* size);
// Heap bytes the budget has taken for blocks of its own (pools, streaming
// windows and allocators, the UI block); the virtual pools count against the
// virtual pool manager instead.
uint64_t memory_reserved_bytes();
