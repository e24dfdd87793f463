// Rig instances: the animation state of one animated object (its rig, its
// skeleton, nine active animations and its pose buffers), in a pool of 400
// addressed by integer handles. Every call resolves the handle first and
// does nothing (0, -1, false or null) when it does not resolve.
//
// Threads: create and destroy may be called from any thread (they take the
// pool's lock); everything else runs on the main thread.
//
// Pose buffers are transient: anim_alloc_pose keeps them for two more
// anim_frame_ticks, after which their pages go back to the bone pools. A
// pointer from anim_get_bones or anim_get_pose_buffer is good for the frame
// it was taken in; kept across frames it reads freed (and reused) memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/animlib/anim_active.h"
#include "lib/jolib/util/math/math_types.h"

struct anim_rig;
struct anim_skeleton;
struct anim_curve_entry;
struct anim_curve_node;
struct anim_override_record;
struct human;

constexpr int32_t ANIM_RIG_INSTANCE_MAX = 400;
constexpr int32_t ANIM_OVERRIDE_RECORD_MAX = 400;
// Skeletons with fewer bones take their pose from the small bone pool.
constexpr int32_t ANIM_SMALL_POSE_BONES = 32;
constexpr int32_t ANIM_RELEASE_FRAMES = 2;

// Instance flags.
constexpr uint8_t ANIM_INSTANCE_HOLD = 1u << 0;
constexpr uint8_t ANIM_INSTANCE_JOB_PENDING = 1u << 1;
constexpr uint8_t ANIM_INSTANCE_EVALUATED = 1u << 3;
constexpr uint8_t ANIM_INSTANCE_SMALL_POOL = 1u << 4;

/// Per skeleton bone, beside its matrices (12 bytes).
struct anim_bone_state {
    uint8_t flags;
    int32_t override_slot;  // 0..14
    int32_t override_mode;  // 1..8
};
static_assert(sizeof(anim_bone_state) == 12);

/// The instance's flag word. A pose job sets bit 3 and clears bit 1 on a
/// worker while the main thread reads the word, so it is atomic; copying a
/// record (only ever done while no job owns it) copies the bits.
struct anim_instance_flags : std::atomic<uint8_t> {
    anim_instance_flags() : std::atomic<uint8_t>(0) {}
    anim_instance_flags(const anim_instance_flags& o) : std::atomic<uint8_t>(o.load(std::memory_order_relaxed)) {}
    anim_instance_flags& operator=(const anim_instance_flags& o)
    {
        store(o.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }
};

/// One rig instance.
struct anim_rig_instance {
    matrix43* skinning;  // per skeleton bone, in the pose allocation
    matrix43* model;     // per skeleton bone, in the pose allocation
    anim_bone_state* bone_states;
    anim_curve_entry* curve_buffer;
    anim_curve_node* curve_node;
    const anim_rig* rig;
    int32_t parent_handle;     // -1: none
    int16_t* parent_bone_map;  // per rig bone: the parent's skeleton bone, -1
    uint8_t bones_valid;       // model matrices built since the pose was taken
    anim_skeleton* skeleton;
    int32_t own_handle;  // -1 while free
    human* owner;
    int32_t active_count;
    int32_t primary_id;
    float phase;
    float previous_phase;
    float speed;
    anim_instance_flags flags;
    uint8_t curve_entry_count;
    uint8_t root_scale_set;
    anim_active_entry active[ANIM_ACTIVE_MAX];
    anim_override_record* override_slots;
    vector3 root_scale;
    vector4 bounds_min;
    vector4 bounds_max;
    int32_t release_countdown;
    void* pose_allocation;
    float tick_remainder;
    uint64_t rig_value;
};

// Start-up: clears the rig registry and the skeleton table, empties the
// instance and override pools and sets up the three bone pools (their blocks
// are taken from the general heap once). Main thread, with no instance in
// use elsewhere.
bool anim_rigs_init();
// Release step: empties the rig registry.
void anim_rigs_release();

// A free record initialised for the rig and the first skeleton slot of the
// id (none when the id has no slot: such an instance takes no pose); its
// handle, or -1 when all 400 are in use. Any thread.
int32_t anim_rig_instance_create(const anim_rig* rig, int32_t skeleton_id);
int32_t anim_rig_create_instance(const anim_rig* rig, int32_t skeleton_id);
// Removes the active animations, gives back the pose, the override record
// and the parent bone map, and frees the record. Any thread. An instance
// whose pose job is still pending first waits for the frame's pose jobs
// (anim_pose_jobs_finish, main thread), so no job meets a freed record.
void anim_rig_instance_destroy(int32_t handle);
// The pool's records, by handle (anim_rig_instance_from_handle reads them).
extern anim_rig_instance g_anim_rig_instances[ANIM_RIG_INSTANCE_MAX];

// The record, or null when the handle does not name a live instance: an
// index and one comparison, inline since every call of the API starts here.
inline anim_rig_instance* anim_rig_instance_from_handle(int32_t handle)
{
    if (handle < 0 || handle >= ANIM_RIG_INSTANCE_MAX) {
        return nullptr;
    }
    anim_rig_instance* const inst = &g_anim_rig_instances[handle];
    return inst->own_handle == handle ? inst : nullptr;
}
// Whether a live instance uses the skeleton slot.
bool anim_rig_instance_uses_skeleton(const anim_skeleton* skeleton);

// Takes (or keeps) the pose buffers for two more frame ticks: bone count x
// 108 bytes from the small bone pool below 32 bones, else the large one.
// False without a skeleton or when the pool has no room.
bool anim_alloc_pose(int32_t handle);
// Once a frame: counts down every pose allocation and gives back those that
// reach 0 (pointers and bones valid cleared).
void anim_frame_tick(bool clear_curves);
// Binds another skeleton; a pose held is given back and taken again for the
// new bone count.
void anim_set_skeleton(int32_t handle, int32_t skeleton_id);
void anim_set_rig(int32_t handle, const anim_rig* rig);
void anim_set_owner(int32_t handle, human* owner);
// Follows the bones of `parent` by name (-1: follow nothing, the map goes
// back). False, with nothing changed, when either handle does not resolve or
// the parent is the instance itself; false without a parent when the map
// finds no room.
bool anim_set_parent(int32_t handle, int32_t parent);
void anim_set_parent_bone(int32_t handle, int32_t bone, int32_t parent_bone);
void anim_set_bones_valid(int32_t handle);
bool anim_is_evaluated(int32_t handle);
// Whether the instance's pose job is queued and has not ended (acquire: once
// false, everything the job wrote is visible).
inline bool anim_instance_pending(const anim_rig_instance* inst)
{
    return (inst->flags.load(std::memory_order_acquire) & ANIM_INSTANCE_JOB_PENDING) != 0;
}
void anim_clear_evaluated(int32_t handle);
void anim_clear_bone_states(int32_t handle);
// Takes the override record when there is none; false when none could be had.
bool anim_alloc_override_slots(int32_t handle);

// ---- buffers and rig ----

// The model matrices in *out (null without a pose); returns bones valid.
bool anim_get_bones(int32_t handle, const matrix43** out);
matrix43* anim_get_pose_buffer(int32_t handle);
matrix43* anim_get_skin_matrices(int32_t handle);
const anim_rig* anim_get_rig(int32_t handle);
int32_t anim_bone_count(int32_t handle);
// Bounds of the bone positions in model space.
bool anim_get_bounds(int32_t handle, vector3* out_min, vector3* out_max);
