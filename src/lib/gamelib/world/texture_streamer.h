// The texture streamer: streams the two top mip levels of world textures
// around the focus within a byte budget. A streamable bitmap has a resident
// entry (flag PEG_ENTRY_LOW_RES) holding its reduced chain, always loaded,
// and beside its package a pair of files: "<bitmap>.cvbh_pc", the peg header
// of the full-size texture, and "<bitmap>.gvbh_pc", its whole mip chain with
// the two top levels first. A loaded pair is published to the bitmap
// manager and the resident entry's data is pointed at the reduced chain
// inside it, so the resident copy and the loaded one share memory.
//
// The renderer asks for textures with their distance each pass; once per
// pass the requests are ranked (nearest first) and the ones that fit the
// budget and the heap are loaded, the others unloaded.
//
// Main thread only, no lock taken (the heap has its own).
#pragma once

#include <cstdint>

#include "lib/jolib/util/hash/dynamic_hash_table.h"

class v_allocator;
class page_mempool;
class texture_allocator_base;
struct gamelib_texture_heap;
struct gamelib_texture_heap_block;
struct io_request;
struct peg_entry;
struct peg_header;

constexpr uint32_t TEXTURE_STREAMER_ACTIVE_MAX = 1000;
constexpr float TEXTURE_STREAMER_UNLOADED_DISTANCE = 3.4028235e38f;
// Textures whose id carries this bit are never streamed.
constexpr uint32_t TEXTURE_STREAMER_ID_EXCLUDED = 0x1000000;
// The default distance limit: the smaller side of a default zone.
constexpr float TEXTURE_STREAMER_DISTANCE_LIMIT = 280.0f;
// Suspend reasons are bit numbers 0-31; the preload swap's.
constexpr uint32_t TEXTURE_STREAMER_SUSPEND_PRELOAD = 3;

enum texture_request_state : uint8_t {
    TEXTURE_REQUEST_QUEUED = 0,
    TEXTURE_REQUEST_LOADING = 1,
    TEXTURE_REQUEST_RESIDENT = 2,
    TEXTURE_REQUEST_REFUSED = 3,  // for good: the pair does not fit its resident entry
};

/// One requested texture.
struct texture_request {
    float distance;
    uint32_t frame;  // pass of the last request
    io_request* cpu_read;
    io_request* gpu_read;
    uint32_t cpu_size;  // the .cvbh_pc file
    uint32_t gpu_size;  // the .gvbh_pc file
    uint8_t state;      // texture_request_state
    uint8_t mark;       // the pass's low byte when selected
    uint32_t id;        // bitmap handle
    void* cpu_block;
    gamelib_texture_heap_block* gpu_block;  // after the swap-in: the resident entry's part
    gamelib_texture_heap_block* gpu_front;  // after the swap-in: the two top levels
    peg_entry* resident_entry;              // while swapped in
    uint8_t* resident_data;                 // its own data, given back on unload
};

using texture_request_table = dynamic_hash_table_basic<uint32_t, texture_request, uint_hash, uint16_t>;

/// One streamer (the world's, or the test level's).
struct texture_streamer {
    uint32_t max_textures = 0;
    uint64_t budget_bytes = 0;  // 0: requests are ignored
    v_allocator* allocator = nullptr;
    void* memory = nullptr;  // the table's arrays, from `allocator`
    float distance_limit = TEXTURE_STREAMER_DISTANCE_LIMIT;
    bool size_from_search_paths = true;
    texture_request_table table;
    uint32_t request_count = 0;
    uint64_t gpu_in_use = 0;  // heap bytes of loads (blocks raised to 16)
    uint16_t active[TEXTURE_STREAMER_ACTIVE_MAX] = {};
    uint32_t active_count = 0;
    page_mempool* pool = nullptr;
    texture_allocator_base* pool_source = nullptr;  // gives the pool on first use
    gamelib_texture_heap* heap = nullptr;
    bool disabled = true;
    bool started_work = false;
    uint32_t suspend_reasons = 0;
    uint32_t frame = 0;
    uint32_t ranked_frame = 0;
};

// The world's streamer (category 30) and the test level's (category 25).
texture_streamer* texture_streamer_get();
texture_streamer* texture_streamer_test_level();
// The streamer whose allocator is registered under `category`, else null.
texture_streamer* texture_streamer_of_category(uint32_t category);

// Sets the streamer up for `capacity` textures (the table from `allocator`,
// a previous table given back) and enables it. A capacity of 0 or one that
// cannot be had leaves it without a budget.
void texture_streamer_setup(texture_streamer* streamer, uint32_t capacity, v_allocator* allocator,
                            uint64_t budget_bytes);
// The world's streamer set up (world layout load).
void texture_streamer_init(uint32_t max_textures, uint64_t budget_bytes, v_allocator* allocator);
// Starts the next pass while a budget is set.
void texture_streamer_tick(texture_streamer* streamer);
// A texture wanted at `distance` in this pass. Ignored when disabled, without
// a budget, for excluded ids, for bitmaps without a resident entry or
// without both files, and when the table is full.
void texture_streamer_request(texture_streamer* streamer, uint32_t id, float distance);
// The pass's ranking: requests of this pass nearer than the limit, nearest
// first (then resident before queued, then by id), selected while they fit
// the budget and the heap; active records not selected are unloaded and the
// selection becomes the active list. Update runs it once per pass.
void texture_streamer_rank(texture_streamer* streamer);
// Ranks when a pass has passed, then starts and finishes loads. True when
// work was started or is running.
bool texture_streamer_update(texture_streamer* streamer);
bool texture_streamer_update();
// Unloads every texture (waiting for reads to stop), forgets every request
// and disables the streamer. Its heap and pool stay attached.
void texture_streamer_release_all(texture_streamer* streamer);
void texture_streamer_release_all();
// Suspend reasons (bit numbers): any stops new loads. The first one cancels
// the loads whose reads have not started; loads already reading finish.
void texture_streamer_suspend(texture_streamer* streamer, uint32_t reason);
void texture_streamer_resume(texture_streamer* streamer, uint32_t reason);
// The record of a texture, or null.
texture_request* texture_streamer_find(texture_streamer* streamer, uint32_t id);

// The entry bitmap `index` shows: with `animated`, the frame the animation
// is at now (the bitmap manager's clock); null beyond the bitmap table.
peg_entry* bitmap_current_entry(int32_t index, bool animated);
// The resident (reduced-chain) entry of a bitmap's chain, or null.
peg_entry* bitmap_resident_entry(int32_t index);
