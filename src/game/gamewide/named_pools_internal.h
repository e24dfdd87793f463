// Shared by the two halves of the memory budget (named pools and streaming
// allocators); not for other callers.
#pragma once

#include <cstdint>

class v_allocator;

constexpr uint32_t NAMED_POOL_CAPACITY = 40;
constexpr uint32_t NAMED_POOL_HEAP_BLOCKS = 96;

// A heap block that the budget keeps until memory_release_game_pools; null
// for size 0 or when the heap has none.
void* budget_heap_block(uint64_t size, uint64_t align);
// Adds a pool to the table of named pools.
void budget_record(const char* name, v_allocator* pool, uint64_t cpu_size, uint64_t gpu_size);
// Drops the streaming allocators and their registrations.
void budget_stream_release();
