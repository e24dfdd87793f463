// The GPU occlusion-query pool: 8,192 queries made once at start-up, handed
// out by index, whose results are read without stalling: a begin sets the
// frames to wait (the read delay: 0 with one GPU, 2 with several), the
// once-a-frame poll counts them down and then fetches without flushing.
//
// Allocation and freeing may run on any thread (the lists have a lock);
// begin, end, the poll and fetches use the immediate context, so they run
// on the render thread or under rl_take_immediate_context. The GL backend
// allows one active occlusion query at a time: the renderer never nests
// them.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

constexpr int32_t RL_QUERY_POOL_SIZE = 8192;
constexpr int32_t RL_QUERY_NONE = -1;

/// One record (32 bytes): result -1 while unknown; previous -2 marks a free
/// record.
struct rl_gpu_query {
    int32_t result;
    gpu::Query* query;
    int32_t delay;
    int32_t next;
    int32_t previous;
};

/// The heads of the two lists threaded through the records (-1 = none).
struct rl_query_lists {
    int32_t free_head;
    int32_t free_count;
    int32_t used_head;
    int32_t used_tail;
};

/// Once per process ("RL: init d3d queries"): later calls answer true at
/// once. False when a query cannot be made (the pool is then released).
bool rl_query_pool_create();
/// Releases every query and marks the pool uncreated.
void rl_query_pool_destroy();
/// The free list's head moved to the in-use tail; -1 when none is free.
int32_t rl_query_alloc();
void rl_query_free(int32_t index);
void rl_query_begin(int32_t index);
void rl_query_end(int32_t index);
/// Once a frame: every pending in-use record counts down or fetches.
void rl_query_poll_all();
/// The sample count, or -1 while unknown; with `wait` it fetches until the
/// data arrives (-1 when the fetch fails).
int32_t rl_query_result(int32_t index, bool wait);
/// Frames later begins wait before their first fetch.
void rl_query_set_read_delay(int32_t frames);
int32_t rl_query_read_delay();
const rl_gpu_query* rl_query_record(int32_t index);
rl_query_lists rl_query_pool_lists();

/// One process-wide occlusion query (made at the first begin), begun and
/// ended on the immediate context.
void rl_occlusion_begin();
void rl_occlusion_end();
