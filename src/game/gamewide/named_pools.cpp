#include "game/gamewide/named_pools.h"

#include <cstdio>
#include <cstring>

#include "game/gamewide/named_pools_internal.h"
#include "game/objects/object_types.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/util/containers/llp_allocator.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

constexpr uint64_t KIB = 1024;
constexpr uint64_t MIB = 1024 * 1024;

using split_pool = split_mempool_template<mempool, mempool>;

constexpr uint32_t NAMED_OBJECTS = 2999;
constexpr uint64_t OBJECTS_SLACK = 51200;
constexpr uint64_t UI_BLOCK_BYTES = 8 * MIB;

// The pool objects live for the whole run; their blocks are the budget's.
mempool g_objects;
mempool g_containers;
split_pool g_perm_texture;
mempool g_mip_streaming_scratch;
page_mempool g_light_volumes;
split_pool g_font;
mempool g_dlc;
mempool g_city;
mempool g_audio;
split_pool g_cust_slots;
mempool g_cust_data;
mempool g_vehicle_info;
mempool g_player_normal_map;
mempool g_player_diffuse_map;
split_pool g_externalized_vehicle;
mempool g_anim_table;
mempool g_anim_network;
mempool g_weapon_upgrade;
page_mempool g_undergrowth;

named_pool_info g_table[NAMED_POOL_CAPACITY];
uint32_t g_table_count = 0;

void* g_ui_block = nullptr;
bool g_named_pools_created = false;

// Heap blocks the budget took, to be given back by memory_release_game_pools.
void* g_heap_blocks[NAMED_POOL_HEAP_BLOCKS];
uint32_t g_heap_block_count = 0;
uint64_t g_reserved = 0;

enum block_source { FROM_HEAP, FROM_PERMANENT };

// The pool that the small permanent blocks are carved from.
v_allocator* g_permanent = nullptr;

void stack_pool(mempool* pool, const char* name, uint64_t size, uint64_t align, block_source source)
{
    void* const block = source == FROM_HEAP      ? budget_heap_block(size, align)
                        : g_permanent != nullptr ? g_permanent->alloc(size, align)
                                                 : nullptr;
    if (block != nullptr) {
        pool->init(block, size, name, align, 0);
    } else {
        pool->set_name(name);
    }
    budget_record(name, pool, block != nullptr ? size : 0, 0);
}

// A CPU pool with its GPU pool beside it; the halves are named "<name> cpu"
// and "<name> gpu". The GPU half always comes from the heap.
void split(split_pool* pool, const char* name, uint64_t cpu_size, uint64_t cpu_align, uint64_t gpu_size,
           uint64_t gpu_align, block_source source)
{
    char cpu_name[32];
    char gpu_name[32];
    std::snprintf(cpu_name, sizeof(cpu_name), "%s cpu", name);
    std::snprintf(gpu_name, sizeof(gpu_name), "%s gpu", name);
    void* const cpu_block = source == FROM_HEAP      ? budget_heap_block(cpu_size, cpu_align)
                            : g_permanent != nullptr ? g_permanent->alloc(cpu_size, cpu_align)
                                                     : nullptr;
    void* const gpu_block = budget_heap_block(gpu_size, gpu_align);
    if (cpu_block != nullptr) {
        pool->init(cpu_block, cpu_size, cpu_name, cpu_align, 0);
    } else {
        pool->set_name(cpu_name);
    }
    if (gpu_block != nullptr) {
        pool->second_storage.init(gpu_block, gpu_size, gpu_name, gpu_align, 0);
    } else {
        pool->second_storage.set_name(gpu_name);
    }
    pool->set_second_pool(&pool->second_storage);
    budget_record(name, pool, cpu_block != nullptr ? cpu_size : 0, gpu_block != nullptr ? gpu_size : 0);
}

void page_pool(page_mempool* pool, const char* name, uint64_t size, uint64_t page, uint64_t align)
{
    void* const block = budget_heap_block(size, align);
    if (block != nullptr) {
        page_mempool_init(pool, block, size, page, name, align, 0);
    } else {
        pool->set_name(name);
    }
    budget_record(name, pool, block != nullptr ? size : 0, 0);
}

}  // namespace

void* budget_heap_block(uint64_t size, uint64_t align)
{
    if (size == 0 || g_heap_block_count >= NAMED_POOL_HEAP_BLOCKS) {
        return nullptr;
    }
    // The heap maps large blocks on demand: nothing here touches the pages,
    // so they become resident only as the pools hand them out.
    void* const block = heap_alloc_locked(size, align < 16 ? 16 : align);
    if (block != nullptr) {
        g_heap_blocks[g_heap_block_count++] = block;
        g_reserved += size;
    }
    return block;
}

void budget_record(const char* name, v_allocator* pool, uint64_t cpu_size, uint64_t gpu_size)
{
    if (g_table_count >= NAMED_POOL_CAPACITY) {
        return;
    }
    g_table[g_table_count++] = named_pool_info{name, pool, cpu_size, gpu_size};
}

void memory_create_game_pools(v_allocator* permanent)
{
    if (g_named_pools_created) {
        return;
    }
    g_named_pools_created = true;
    g_permanent = permanent;
    const uint64_t objects_size =
        round_up(world_memory_required(object_types_registered(), NAMED_OBJECTS) + OBJECTS_SLACK, 64 * KIB);
    stack_pool(&g_objects, "objects", objects_size, 4, FROM_HEAP);
    stack_pool(&g_containers, "containers", 4 * MIB, 4, FROM_HEAP);
    split(&g_perm_texture, "perm texture", 8 * KIB, 16, 8 * MIB, 16, FROM_PERMANENT);
    stack_pool(&g_mip_streaming_scratch, "mip_streaming_scratch", 1 * MIB, 4, FROM_HEAP);
    page_pool(&g_light_volumes, "light volumes", 1966080, 384, 16);
    split(&g_font, "font", 64 * KIB, 16, 17 * MIB, 16, FROM_PERMANENT);
    stack_pool(&g_dlc, "dlc", 2 * MIB, 4, FROM_PERMANENT);
    stack_pool(&g_city, "city", 6 * MIB, 4, FROM_PERMANENT);
    // The city pool stays closed until the city load opens it.
    g_city.state = ALLOCATOR_STATE_LOCKED;
    stack_pool(&g_audio, "audio", 32 * MIB, 16, FROM_HEAP);
    split(&g_cust_slots, "cust slots", 1 * MIB, 16, 86 * MIB, 256, FROM_HEAP);
    stack_pool(&g_cust_data, "cust data", 1 * MIB, 4, FROM_HEAP);
    stack_pool(&g_vehicle_info, "vehicle_info", 1 * MIB, 4, FROM_HEAP);
    stack_pool(&g_player_normal_map, "player normal map", 1024, 16, FROM_HEAP);
    stack_pool(&g_player_diffuse_map, "player diffuse map", 1024, 16, FROM_HEAP);
    split(&g_externalized_vehicle, "externalized vehicle", 256 * KIB, 256, 140 * MIB, 256, FROM_HEAP);
    stack_pool(&g_anim_table, "anim table", 768 * KIB, 4, FROM_HEAP);
    stack_pool(&g_anim_network, "anim network", 1 * MIB, 4, FROM_HEAP);
    stack_pool(&g_weapon_upgrade, "weapon upgrade", 128 * KIB, 16, FROM_PERMANENT);
    page_pool(&g_undergrowth, "undergrowth", 4 * MIB, 32, 16);

    memory_create_stream_allocators(permanent);

    g_ui_block = budget_heap_block(UI_BLOCK_BYTES, 16);
    if (permanent != nullptr) {
        llp_allocator_set_pool_all(permanent);
    }
}

void memory_release_game_pools()
{
    budget_stream_release();
    mempool* const stacks[] = {&g_objects,
                               &g_containers,
                               &g_mip_streaming_scratch,
                               &g_dlc,
                               &g_city,
                               &g_audio,
                               &g_cust_data,
                               &g_vehicle_info,
                               &g_player_normal_map,
                               &g_player_diffuse_map,
                               &g_anim_table,
                               &g_anim_network,
                               &g_weapon_upgrade};
    for (mempool* pool : stacks) {
        char name[ALLOCATOR_NAME_SIZE];
        std::memcpy(name, pool->name, sizeof(name));
        pool->init(nullptr, 0, name, 4, 0);
    }
    split_pool* const splits[] = {&g_perm_texture, &g_font, &g_cust_slots, &g_externalized_vehicle};
    for (split_pool* pool : splits) {
        char name[ALLOCATOR_NAME_SIZE];
        std::memcpy(name, pool->name, sizeof(name));
        pool->init(nullptr, 0, name, 4, 0);
        std::memcpy(name, pool->second_storage.name, sizeof(name));
        pool->second_storage.init(nullptr, 0, name, 4, 0);
    }
    page_mempool_init(&g_light_volumes, nullptr, 0, 384, "light volumes", 16, 0);
    page_mempool_init(&g_undergrowth, nullptr, 0, 32, "undergrowth", 16, 0);
    for (uint32_t i = 0; i < g_heap_block_count; ++i) {
        heap_free_locked(g_heap_blocks[i]);
    }
    g_heap_block_count = 0;
    g_reserved = 0;
    g_table_count = 0;
    g_ui_block = nullptr;
    g_named_pools_created = false;
}

v_allocator* game_pool_find(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g_table_count; ++i) {
        v_allocator* const pool = g_table[i].pool;
        if (string_equal_nocase(g_table[i].name, name) || string_equal_nocase(pool->name, name)) {
            return pool;
        }
        v_allocator* const second = pool->second_pool();
        if (second != nullptr && string_equal_nocase(second->name, name)) {
            return second;
        }
    }
    return nullptr;
}

bool game_pool_at(uint32_t index, named_pool_info* out)
{
    if (index >= g_table_count) {
        return false;
    }
    *out = g_table[index];
    return true;
}

void* memory_ui_block(uint64_t* size)
{
    if (size != nullptr) {
        *size = g_ui_block != nullptr ? UI_BLOCK_BYTES : 0;
    }
    return g_ui_block;
}

uint64_t memory_reserved_bytes()
{
    return g_reserved;
}
