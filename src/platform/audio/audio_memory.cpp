// The memory manager: the caller's hooks, and pools that are arenas over
// blocks the caller owns (first fit, 16-byte alignment, free blocks merged
// with their neighbours). The free list lives inside each pool's block.
#include <cstdio>
#include <cstring>

#include "platform/audio/audio_internal.h"
#include "platform/os/os.h"

namespace audio_internal {
namespace {

constexpr uint32_t k_max_pools = 32;
constexpr size_t k_align = 16;

// Header in front of every arena piece, free or used.
struct piece {
    size_t size;  // bytes after the header
    piece* next_free;
};
static_assert(sizeof(piece) == k_align);

struct arena_pool {
    bool used = false;
    uint8_t* begin = nullptr;
    size_t size = 0;
    piece* free_list = nullptr;
    size_t free_bytes = 0;
    char name[32] = {};
};

os_critical_section g_memory_mutex;  // guards the pool table and every arena
AkMemSettings g_settings;
bool g_ready = false;
arena_pool g_pools[k_max_pools];

void* arena_alloc(arena_pool& p, size_t size)
{
    size = (size + k_align - 1) & ~(k_align - 1);
    piece** link = &p.free_list;
    for (piece* f = p.free_list; f != nullptr; link = &f->next_free, f = f->next_free) {
        if (f->size < size) {
            continue;
        }
        if (f->size >= size + 2 * sizeof(piece)) {
            auto* rest = reinterpret_cast<piece*>(reinterpret_cast<uint8_t*>(f + 1) + size);
            rest->size = f->size - size - sizeof(piece);
            rest->next_free = f->next_free;
            *link = rest;
            f->size = size;
            p.free_bytes -= size + sizeof(piece);
        } else {
            *link = f->next_free;
            p.free_bytes -= f->size;
        }
        f->next_free = nullptr;
        return f + 1;
    }
    return nullptr;
}

void arena_free(arena_pool& p, void* block)
{
    piece* f = static_cast<piece*>(block) - 1;
    p.free_bytes += f->size;
    // Keep the list in address order so neighbours merge.
    piece* prev = nullptr;
    piece* next = p.free_list;
    while (next != nullptr && next < f) {
        prev = next;
        next = next->next_free;
    }
    f->next_free = next;
    if (next != nullptr && reinterpret_cast<uint8_t*>(f + 1) + f->size == reinterpret_cast<uint8_t*>(next)) {
        f->size += sizeof(piece) + next->size;
        f->next_free = next->next_free;
        p.free_bytes += sizeof(piece);
    }
    if (prev != nullptr && reinterpret_cast<uint8_t*>(prev + 1) + prev->size == reinterpret_cast<uint8_t*>(f)) {
        prev->size += sizeof(piece) + f->size;
        prev->next_free = f->next_free;
        p.free_bytes += sizeof(piece);
    } else if (prev != nullptr) {
        prev->next_free = f;
    } else {
        p.free_list = f;
    }
}

thread_local int t_call_depth = 0;

}  // namespace

call_scope::call_scope()
{
    ++t_call_depth;
}
call_scope::~call_scope()
{
    --t_call_depth;
}

bool memory_ready()
{
    const os_critical_section_scope lock(g_memory_mutex);
    return g_ready;
}

void* memory_alloc(size_t size, AkMemPoolId pool_id)
{
    const os_critical_section_scope lock(g_memory_mutex);
    if (!g_ready) {
        return nullptr;
    }
    if (pool_id < 0) {
        return g_settings.allocate(size);
    }
    if (pool_id >= static_cast<AkMemPoolId>(k_max_pools) || !g_pools[pool_id].used) {
        return nullptr;
    }
    return arena_alloc(g_pools[pool_id], size);
}

void memory_free(void* block, AkMemPoolId pool_id)
{
    if (block == nullptr) {
        return;
    }
    const os_critical_section_scope lock(g_memory_mutex);
    if (pool_id < 0) {
        g_settings.free(block);
    } else if (pool_id < static_cast<AkMemPoolId>(k_max_pools) && g_pools[pool_id].used) {
        arena_free(g_pools[pool_id], block);
    }
}

bool pool_valid(AkMemPoolId pool_id)
{
    const os_critical_section_scope lock(g_memory_mutex);
    return pool_id >= 0 && pool_id < static_cast<AkMemPoolId>(k_max_pools) && g_pools[pool_id].used;
}

}  // namespace audio_internal

using namespace audio_internal;

bool audio_inside_call()
{
    return t_call_depth > 0;
}

namespace AK::MemoryMgr {

AKRESULT Init(const AkMemSettings* settings)
{
    const call_scope scope;
    AKRESULT result = AK_Fail;
    {
        const os_critical_section_scope lock(g_memory_mutex);
        if (!g_ready && settings != nullptr && settings->allocate != nullptr && settings->free != nullptr &&
            settings->max_pools <= k_max_pools) {
            g_settings = *settings;
            g_ready = true;
            for (arena_pool& p : g_pools) {
                p = arena_pool{};
            }
            result = AK_Success;
        }
    }
    return active_backend().note("MemoryMgr::Init", "", result);
}

AkMemPoolId CreatePool(void* block, uint32_t size, uint32_t block_size, uint32_t attributes, uint32_t alignment)
{
    const call_scope scope;
    AkMemPoolId id = AK_INVALID_POOL_ID;
    {
        const os_critical_section_scope lock(g_memory_mutex);
        // Align the arena's start; the pieces keep 16-byte alignment after.
        const auto at = reinterpret_cast<uintptr_t>(block);
        const size_t skip = (k_align - at % k_align) % k_align;
        if (g_ready && block != nullptr && size >= skip + 2 * sizeof(piece)) {
            for (uint32_t i = 0; i < g_settings.max_pools; ++i) {
                arena_pool& p = g_pools[i];
                if (p.used) {
                    continue;
                }
                p = arena_pool{};
                p.used = true;
                p.begin = static_cast<uint8_t*>(block) + skip;
                p.size = (size - skip) & ~(k_align - 1);
                p.free_list = reinterpret_cast<piece*>(p.begin);
                p.free_list->size = p.size - sizeof(piece);
                p.free_list->next_free = nullptr;
                p.free_bytes = p.free_list->size;
                id = static_cast<AkMemPoolId>(i);
                break;
            }
        }
    }
    char args[96];
    std::snprintf(args, sizeof args, "%u, %u, %u, %u", size, block_size, attributes, alignment);
    active_backend().note("MemoryMgr::CreatePool", args, id >= 0 ? AK_Success : AK_Fail);
    return id;
}

AKRESULT SetPoolName(AkMemPoolId pool_id, const char* name)
{
    const call_scope scope;
    AKRESULT result = AK_Fail;
    {
        const os_critical_section_scope lock(g_memory_mutex);
        if (pool_id >= 0 && pool_id < static_cast<AkMemPoolId>(k_max_pools) && g_pools[pool_id].used) {
            std::snprintf(g_pools[pool_id].name, sizeof g_pools[pool_id].name, "%s", name != nullptr ? name : "");
            result = AK_Success;
        }
    }
    char args[64];
    std::snprintf(args, sizeof args, "%d, \"%s\"", pool_id, name != nullptr ? name : "");
    return active_backend().note("MemoryMgr::SetPoolName", args, result);
}

void Term()
{
    const call_scope scope;
    {
        const os_critical_section_scope lock(g_memory_mutex);
        g_ready = false;
        for (arena_pool& p : g_pools) {
            p = arena_pool{};
        }
    }
    active_backend().note("MemoryMgr::Term", "", AK_Success);
}

}  // namespace AK::MemoryMgr

int64_t audio_pool_free_bytes(AkMemPoolId pool_id)
{
    const os_critical_section_scope lock(g_memory_mutex);
    if (pool_id < 0 || pool_id >= static_cast<AkMemPoolId>(k_max_pools) || !g_pools[pool_id].used) {
        return -1;
    }
    return static_cast<int64_t>(g_pools[pool_id].free_bytes);
}
