// Skeletons: which bones of a rig an animated object drives, in which order
// its pose lays them out, and which of them are procedural bones (twist,
// corrective and angle-blended bones) computed from other bones.
//
// 160 slots for the whole run; owners register a skeleton under an id of
// their own and release it after destroying the rig instances that use it.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t ANIM_SKELETON_MAX = 160;
constexpr int32_t ANIM_SKELETON_MAX_BONES = 128;

// Procedural-bone word of a skeleton bone.
constexpr uint32_t ANIM_PROC_ANGLE_BLEND = 1u << 0;  // blend rotations by yaw and pitch
constexpr uint32_t ANIM_PROC_ACTIVE = 1u << 1;       // solved when the bone matrices are built
constexpr uint32_t ANIM_PROC_TWIST = 1u << 2;
constexpr uint32_t ANIM_PROC_PARENT_TWIST = 1u << 3;
constexpr uint32_t ANIM_PROC_CORRECTIVE = 1u << 4;  // solved again in the skinning pass
constexpr uint32_t ANIM_PROC_FIRST_SHIFT = 5;       // 9 bits: a rig bone or tag node
constexpr uint32_t ANIM_PROC_FIRST_LIMIT = 1u << 9;
constexpr uint32_t ANIM_PROC_SECOND_SHIFT = 14;  // 10 bits
constexpr uint32_t ANIM_PROC_SECOND_LIMIT = 1u << 10;
constexpr uint32_t ANIM_PROC_WEIGHT_SHIFT = 24;  // signed byte: weight x 128

/// One slot.
struct anim_skeleton {
    int32_t id;  // -1: free
    int32_t bone_count;
    int16_t skeleton_to_rig[ANIM_SKELETON_MAX_BONES];
    int16_t rig_to_skeleton[ANIM_SKELETON_MAX_BONES];  // -1: not driven
    uint32_t procedural[ANIM_SKELETON_MAX_BONES];
};

/// What registration takes: entry j is the rig bone of skeleton bone j.
struct anim_skeleton_desc {
    int32_t id;
    int32_t bone_count;
    const uint32_t* rig_bones;
};

// Frees every slot and zeroes the used count (start-up).
void anim_skeleton_table_reset();
// Fills the first free slot. Null, with no slot written, when the
// description has more than 128 bones (or a negative count), a rig bone
// index of 128 or more, or every slot is in use. Does not look for an
// existing slot of the same id.
anim_skeleton* anim_skeleton_add(const anim_skeleton_desc& desc);
// anim_skeleton_add; the id, or -1 when refused.
int32_t anim_skeleton_register(int32_t id, int32_t bone_count, const uint32_t* rig_bones);
// The first slot holding the id, or null.
anim_skeleton* anim_skeleton_find(int32_t id);
// Frees the first slot holding the id; a missing id changes nothing. The
// rig instances of that skeleton must be gone (checked in debug builds).
void anim_skeleton_release(int32_t id);
// Slots in use.
int32_t anim_skeleton_used_count();

// ---- procedural bones ----
// Each takes a rig instance handle and a bone that is both the skeleton bone
// and the rig bone (procedural bones need a one-to-one skeleton). A handle
// that does not resolve, a bone outside the skeleton or the rig, or a node
// too wide for its field does nothing. Fields are replaced; flag bits are
// only ever set.

// Twist: bits 2 and 1, both nodes, the weight.
void anim_set_twist_bone(int32_t handle, int32_t bone, int32_t first_node, int32_t second_node, float weight);
// Parent twist: bits 3 and 1, the bone's grandparent as first node (it must
// have one), the second node, the weight.
void anim_set_parent_twist_bone(int32_t handle, int32_t bone, int32_t second_node, float weight);
// Corrective: bit 4 only; the second node (the first of three target tags)
// in bits 5-13 and the first node in bits 14-23; the weight is kept.
void anim_set_corrective_bone(int32_t handle, int32_t bone, int32_t first_node, int32_t second_node);
// Angle blend: bit 0.
void anim_set_bone_angle_blend(int32_t handle, int32_t bone);

// The weight byte of a weight: truncated toward zero, clamped to -128..127
// (1.0 becomes 127).
int8_t anim_procedural_weight_byte(float weight);
// Fields of a word.
float anim_procedural_weight(uint32_t word);
uint32_t anim_procedural_first(uint32_t word);
uint32_t anim_procedural_second(uint32_t word);
