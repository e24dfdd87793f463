// The texture heap: a first-fit-by-size heap over one address range whose
// blocks are handed out by handle, for streamed texture data. A block tied to
// an owner (a texture the renderer may still be reading) is not free at once
// when freed: it is released and becomes free from the third frame after,
// so that frames already submitted finish with it. Moving blocks to undo
// fragmentation is not done here; a failed allocation only records that a
// compaction is wanted.
//
// Every call takes the heap's lock: the texture streamer and the streaming
// thread's allocators share a heap.
#pragma once

#include <cstdint>
#include <map>

#include "platform/os/os.h"

constexpr uint64_t TEXTURE_HEAP_ALIGNMENT = 16;
// Frames a released block waits before it is free.
constexpr uint32_t TEXTURE_HEAP_RELEASE_FRAMES = 3;

// The size of the block a request of `size` bytes takes.
constexpr uint64_t gamelib_texture_heap_block_size(uint64_t size)
{
    return (size == 0 ? TEXTURE_HEAP_ALIGNMENT : (size + TEXTURE_HEAP_ALIGNMENT - 1) & ~(TEXTURE_HEAP_ALIGNMENT - 1));
}

enum texture_heap_block_state : uint8_t {
    TEXTURE_HEAP_FREE = 0,
    TEXTURE_HEAP_ALLOCATED = 1,
    TEXTURE_HEAP_RELEASED = 2,
};

/// One block; its address is the handle callers hold while it is allocated.
struct gamelib_texture_heap_block {
    uint64_t offset;
    uint64_t size;
    void* owner;  // tied owner, null when none
    uint32_t released_frame;
    uint8_t state;  // texture_heap_block_state
};

/// The heap. Blocks are kept by offset; free blocks also by size.
struct gamelib_texture_heap {
    os_critical_section lock;
    uint8_t* base = nullptr;
    uint64_t total = 0;
    uint64_t free_total = 0;  // bytes in free blocks (released ones not counted)
    uint32_t frame = 0;
    bool compaction_wanted = false;
    std::map<uint64_t, gamelib_texture_heap_block> blocks;
    std::multimap<uint64_t, uint64_t> free_by_size;  // size -> offset
};

// Empties the heap (no range).
void gamelib_texture_heap_init(gamelib_texture_heap* heap);
// One free block over [base, base + size). False for a null base or size 0.
bool gamelib_texture_heap_setup(gamelib_texture_heap* heap, void* base, uint64_t size);
// A block of `size` raised to 16: the free block of exactly that size, else
// the front of the largest one. Null (and the compaction-wanted flag set)
// when no free block is large enough.
gamelib_texture_heap_block* gamelib_texture_heap_alloc(gamelib_texture_heap* heap, uint64_t size);
// Gives the block back: free at once and merged with free neighbours, or,
// when tied, released in the current frame and merged with neighbours
// released in the same frame. Null and blocks that are not allocated are
// ignored.
void gamelib_texture_heap_free(gamelib_texture_heap* heap, gamelib_texture_heap_block* block);
// The memory of an allocated block (null for null).
void* gamelib_texture_heap_address_of(gamelib_texture_heap* heap, const gamelib_texture_heap_block* block);
// Records the block's owner; a tied block's free is delayed (above).
void gamelib_texture_heap_tie(gamelib_texture_heap* heap, gamelib_texture_heap_block* block, void* owner);
// Splits an allocated block: its first `bytes` stay in `block`, the rest
// becomes a new allocated block (untied), which is returned. Null, nothing
// split, when `bytes` is 0 or not below the block's size.
gamelib_texture_heap_block* gamelib_texture_heap_trim_front(gamelib_texture_heap* heap,
                                                            gamelib_texture_heap_block* block, uint64_t bytes);
// Starts frame `frame`: blocks released three or more frames before it
// become free.
void gamelib_texture_heap_new_frame(gamelib_texture_heap* heap, uint32_t frame);
uint64_t gamelib_texture_heap_free_bytes(gamelib_texture_heap* heap);
uint64_t gamelib_texture_heap_total(gamelib_texture_heap* heap);
void* gamelib_texture_heap_base(gamelib_texture_heap* heap);
bool gamelib_texture_heap_compaction_wanted(gamelib_texture_heap* heap);
