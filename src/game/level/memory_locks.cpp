#include "game/level/memory_locks.h"

#include <cstring>

#include "game/gamewide/game_state.h"
#include "lib/jolib/util/memory/pool_poison.h"
#include "platform/os/os.h"

namespace {

struct lock_slot {
    pregame_pool pool{"pregame split lock"};
    void* cpu_block = nullptr;
    uint64_t cpu_size = 0;
    void* gpu_block = nullptr;
    uint64_t gpu_size = 0;
};

// Eight pools, at most seven in use: the eighth keeps a lock that is being
// set up from ever reusing the slot of a live one.
lock_slot g_slots[PREGAME_LOCK_MAX + 1];
int32_t g_depth = 0;

void* take_block(uint64_t size)
{
    if (size == 0) {
        return nullptr;
    }
    void* block = os_vm_reserve(size);
    if (block && !os_vm_commit(block, size)) {
        os_vm_release(block, size);
        return nullptr;
    }
    return block;
}

void give_block(void* block, uint64_t size)
{
    if (block) {
        // The pool poisoned what it did not hand out; the address range may
        // be given to someone else next.
        pool_unpoison(block, size);
        os_vm_release(block, size);
    }
}

}  // namespace

pregame_pool* pregame_memory_lock(uint64_t cpu_size, uint64_t gpu_size, const char* name)
{
    if (game_state_is_on_stack(GAME_STATE_IN_GAME) || g_depth >= PREGAME_LOCK_MAX) {
        return nullptr;
    }
    void* const cpu = take_block(cpu_size);
    void* const gpu = take_block(gpu_size);
    if ((cpu_size && !cpu) || (gpu_size && !gpu)) {
        give_block(cpu, cpu_size);
        give_block(gpu, gpu_size);
        return nullptr;
    }
    lock_slot& slot = g_slots[g_depth];
    slot.cpu_block = cpu;
    slot.cpu_size = cpu_size;
    slot.gpu_block = gpu;
    slot.gpu_size = gpu_size;
    slot.pool.init(cpu, cpu_size, name ? name : "pregame split lock", 16, 0);
    if (gpu) {
        slot.pool.second_storage.init(gpu, gpu_size, name ? name : "pregame split lock", 16, 0);
        slot.pool.set_second_pool(&slot.pool.second_storage);
    } else {
        slot.pool.set_second_pool(nullptr);
    }
    ++g_depth;
    return &slot.pool;
}

void pregame_memory_unlock(pregame_pool* pool)
{
    if (!pool || g_depth == 0 || pool != &g_slots[g_depth - 1].pool) {
        return;
    }
    lock_slot& slot = g_slots[g_depth - 1];
    slot.pool.release_all();
    slot.pool.init(nullptr, 0, "pregame split lock", 16, 0);
    slot.pool.second_storage.init(nullptr, 0, "pregame split lock", 16, 0);
    slot.pool.set_second_pool(nullptr);
    give_block(slot.cpu_block, slot.cpu_size);
    give_block(slot.gpu_block, slot.gpu_size);
    slot.cpu_block = nullptr;
    slot.cpu_size = 0;
    slot.gpu_block = nullptr;
    slot.gpu_size = 0;
    --g_depth;
}

int32_t pregame_memory_depth()
{
    return g_depth;
}

char* allocator_strdup(const char* text, v_allocator* allocator)
{
    if (text == nullptr || allocator == nullptr) {
        return nullptr;
    }
    const size_t size = std::strlen(text) + 1;
    auto* const copy = static_cast<char*>(allocator->alloc(size, 4));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}
