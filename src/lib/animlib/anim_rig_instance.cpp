#include "lib/animlib/anim_rig_instance.h"

#include <cstring>

#include "lib/animlib/anim_bone_override.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_pose_job.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/threads/rwlock.h"

namespace {

// Bytes of one skeleton bone in a pose: skinning and model matrices and the
// bone state.
constexpr uint64_t k_pose_bytes_per_bone = 2 * sizeof(matrix43) + sizeof(anim_bone_state);
static_assert(k_pose_bytes_per_bone == 108);
constexpr uint64_t k_buffer_alignment = 16;

struct bone_pool_spec {
    const char* name;
    uint64_t size;
    uint64_t page;
};
constexpr bone_pool_spec k_small_pool = {"Animlib small bone pool", 172800, 16};
constexpr bone_pool_spec k_large_pool = {"Animlib large bone pool", 1175040, 32};
constexpr bone_pool_spec k_aim_pool = {"Animlib parent aim bone pool", 16384, 128};

// The rings of the instance pool and the override records with theirs.
struct instance_pools {
    locked_index_pool instances;
    index_pool_node instance_nodes[ANIM_RIG_INSTANCE_MAX];
    locked_index_pool overrides;
    index_pool_node override_nodes[ANIM_OVERRIDE_RECORD_MAX];
    anim_override_record override_records[ANIM_OVERRIDE_RECORD_MAX];
};
instance_pools g_pools;

// The three page pools over blocks taken from the heap at the first
// start-up. Page pools belong to one thread at a time: every take and give
// back runs under g_bone_lock, since destruction may come from any thread.
// Lock order: the instance pool's lock, then this one.
struct bone_pools {
    void* small_block = nullptr;
    void* large_block = nullptr;
    void* aim_block = nullptr;
    page_mempool small;
    page_mempool large;
    page_mempool aim;
    rwlock_cs lock;
};
bone_pools g_bones;

void* bone_alloc(page_mempool& pool, uint64_t bytes)
{
    g_bones.lock.lock_write();
    void* const p = pool.alloc(bytes, k_buffer_alignment);
    g_bones.lock.unlock_write();
    return p;
}

void bone_free(page_mempool& pool, void* p)
{
    if (p != nullptr) {
        g_bones.lock.lock_write();
        pool.free(p);
        g_bones.lock.unlock_write();
    }
}

bool take_block(void** block, const bone_pool_spec& spec, page_mempool* pool)
{
    if (*block == nullptr) {
        *block = heap_alloc_locked(spec.size, k_buffer_alignment);
        if (*block == nullptr) {
            return false;
        }
    }
    page_mempool_init(pool, *block, spec.size, spec.page, spec.name, k_buffer_alignment, 0);
    return true;
}

anim_rig_instance* record_at(int32_t handle)
{
    return &g_anim_rig_instances[handle];
}

// Gives the pose back; the caller holds the bone pools' lock.
void release_pose_locked(anim_rig_instance* inst)
{
    if (inst->pose_allocation != nullptr) {
        ((inst->flags & ANIM_INSTANCE_SMALL_POOL) != 0 ? g_bones.small : g_bones.large).free(inst->pose_allocation);
    }
    inst->pose_allocation = nullptr;
    inst->skinning = nullptr;
    inst->model = nullptr;
    inst->bone_states = nullptr;
    inst->bones_valid = 0;
    inst->flags &= static_cast<uint8_t>(~ANIM_INSTANCE_SMALL_POOL);
}

void release_pose(anim_rig_instance* inst)
{
    g_bones.lock.lock_write();
    release_pose_locked(inst);
    g_bones.lock.unlock_write();
}

bool take_pose(anim_rig_instance* inst)
{
    const int32_t bones = inst->skeleton->bone_count;
    const bool small = bones < ANIM_SMALL_POSE_BONES;
    // A skeleton without bones still gets a block, so that "has a pose"
    // stays the same as "has an allocation".
    const uint64_t bytes = bones > 0 ? k_pose_bytes_per_bone * static_cast<uint64_t>(bones) : k_buffer_alignment;
    void* const block = bone_alloc(small ? g_bones.small : g_bones.large, bytes);
    if (block == nullptr) {
        return false;
    }
    auto* const bytes_at = static_cast<uint8_t*>(block);
    const uint64_t matrices = sizeof(matrix43) * static_cast<uint64_t>(bones);
    inst->pose_allocation = block;
    inst->skinning = reinterpret_cast<matrix43*>(bytes_at);
    inst->model = reinterpret_cast<matrix43*>(bytes_at + matrices);
    inst->bone_states = reinterpret_cast<anim_bone_state*>(bytes_at + 2 * matrices);
    std::memset(inst->bone_states, 0, sizeof(anim_bone_state) * static_cast<uint64_t>(bones));
    inst->bones_valid = 0;
    if (small) {
        inst->flags |= ANIM_INSTANCE_SMALL_POOL;
    } else {
        inst->flags &= static_cast<uint8_t>(~ANIM_INSTANCE_SMALL_POOL);
    }
    return true;
}

void release_parent_map(anim_rig_instance* inst)
{
    bone_free(g_bones.aim, inst->parent_bone_map);
    inst->parent_bone_map = nullptr;
    inst->parent_handle = -1;
}

void initialise(anim_rig_instance* inst, int32_t handle, const anim_rig* rig, int32_t skeleton_id)
{
    *inst = anim_rig_instance{};
    inst->own_handle = handle;
    inst->primary_id = -1;
    inst->speed = 1.0f;
    for (anim_active_entry& e : inst->active) {
        anim_active_entry_clear(&e);
    }
    inst->rig = rig;
    inst->rig_value = rig != nullptr ? rig->value : 0;
    inst->parent_handle = -1;
    inst->bounds_min = {-0.5f, 0.0f, -0.5f, 0.0f};
    inst->bounds_max = {0.5f, 1.8f, 0.5f, 0.0f};
    inst->skeleton = anim_skeleton_find(skeleton_id);
}

}  // namespace

// The "object pool" memory of the instances (their free and used rings are
// in g_pools).
anim_rig_instance g_anim_rig_instances[ANIM_RIG_INSTANCE_MAX];

bool anim_rigs_init()
{
    anim_rig_registry_clear();
    anim_clip_table_clear();
    anim_skeleton_table_reset();
    g_pools.instances.init(g_anim_rig_instances, g_pools.instance_nodes, ANIM_RIG_INSTANCE_MAX);
    for (anim_rig_instance& r : g_anim_rig_instances) {
        r = anim_rig_instance{};
        r.own_handle = -1;
    }
    g_pools.overrides.init(g_pools.override_records, g_pools.override_nodes, ANIM_OVERRIDE_RECORD_MAX);
    return take_block(&g_bones.small_block, k_small_pool, &g_bones.small) &&
           take_block(&g_bones.large_block, k_large_pool, &g_bones.large) &&
           take_block(&g_bones.aim_block, k_aim_pool, &g_bones.aim);
}

void anim_rigs_release()
{
    anim_rig_registry_release();
    anim_clip_table_release();
}

int32_t anim_rig_instance_create(const anim_rig* rig, int32_t skeleton_id)
{
    // The record is filled before the lock is left, so that a frame tick on
    // another thread never walks a half-made instance.
    g_pools.instances.lock_write();
    const uint16_t index = g_pools.instances.take();
    if (index != INDEX_POOL_NONE) {
        initialise(record_at(index), index, rig, skeleton_id);
    }
    g_pools.instances.unlock_write();
    return index == INDEX_POOL_NONE ? -1 : int32_t{index};
}

int32_t anim_rig_create_instance(const anim_rig* rig, int32_t skeleton_id)
{
    return anim_rig_instance_create(rig, skeleton_id);
}

void anim_rig_instance_destroy(int32_t handle)
{
    const anim_rig_instance* const posed = anim_rig_instance_from_handle(handle);
    if (posed != nullptr && anim_instance_pending(posed)) {
        debug_warning(false, "anim", "rig instance %d destroyed while its pose job runs: finishing the pose jobs first",
                      handle);
        anim_pose_jobs_finish();
    }
    g_pools.instances.lock_write();
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr) {
        g_pools.instances.unlock_write();
        return;
    }
    while (inst->active_count > 0) {
        anim_active_remove(inst, 0);
    }
    release_pose(inst);
    if (inst->override_slots != nullptr) {
        g_pools.overrides.release(static_cast<uint16_t>(inst->override_slots - g_pools.override_records));
        inst->override_slots = nullptr;
    }
    release_parent_map(inst);
    inst->owner = nullptr;
    inst->own_handle = -1;
    g_pools.instances.release(static_cast<uint16_t>(handle));
    g_pools.instances.unlock_write();
}

bool anim_rig_instance_uses_skeleton(const anim_skeleton* skeleton)
{
    for (int32_t h = 0; h < ANIM_RIG_INSTANCE_MAX; ++h) {
        const anim_rig_instance* const inst = anim_rig_instance_from_handle(h);
        if (inst != nullptr && inst->skeleton == skeleton) {
            return true;
        }
    }
    return false;
}

bool anim_alloc_pose(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr || inst->skeleton == nullptr) {
        return false;
    }
    if (inst->pose_allocation == nullptr && !take_pose(inst)) {
        return false;
    }
    inst->release_countdown = ANIM_RELEASE_FRAMES;
    return true;
}

void anim_frame_tick(bool /*clear_curves*/)
{
    // Curve buffers are not taken yet, so there are no curve counts to clear
    // and no curve buffer nodes to count down.
    locked_index_pool& pool = g_pools.instances;
    pool.lock_write();
    g_bones.lock.lock_write();
    uint16_t index = pool.used_list.head;
    for (uint16_t n = 0; n < pool.used_list.count; ++n, index = pool.nodes[index].next) {
        anim_rig_instance* const inst = record_at(index);
        // Only a pose held counts down, so an idle counter never runs away.
        // Whether a pose is held changes from instance to instance: counted
        // without a branch, so that only the rare release is one.
        const int32_t held = inst->pose_allocation != nullptr ? 1 : 0;
        inst->release_countdown -= held;
        if ((held & (inst->release_countdown <= 0 ? 1 : 0)) != 0) {
            release_pose_locked(inst);
        }
    }
    g_bones.lock.unlock_write();
    pool.unlock_write();
}

void anim_set_skeleton(int32_t handle, int32_t skeleton_id)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr) {
        return;
    }
    const bool posed = inst->pose_allocation != nullptr;
    release_pose(inst);
    inst->skeleton = anim_skeleton_find(skeleton_id);
    if (posed && inst->skeleton != nullptr) {
        take_pose(inst);
    }
}

void anim_set_rig(int32_t handle, const anim_rig* rig)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst != nullptr) {
        inst->rig = rig;
        inst->rig_value = rig != nullptr ? rig->value : 0;
    }
}

void anim_set_owner(int32_t handle, human* owner)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst != nullptr) {
        inst->owner = owner;
    }
}

bool anim_set_parent(int32_t handle, int32_t parent)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr) {
        return false;
    }
    if (parent == -1) {
        release_parent_map(inst);
        return true;
    }
    const anim_rig_instance* const source = anim_rig_instance_from_handle(parent);
    if (source == nullptr || source == inst) {
        return false;
    }
    release_parent_map(inst);
    const int32_t rig_bones = inst->rig != nullptr ? inst->rig->bone_count : 0;
    const uint64_t bytes = (sizeof(int16_t) * static_cast<uint64_t>(rig_bones) + 15) & ~uint64_t{15};
    auto* const map = static_cast<int16_t*>(bone_alloc(g_bones.aim, bytes > 0 ? bytes : 16));
    if (map == nullptr) {
        return false;
    }
    std::memset(map, 0xFF, sizeof(int16_t) * static_cast<uint64_t>(rig_bones));
    const anim_skeleton* const skeleton = inst->skeleton;
    if (skeleton != nullptr && skeleton->bone_count >= 1 && skeleton->bone_count <= rig_bones) {
        for (int32_t j = 0; j < skeleton->bone_count; ++j) {
            const int32_t bone = skeleton->skeleton_to_rig[j];
            const int32_t match = anim_rig_bone_by_name(source->rig, anim_rig_bone_name(inst->rig, bone));
            if (bone >= 0 && bone < rig_bones && match >= 0 && source->skeleton != nullptr) {
                map[bone] = source->skeleton->rig_to_skeleton[match];
            }
        }
    }
    inst->parent_bone_map = map;
    inst->parent_handle = parent;
    return true;
}

void anim_set_parent_bone(int32_t handle, int32_t bone, int32_t parent_bone)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst != nullptr && inst->parent_bone_map != nullptr && inst->rig != nullptr && bone >= 0 &&
        bone < inst->rig->bone_count) {
        inst->parent_bone_map[bone] = static_cast<int16_t>(parent_bone);
    }
}

void anim_set_bones_valid(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst != nullptr) {
        inst->bones_valid = 1;
    }
}

bool anim_is_evaluated(int32_t handle)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr && (inst->flags & ANIM_INSTANCE_EVALUATED) != 0;
}

void anim_clear_evaluated(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst != nullptr) {
        inst->flags &= static_cast<uint8_t>(~ANIM_INSTANCE_EVALUATED);
    }
}

void anim_clear_bone_states(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst != nullptr && inst->bone_states != nullptr && inst->skeleton != nullptr) {
        std::memset(inst->bone_states, 0, sizeof(anim_bone_state) * static_cast<uint64_t>(inst->skeleton->bone_count));
    }
}

bool anim_alloc_override_slots(int32_t handle)
{
    anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr) {
        return false;
    }
    if (inst->override_slots == nullptr) {
        const uint16_t index = g_pools.overrides.take();
        if (index == INDEX_POOL_NONE) {
            return false;
        }
        // Records are not cleared when taken: every slot is written before
        // its bone state names it.
        inst->override_slots = &g_pools.override_records[index];
    }
    return true;
}

bool anim_get_bones(int32_t handle, const matrix43** out)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    *out = inst != nullptr ? inst->model : nullptr;
    return inst != nullptr && inst->bones_valid != 0;
}

matrix43* anim_get_pose_buffer(int32_t handle)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr ? inst->skinning : nullptr;
}

matrix43* anim_get_skin_matrices(int32_t handle)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr && inst->pose_allocation != nullptr ? inst->skinning : nullptr;
}

const anim_rig* anim_get_rig(int32_t handle)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr ? inst->rig : nullptr;
}

int32_t anim_bone_count(int32_t handle)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    return inst != nullptr && inst->skeleton != nullptr ? inst->skeleton->bone_count : 0;
}

bool anim_get_bounds(int32_t handle, vector3* out_min, vector3* out_max)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr) {
        return false;
    }
    *out_min = {inst->bounds_min.x, inst->bounds_min.y, inst->bounds_min.z};
    *out_max = {inst->bounds_max.x, inst->bounds_max.y, inst->bounds_max.z};
    return true;
}
