#include "lib/jolib/util/containers/llp_allocator.h"

#include <cstring>

namespace {

// No lock: pools register in start-up code before other threads exist, and
// the by-name operations run on the main thread.
llp_allocator_base* g_pools[LLP_ALLOCATOR_REGISTRY_SIZE];
uint32_t g_pool_count = 0;
const char* g_groups[LLP_ALLOCATOR_REGISTRY_SIZE];
uint32_t g_group_count = 0;

bool same_group(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}

}  // namespace

bool llp_allocator_register(llp_allocator_base* pool)
{
    if (pool == nullptr || g_pool_count >= LLP_ALLOCATOR_REGISTRY_SIZE) {
        return false;
    }
    g_pools[g_pool_count++] = pool;
    for (uint32_t i = 0; i < g_group_count; ++i) {
        if (same_group(g_groups[i], pool->group)) {
            return true;
        }
    }
    // Pools that were destroyed leave their groups behind, so the list can
    // fill up even though the registry has room; the pool is still
    // registered and reached by any group name already listed.
    if (g_group_count < LLP_ALLOCATOR_REGISTRY_SIZE) {
        g_groups[g_group_count++] = pool->group;
    }
    return true;
}

void llp_allocator_unregister(llp_allocator_base* pool)
{
    for (uint32_t i = 0; i < g_pool_count; ++i) {
        if (g_pools[i] == pool) {
            std::memmove(&g_pools[i], &g_pools[i + 1], (g_pool_count - i - 1) * sizeof g_pools[0]);
            --g_pool_count;
            return;
        }
    }
}

void llp_allocator_set_pool_all(v_allocator* allocator)
{
    for (uint32_t i = 0; i < g_pool_count; ++i) {
        g_pools[i]->set_allocator(allocator);
    }
}

void llp_allocator_alloc_by_name(const char* group)
{
    for (uint32_t i = 0; i < g_pool_count; ++i) {
        if (same_group(g_pools[i]->group, group)) {
            g_pools[i]->acquire_storage();
        }
    }
}

void llp_allocator_free_by_name(const char* group)
{
    for (uint32_t i = 0; i < g_pool_count; ++i) {
        if (same_group(g_pools[i]->group, group)) {
            g_pools[i]->release_storage();
        }
    }
}

uint32_t llp_allocator_registered_count()
{
    return g_pool_count;
}

llp_allocator_base* llp_allocator_registered(uint32_t index)
{
    return index < g_pool_count ? g_pools[index] : nullptr;
}

uint32_t llp_allocator_group_count()
{
    return g_group_count;
}

const char* llp_allocator_group_name(uint32_t index)
{
    return index < g_group_count ? g_groups[index] : nullptr;
}

void* llp_allocator_vm_take(uint64_t bytes)
{
    void* block = os_vm_reserve(bytes);
    if (block == nullptr) {
        return nullptr;
    }
    if (!os_vm_commit(block, bytes)) {
        os_vm_release(block, bytes);
        return nullptr;
    }
    return block;
}

void llp_allocator_vm_give_back(void* block, uint64_t bytes)
{
    if (block != nullptr) {
        os_vm_release(block, bytes);
    }
}
