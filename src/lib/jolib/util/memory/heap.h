// The general heap: few, large blocks for pool blocks and big engine buffers,
// and the program's global allocation functions behind every plain `new`.
// Small objects of the game come from pools, not from here.
//
// Release builds use mimalloc; sanitizer builds hand every call to the C
// library's allocator so that the sanitizer sees each block. Any thread may
// call every function here.
#pragma once

#include <cstdint>

// A block of at least `size` bytes aligned to `alignment` (0 = the natural
// alignment of 16), or null when the heap is out of memory or the alignment
// is not a power of two. Free it with heap_free_locked.
void* heap_alloc_locked(uint64_t size, uint64_t alignment);
// Frees a block of heap_alloc_locked (from any thread); null is ignored.
void heap_free_locked(void* block);

// The program's global allocation function: a block of at least `size`
// bytes aligned to 16, or null. Goes to the calling thread's allocation hook
// (thread_data().alloc_hook, called with the size and the alignment: 16, or
// more for over-aligned `new`) when one is set, else to the heap, without the heap lock.
void* global_alloc(uint64_t size);
// Releases a block of global_alloc: to the calling thread's release hook
// (thread_data().release_hook) when one is set, else to the heap. A block
// must be released under the same hooks it was allocated under (blocks of a
// hook are not heap blocks).
void global_free(void* block);
