#include "game/level/world_load_setup.h"

#include "game/gamewide/named_pools.h"
#include "game/gamewide/named_pools_internal.h"
#include "game/level/city_zone.h"
#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"
#include "game/level/world_zones.h"
#include "game/level/zone_files.h"
#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/start/jolib.h"

namespace {

// The object world's scratch and the default pool's block.
constexpr uint64_t k_stage_object_temp_bytes = 2 * 1024 * 1024;
constexpr uint64_t k_stage_default_bytes = 1024 * 1024;
// Room past what the world's tables need, as the game's objects pool has.
constexpr uint64_t k_stage_world_slack = 64 * 1024;

}  // namespace

bool world_always_types_register(v_allocator* names, uint8_t allocator, stream2_prim_load_fn load,
                                 stream2_prim_unload_fn unload, stream2_container_hook always_unload)
{
    stream2_container_type_desc always;
    always.id = 27;
    always.name = stream2_container_type_name(27);
    always.default_allocator = allocator;
    always.unload = always_unload;
    stream2_prim_type_desc zone;
    zone.id = 29;
    zone.name = stream2_prim_type_name(29);
    zone.cpu_extension[0] = ".czn_pc";
    zone.gpu_extension[0] = ".gzn_pc";
    zone.cpu_alignment = 16;
    zone.gpu_alignment = 16;
    zone.flags = STREAM2_PTYPE_GPU_BLOCK;
    zone.load = load;
    zone.unload = unload;
    return stream2_container_type_register(&always, names) && stream2_prim_type_register(&zone, names);
}

bool world_zone_types_register(v_allocator* names, uint8_t allocator, bool slow, stream2_container_callback load,
                               stream2_container_hook unload)
{
    bool all = true;
    for (uint8_t id = 29; id <= 32; ++id) {
        stream2_container_type_desc type;
        type.id = id;
        type.name = stream2_container_type_name(id);
        type.default_allocator = allocator;
        type.load = load;
        type.unload = unload;
        all = all && stream2_container_type_register(&type, names);
    }
    for (const uint8_t id : {30, 31, 39, 44, 45}) {
        if (id == 30 && !slow) {
            continue;
        }
        stream2_prim_type_desc prim;
        prim.id = id;
        prim.name = stream2_prim_type_name(id);
        prim.cpu_alignment = 16;
        prim.flags = id == 39 ? STREAM2_PTYPE_NO_FILE_DATA : 0;
        all = all && stream2_prim_type_register(&prim, names);
    }
    return all;
}

void world_zones_reset()
{
    world_grid_reset();
    world_streamer_clear(world_streamer_get());
    city_zone_tables_clear();
    world_trigger_zones_clear();
    world_zone_locks_reset();
    world_zone_names_clear();
}

bool world_zone_focus_on_cell(int32_t column, int32_t row)
{
    vector3 min{};
    vector3 max{};
    world_zone_cell_bounds(column, row, &min, &max);
    world_zone_set_focus({(min.x + max.x) / 2.0f, 0.0f, (min.z + max.z) / 2.0f});
    return world_zone_stream_until_idle();
}

bool world_load_stage::open(uint64_t city_bytes, uint32_t names)
{
    close();
    m_open = true;
    m_previous_world = world_get_current();
    m_previous_default = jolib_default_pool();
    const uint64_t world_bytes = world_memory_required(OBJECT_TYPE_COUNT, names) + k_stage_world_slack;
    m_world_block = heap_alloc_locked(world_bytes, 16);
    m_world_temp_block = heap_alloc_locked(k_stage_object_temp_bytes, 16);
    m_city_block = heap_alloc_locked(city_bytes, 16);
    m_scratch_block = heap_alloc_locked(k_stage_default_bytes, 16);
    if (m_world_block == nullptr || m_world_temp_block == nullptr || m_city_block == nullptr ||
        m_scratch_block == nullptr) {
        close();
        return false;
    }
    m_world_pool.init(m_world_block, world_bytes, "objects", 4, 0);
    m_world_temp.init(m_world_temp_block, k_stage_object_temp_bytes, "object temp", 8, 0);
    m_world = new ebn_world();
    if (!m_world->init(&m_world_pool, &m_world_temp, OBJECT_TYPE_COUNT, names)) {
        close();
        return false;
    }
    m_world->open("world load");
    world_set_current(m_world);
    world_zones_reset();

    city.init(m_city_block, city_bytes, "city", 16, 0);
    budget_record("city", &city, city_bytes, 0);
    m_scratch.init(m_scratch_block, k_stage_default_bytes, "default", 16, 0);
    jolib_set_default_pool(&m_scratch);
    return true;
}

bool world_load_stage::stream_zones(v_allocator* types, uint8_t index, uint64_t cpu_bytes, uint64_t gpu_bytes)
{
    if (!m_open || m_cpu_block != nullptr) {
        return false;
    }
    m_cpu_block = heap_alloc_locked(cpu_bytes, 16);
    m_gpu_block = heap_alloc_locked(gpu_bytes, 16);
    if (m_cpu_block == nullptr || m_gpu_block == nullptr) {
        return false;
    }
    stream2_allocator_desc desc;
    stream2_allocator_desc_init(&desc);
    desc.index = index;
    desc.name = "world load zones";
    desc.source_allocator = types;
    desc.cpu_memory = m_cpu_block;
    desc.cpu_size = cpu_bytes;
    desc.cpu_alignment = 16;
    desc.gpu_memory = m_gpu_block;
    desc.gpu_size = gpu_bytes;
    desc.gpu_alignment = 16;
    return stream2_mempool_allocator_setup(&m_allocator, &desc, nullptr) &&
           stream2_allocator_register(&m_allocator, &desc) == &m_allocator &&
           world_always_types_register(types, index, nullptr, nullptr, zone_container_unload) &&
           world_zone_types_register(types, index, true, zone_container_load, zone_container_unload);
}

void world_load_stage::close()
{
    if (!m_open) {
        return;
    }
    m_open = false;
    if (m_world != nullptr) {
        world_zones_reset();
        // The classes' pools live in the world's block: torn down before it.
        object_types_teardown_pools();
        delete m_world;
        m_world = nullptr;
        world_set_current(m_previous_world);
        jolib_set_default_pool(m_previous_default);
    }
    // The budget forgets "city" before its pool goes.
    memory_release_game_pools();
    city.init(nullptr, 0, "city", 16, 0);
    m_scratch.init(nullptr, 0, "default", 16, 0);
    m_world_pool.init(nullptr, 0, "objects", 4, 0);
    m_world_temp.init(nullptr, 0, "object temp", 8, 0);
    m_allocator.release();
    for (void** block :
         {&m_city_block, &m_scratch_block, &m_world_block, &m_world_temp_block, &m_cpu_block, &m_gpu_block}) {
        if (*block != nullptr) {
            heap_free_locked(*block);
            *block = nullptr;
        }
    }
}
