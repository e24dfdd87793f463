// The script heap: one fixed region handed over at start-up (8 MiB from the
// general heap in the game) out of which every Lua state takes its memory.
// The region never grows and memory is never handed back to the general
// heap; when it is used up an allocation answers null (errno ENOMEM).
//
// Blocks are aligned to 64 bytes. The bookkeeping (chunk sizes, free lists)
// lives in a side table outside the region, so a block overrun cannot damage
// the heap, and in sanitizer builds every byte of the region that is not
// handed out is poisoned.
//
// Every entry point takes the heap lock: any thread may call them.
#pragma once

#include <cstdint>

constexpr uint64_t SCRIPT_HEAP_ALIGNMENT = 64;
constexpr uint64_t SCRIPT_HEAP_DEFAULT_SIZE = 8 * 1024 * 1024;

// Gives the heap its region (base rounded up to 64 bytes). Everything handed
// out from an earlier region is forgotten. Ignored for a null base with a
// non-zero size; a null base with size 0 detaches the heap. False when the
// side table cannot be had (the heap is then detached).
bool script_heap_set_region(void* base, uint64_t size);

// A block of at least `size` bytes (64-byte aligned), or null when the region
// is used up or not set.
void* script_heap_alloc(uint64_t size);
// Resizes a block keeping its contents up to the smaller size. A null block
// allocates; size 0 frees and answers null. Shrinking never fails and never
// moves the block; growing stays in place when the neighbour allows, else
// moves, and answers null (the block untouched) when the region is used up.
// The tag names the caller's allocation category and is not used.
void* script_heap_realloc(void* block, uint64_t size, uint32_t tag = 0);
// Frees a block; null is ignored.
void script_heap_free(void* block);

// Bytes in use: obtained from the region minus the free chunks and the top.
uint64_t script_heap_used();
// The region size: the budget of all scripts together.
uint64_t script_heap_budget();
// Bytes obtained from the region so far (never given back, so this is also
// its peak) and the highest usage seen since the region was set.
uint64_t script_heap_obtained();
uint64_t script_heap_peak_used();
