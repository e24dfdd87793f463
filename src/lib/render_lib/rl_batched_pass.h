// Batched passes: during a frame, mesh renderers on many threads add the
// mesh parts they want drawn; the pass groups them into instanced batches
// by (material, part, extra key), gives each batch a contiguous range of
// 16-byte instance data, and draws them material by material, one
// instanced draw per batch.
//
// The arrays are process-wide and fixed; every capacity refuses (or
// clamps) the add and ORs its overflow bit into the renderer metrics'
// warning word. Threads: the adds run on any thread (counts are atomic; the
// hash table marks a bucket -2 while one thread writes it, and a thread
// that loses the race to insert a key drops its own batch and adopts the
// winner's). Slots 5-7 run on one thread once the frame's adds are done;
// drawing runs on the thread that holds the immediate context.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_camera;
class rl_generic_mesh_instance_stream;
class rl_renderable_instance;
struct rl_mesh_part;

constexpr int32_t RL_BATCHED_INSTANCES = 15360;
constexpr int32_t RL_BATCHED_BATCHES = 6144;
constexpr int32_t RL_BATCHED_BUCKETS = 12288;
constexpr int32_t RL_BATCHED_RENDERABLES = 16384;
constexpr int32_t RL_BATCHED_SCREEN_ENTRIES = 512;
constexpr int32_t RL_BATCHED_SMALL_ENTRIES = 256;
constexpr uint32_t RL_BATCHED_DROPPED = 0xFFFF;  // a batch's material once dropped
constexpr int32_t RL_BATCH_EMPTY = -1;           // bucket key hashes
constexpr int32_t RL_BATCH_WRITING = -2;
constexpr uint32_t RL_BATCHED_SCRATCH_BYTES = 0x1E000;

/// 16 bytes per instance, filled by the caller.
struct rl_batch_instance {
    float values[4];
};

/// The key's mesh part is the part record of the instance's mesh (so that
/// instances of one mesh share batches) with the part's index.
struct rl_batch_record {
    uint32_t key_hash;
    uint32_t material;
    rl_renderable_instance* instance;
    int32_t part;
    uint32_t extra;
    const rl_mesh_part* part_record;
};

/// Counts and the material are read and written through atomic_ref while
/// the adds run.
struct rl_batch {
    rl_renderable_instance* instance;
    int32_t part;
    const rl_mesh_part* part_record;
    uint32_t material;  // RL_BATCHED_DROPPED once dropped
    uint32_t extra;
    uint32_t count;
    uint32_t first;
    uint32_t reserved;  // instances the range holds once assigned
};

struct rl_batch_bucket {
    int32_t key_hash;  // RL_BATCH_EMPTY, RL_BATCH_WRITING or the key's hash
    rl_batch* batch;
    const rl_mesh_part* part_record;
    uint32_t material;
    uint32_t extra;
};

/// A screen-space item: its material at byte 16, a 64-bit key at 8 and a
/// second key at 20 order them; the rest is the mesh renderer's.
struct rl_batch_screen_entry {
    uint8_t bytes[32];
};
struct rl_batch_small_entry {
    uint8_t bytes[8];
};

/// The frame operations are virtual in their fixed order; the platform
/// class draws.
class rl_batched_pass : public rl_base_object {
public:
    // Takes a mesh instance stream from its pool (none when it is empty).
    rl_batched_pass();
    // Gives the stream back.
    ~rl_batched_pass() override;
    void hook() override {}
    // Slot 4: every count to 0; the stream initialised and started over.
    virtual void begin();
    // Slot 5: sorts the counted batches, gives each its range and re-enters
    // it in the hash table; a batch past the instance capacity is dropped
    // whole. A frame counts batches (add_batch, then reserve_instances) or
    // adds instances one by one (add_instance, grouped by slot 7).
    virtual void assign_ranges();
    // Slot 6: clamps the counts to the capacities and hands the batch count
    // to the stream.
    virtual void publish();
    // Slot 7: groups the instances added one by one into batches by key and
    // moves their data into each batch's range (nothing after counted
    // batches).
    virtual void group_instances();
    // Slots 8 and 10-11: the platform's drawing.
    virtual void draw(uint32_t mask, bool flag)
    {
        (void)mask;
        (void)flag;
    }
    virtual void hook_9() {}
    virtual void draw_selected(uint32_t mask, int32_t selector)
    {
        (void)mask;
        (void)selector;
    }
    virtual void draw_screen_entries() {}

    // The arrays are process-wide: one pass fills them at a time.
    rl_batch_instance* instances;
    rl_batch_record* records;
    rl_batch* batches;
    rl_batch_bucket* buckets;
    rl_renderable_instance** renderables;
    rl_batch_screen_entry* screen_entries;
    rl_batch_small_entry* small_entries;
    std::atomic<int32_t> instance_count{0};
    std::atomic<int32_t> batch_count{0};
    std::atomic<int32_t> renderable_count{0};
    std::atomic<int32_t> screen_entry_count{0};
    std::atomic<int32_t> small_entry_count{0};
    uint8_t hash_batching = 1;
    uint8_t draw_with_fade = 0;  // renderables set the stencil reference from their fade
    // The stencil test and write of the pass's draws (render passes set the
    // states for them).
    uint8_t stencil_test = 0;
    uint8_t stencil_write = 0;
    rl_camera* camera = nullptr;
    rl_generic_mesh_instance_stream* stream = nullptr;  // feeds per-instance data to the GPU
};

/// The key's hash: the integer mix of each 32-bit value (the part's two
/// halves), XORed, folded with itself shifted right 12.
uint32_t rl_batched_pass_key_hash(uint32_t material, const void* part, uint32_t extra);
/// The part record of an instance's mesh (LOD 0), or null.
const rl_mesh_part* rl_batched_pass_part(const rl_renderable_instance* instance, int32_t part);

/// Counts `count` instances into the key's batch, creating it when new
/// (over 6,144 batches: overflow 0x400). Ignored for material 0xFFFF and
/// with hash batching off.
void rl_batched_pass_add_batch(rl_batched_pass* pass, uint32_t material, rl_renderable_instance* instance, int32_t part,
                               uint32_t extra, uint32_t count);
/// The data slot of one added instance; null when 15,360 exist (overflow 4).
/// On a thread collecting for the pass the add goes into its collection
/// buffer, which hands its instances over in blocks (clipped there).
rl_batch_instance* rl_batched_pass_add_instance(rl_batched_pass* pass, uint32_t material,
                                                rl_renderable_instance* instance, int32_t part, uint32_t extra);
/// `count` slots of the key's range after those already written; null for
/// a key without a batch, a dropped batch or more than its range holds.
rl_batch_instance* rl_batched_pass_reserve_instances(rl_batched_pass* pass, uint32_t material,
                                                     rl_renderable_instance* instance, int32_t part, uint32_t extra,
                                                     uint32_t count);
/// Bulk adds: instances with their records (clamped, overflow 4), a
/// renderable (overflow 0x200), 32-byte entries (overflow 0x20) and 8-byte
/// entries (clamped). Each answers how many it took.
int32_t rl_batched_pass_add_instances(rl_batched_pass* pass, const rl_batch_record* records,
                                      const rl_batch_instance* data, int32_t count);
bool rl_batched_pass_add_renderable(rl_batched_pass* pass, rl_renderable_instance* renderable);
int32_t rl_batched_pass_add_screen_entries(rl_batched_pass* pass, const rl_batch_screen_entry* entries, int32_t count);
int32_t rl_batched_pass_add_small_entries(rl_batched_pass* pass, const rl_batch_small_entry* entries, int32_t count);
