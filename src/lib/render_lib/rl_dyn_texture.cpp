#include "lib/render_lib/rl_dyn_texture.h"

#include <atomic>

#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/threads/rwlock.h"

namespace {

struct rl_dyn_texture_slot {
    rl_dyn_texture_base* texture;
    int32_t handle;
};

struct rl_dyn_texture_registry {
    rwlock_mt lock;
    rl_dyn_texture_slot slots[RL_DYN_TEXTURE_SLOTS] = {};
    index_pool_node nodes[RL_DYN_TEXTURE_SLOTS];
    index_pool pool;
    bool ready = false;

    // Under the write lock.
    void ensure_ready()
    {
        if (!ready) {
            pool.init(slots, nodes, RL_DYN_TEXTURE_SLOTS);
            ready = true;
        }
    }
};

rl_dyn_texture_registry& dyn_registry()
{
    static rl_dyn_texture_registry registry;
    return registry;
}

std::atomic<uint32_t> g_dyn_texture_serial{0};

int32_t dyn_handle_slot(int32_t handle)
{
    return handle & 0xFFFF;
}

}  // namespace

rl_dyn_texture_base::rl_dyn_texture_base()
{
    rl_dyn_texture_registry& registry = dyn_registry();
    registry.lock.lock_write();
    const rwlock_guard_release lock(&registry.lock, true);
    registry.ensure_ready();
    const uint16_t slot = registry.pool.take();
    if (slot == INDEX_POOL_NONE) {
        return;
    }
    const uint32_t serial = g_dyn_texture_serial.fetch_add(1, std::memory_order_relaxed);
    handle = static_cast<int32_t>((((serial & 0x7FFF) | 0x100) << 16) | slot);
    registry.slots[slot] = {this, handle};
}

rl_dyn_texture_base::~rl_dyn_texture_base()
{
    if (handle == RL_DYN_TEXTURE_NO_HANDLE) {
        return;
    }
    rl_dyn_texture_registry& registry = dyn_registry();
    registry.lock.lock_write();
    const rwlock_guard_release lock(&registry.lock, true);
    const int32_t slot = dyn_handle_slot(handle);
    if (slot < RL_DYN_TEXTURE_SLOTS && registry.slots[slot].texture == this) {
        registry.slots[slot] = {};
        registry.pool.release(static_cast<uint16_t>(slot));
    }
}

bool rl_dyn_texture_is_handle(int32_t id)
{
    return id >= 0 && (id & 0x01000000) != 0;
}

rl_dyn_texture_base* rl_dyn_texture_from_handle(int32_t handle)
{
    if (!rl_dyn_texture_is_handle(handle) || dyn_handle_slot(handle) >= RL_DYN_TEXTURE_SLOTS) {
        return nullptr;
    }
    rl_dyn_texture_registry& registry = dyn_registry();
    registry.lock.lock_read();
    const rwlock_guard_release lock(&registry.lock, false);
    const rl_dyn_texture_slot& slot = registry.slots[dyn_handle_slot(handle)];
    return slot.handle == handle ? slot.texture : nullptr;
}

void rl_dyn_texture_registry_clear()
{
    rl_dyn_texture_registry& registry = dyn_registry();
    registry.lock.lock_write();
    const rwlock_guard_release lock(&registry.lock, true);
    for (rl_dyn_texture_slot& slot : registry.slots) {
        slot = {};
    }
    registry.ready = false;
}

void rl_dyn_texture_registry_destroy()
{
    rl_dyn_texture_registry_clear();
}
