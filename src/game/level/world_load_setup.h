// What a world load needs around it when the game's start-up has not run
// (the program's self-check, the world tests and benchmarks): the stream
// types of the zone containers and files with the hooks the caller picks,
// and a stage holding an open object world of the game's classes, the "city"
// pool the load keeps its layers in and the default pool the trigger trees
// are built in. world_zones_reset puts every zone table back as at start-up.
//
// Thread: the main thread, before and after the load.
#pragma once

#include <cstdint>

#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/memory/mempool.h"

class ebn_world;

// Type 27 ("Level Always Loaded", `always_unload` its unload hook) and class
// 29 ("Zone (fast)", ".czn_pc" with ".gzn_pc" in the GPU block, both aligned
// to 16 as the zone readers need) with the given hooks; their records and
// names in `names`, containers placed by `allocator`. False when a
// registration is refused.
bool world_always_types_register(v_allocator* names, uint8_t allocator, stream2_prim_load_fn load,
                                 stream2_prim_unload_fn unload, stream2_container_hook always_unload);
// The other types the containers of a written world name: the zone container
// types 29 to 32 with the given hooks, level meshes (31), the "Buffer" (39,
// no file data) and the two zone headers (44, 45); with `slow` also "Zone
// (slow)" (30).
bool world_zone_types_register(v_allocator* names, uint8_t allocator, bool slow, stream2_container_callback load,
                               stream2_container_hook unload);

// The grid, the streamer's layers, the zone records, trigger zones, locks
// and names back to their start-up state.
void world_zones_reset();
// Moves the stream focus to the middle of a grid cell and streams until the
// zones around it settle; false when streaming ended on a quit.
bool world_zone_focus_on_cell(int32_t column, int32_t row);

// An open object world ("objects" over a heap block, scratch "object temp"),
// current while open, a "city" pool recorded with the memory budget and the
// process's default pool. close() tears them down in reverse and drops the
// budget's records (memory_release_game_pools).
class world_load_stage {
public:
    world_load_stage() = default;
    world_load_stage(const world_load_stage&) = delete;
    world_load_stage& operator=(const world_load_stage&) = delete;
    ~world_load_stage() { close(); }

    // False (with whatever was set up undone) when a block or the world's
    // set-up fails.
    bool open(uint64_t city_bytes, uint32_t names);
    // Where the game's budget made no streaming allocators: one over two
    // heap blocks of these sizes, registered under `index` (its records in
    // `types`), and the zone types of a written world on it with the zone
    // container hooks (their names in `types`, which must outlive them). The
    // allocator gives nothing back before close; the stage must outlive its
    // registration.
    bool stream_zones(v_allocator* types, uint8_t index, uint64_t cpu_bytes, uint64_t gpu_bytes);
    void close();
    ebn_world* world() const { return m_world; }

    mempool city{"city"};

private:
    void* m_city_block = nullptr;
    void* m_scratch_block = nullptr;
    mempool m_scratch{"default"};
    v_allocator* m_previous_default = nullptr;
    ebn_world* m_world = nullptr;
    ebn_world* m_previous_world = nullptr;
    void* m_world_block = nullptr;
    mempool m_world_pool{"objects"};
    void* m_world_temp_block = nullptr;
    mempool m_world_temp{"object temp"};
    stream2_mempool_allocator m_allocator;
    void* m_cpu_block = nullptr;
    void* m_gpu_block = nullptr;
    bool m_open = false;
};
