#include "game/level/memory_locks.h"

#include <cstdio>
#include <cstring>

#include "game/gamewide/game_state.h"
#include "game/gamewide/named_pools.h"
#include "game/level/world_zones.h"
#include "lib/jolib/stream2/stream2_allocator.h"

namespace {

constexpr const char* PREGAME_LOCK_LABEL = "pregame split lock";
constexpr const char* VIDEO_LOCK_NAME = "ingame bink split lock";
constexpr const char* VIDEO_LOCK_FILE = "ingame bink lock";
constexpr uint32_t QUERY_LOCKED_LAYER = 1;
// Names of a split pool's parts keep 31 characters.
constexpr size_t PART_NAME_SIZE = 32;
constexpr uint64_t PART_ALIGNMENT = 16;

/// One lock: its pool over the blocks of one streaming allocator.
struct lock_slot {
    pregame_pool pool{PREGAME_LOCK_LABEL};
    stream2_allocator* source = nullptr;
    void* cpu_handle = nullptr;
    void* gpu_handle = nullptr;
};

// Eight pools, at most seven in use: the eighth keeps a lock that is being
// set up from ever reusing the slot of a live one.
lock_slot g_slots[PREGAME_LOCK_MAX + 1];
int32_t g_depth = 0;
lock_slot g_video;
bool g_video_locked = false;
bool g_video_query_lock = false;

// Takes the sizes from the allocator and sets the slot's pool up over them;
// false (nothing held) when the allocator cannot place them.
bool take(lock_slot* slot, stream2_allocator* source, uint64_t cpu_size, uint64_t gpu_size, const char* name,
          const char* file)
{
    if (source == nullptr || cpu_size == 0) {
        return false;
    }
    void* cpu_handle = nullptr;
    void* gpu_handle = nullptr;
    if (source->alloc(cpu_size, 1, &cpu_handle, gpu_size, 1, &gpu_handle, name, file, nullptr) !=
        STREAM2_ALLOC_PLACED) {
        return false;
    }
    void* cpu = nullptr;
    void* gpu = nullptr;
    source->addresses(cpu_handle, &cpu, gpu_handle, &gpu);
    if (cpu == nullptr || (gpu_size != 0 && gpu == nullptr)) {
        source->free(cpu_handle, gpu_handle, file);
        return false;
    }
    char part[PART_NAME_SIZE];
    std::snprintf(part, sizeof part, "%s cpu", name);
    slot->pool.init(cpu, cpu_size, part, PART_ALIGNMENT, 0);
    if (gpu_size != 0) {
        std::snprintf(part, sizeof part, "%s gpu", name);
        slot->pool.second_storage.init(gpu, gpu_size, part, PART_ALIGNMENT, 0);
        slot->pool.set_second_pool(&slot->pool.second_storage);
    } else {
        slot->pool.set_second_pool(nullptr);
    }
    slot->source = source;
    slot->cpu_handle = cpu_handle;
    slot->gpu_handle = gpu_handle;
    return true;
}

void give_back(lock_slot* slot)
{
    slot->pool.init(nullptr, 0, PREGAME_LOCK_LABEL, PART_ALIGNMENT, 0);
    slot->pool.second_storage.init(nullptr, 0, PREGAME_LOCK_LABEL, PART_ALIGNMENT, 0);
    slot->pool.set_second_pool(nullptr);
    if (slot->source != nullptr) {
        slot->source->on_loaded(slot->cpu_handle, slot->gpu_handle, PREGAME_LOCK_LABEL);
        slot->source->free(slot->cpu_handle, slot->gpu_handle, PREGAME_LOCK_LABEL);
    }
    slot->source = nullptr;
    slot->cpu_handle = nullptr;
    slot->gpu_handle = nullptr;
}

}  // namespace

pregame_pool* pregame_memory_lock(uint64_t cpu_size, uint64_t gpu_size, const char* name)
{
    if (game_state_is_on_stack(GAME_STATE_IN_GAME) || g_video_locked || g_depth >= PREGAME_LOCK_MAX) {
        return nullptr;
    }
    if (g_depth == 0) {
        memory_stream_set_activate(PREGAME_LOCK_SET);
    }
    const char* const label = name != nullptr ? name : PREGAME_LOCK_LABEL;
    lock_slot& slot = g_slots[g_depth];
    if (!take(&slot, stream2_allocator_from_index(PREGAME_LOCK_CATEGORY), cpu_size, gpu_size, label, label)) {
        if (g_depth == 0) {
            memory_stream_set_activate(PREGAME_UNLOCKED_SET);
        }
        return nullptr;
    }
    ++g_depth;
    return &slot.pool;
}

void pregame_memory_unlock(pregame_pool* pool)
{
    if (pool == nullptr || g_depth == 0 || pool != &g_slots[g_depth - 1].pool) {
        return;
    }
    give_back(&g_slots[g_depth - 1]);
    --g_depth;
    if (g_depth == 0) {
        memory_stream_set_activate(PREGAME_UNLOCKED_SET);
    }
}

int32_t pregame_memory_depth()
{
    return g_depth;
}

void pregame_free_sizes(uint64_t* cpu_bytes, uint64_t* gpu_bytes)
{
    uint64_t cpu = 0;
    uint64_t gpu = 0;
    if (stream2_allocator* const source = stream2_allocator_from_index(PREGAME_LOCK_CATEGORY)) {
        source->largest_alloc(&cpu, &gpu);
    }
    if (cpu_bytes != nullptr) {
        *cpu_bytes = cpu;
    }
    if (gpu_bytes != nullptr) {
        *gpu_bytes = gpu;
    }
}

pregame_pool* video_memory_lock()
{
    if (g_depth != 0 || g_video_locked) {
        return nullptr;
    }
    stream2_allocator_set* const world_set = memory_stream_set(PREGAME_UNLOCKED_SET);
    uint32_t category = VIDEO_LOCK_CATEGORY;
    bool query_lock = false;
    if (world_set != nullptr && stream2_allocator_set_covers_others(world_set)) {
        // Layer 1's queries would otherwise load into the memory taken.
        world_zone_set_query_lock(QUERY_LOCKED_LAYER, true, false);
        query_lock = true;
        stream2_allocator* const world = stream2_allocator_from_index(VIDEO_LOCK_WORLD_CATEGORY);
        if (world == nullptr || !world->is_empty()) {
            world_zone_set_query_lock(QUERY_LOCKED_LAYER, false, false);
            return nullptr;
        }
        category = VIDEO_LOCK_WORLD_CATEGORY;
    }
    stream2_allocator* const source = stream2_allocator_from_index(category);
    uint64_t cpu = 0;
    uint64_t gpu = 0;
    if (source != nullptr) {
        source->largest_alloc(&cpu, &gpu);
    }
    if (!take(&g_video, source, cpu, gpu, VIDEO_LOCK_NAME, VIDEO_LOCK_FILE)) {
        if (query_lock) {
            world_zone_set_query_lock(QUERY_LOCKED_LAYER, false, false);
        }
        return nullptr;
    }
    g_video_locked = true;
    g_video_query_lock = query_lock;
    return &g_video.pool;
}

void video_memory_unlock(pregame_pool* pool)
{
    // The blocks go back to the allocator they came from (remembered, not
    // chosen again: the sets may have changed since).
    if (!g_video_locked || pool != &g_video.pool || g_depth != 0) {
        return;
    }
    give_back(&g_video);
    if (g_video_query_lock) {
        world_zone_set_query_lock(QUERY_LOCKED_LAYER, false, false);
    }
    g_video_query_lock = false;
    g_video_locked = false;
}

bool video_memory_locked()
{
    return g_video_locked;
}

char* allocator_strdup(const char* text, v_allocator* allocator)
{
    if (text == nullptr || allocator == nullptr) {
        return nullptr;
    }
    const size_t size = std::strlen(text) + 1;
    auto* const copy = static_cast<char*>(allocator->alloc(size, 4));
    if (copy == nullptr || copy == ALLOCATOR_EMPTY_ALLOC) {
        return nullptr;
    }
    std::memcpy(copy, text, size);
    return copy;
}
