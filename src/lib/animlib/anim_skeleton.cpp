#include "lib/animlib/anim_skeleton.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"

namespace {

anim_skeleton g_skeletons[ANIM_SKELETON_MAX];
int32_t g_used = 0;

constexpr uint32_t k_first_mask = (ANIM_PROC_FIRST_LIMIT - 1) << ANIM_PROC_FIRST_SHIFT;
constexpr uint32_t k_second_mask = (ANIM_PROC_SECOND_LIMIT - 1) << ANIM_PROC_SECOND_SHIFT;
constexpr uint32_t k_weight_mask = 0xFFu << ANIM_PROC_WEIGHT_SHIFT;

// The word of a procedural bone, when the handle resolves and the bone lies
// inside both the skeleton and the rig; null otherwise.
uint32_t* procedural_word(int32_t handle, int32_t bone)
{
    const anim_rig_instance* const inst = anim_rig_instance_from_handle(handle);
    if (inst == nullptr || inst->skeleton == nullptr || inst->rig == nullptr || bone < 0 ||
        bone >= inst->skeleton->bone_count || bone >= inst->rig->bone_count) {
        return nullptr;
    }
    return &inst->skeleton->procedural[bone];
}

bool node_fits(int32_t node, uint32_t limit)
{
    return node >= 0 && static_cast<uint32_t>(node) < limit;
}

uint32_t with_fields(uint32_t word, uint32_t mask, uint32_t value)
{
    return (word & ~mask) | (value & mask);
}

uint32_t weight_field(float weight)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(anim_procedural_weight_byte(weight))) << ANIM_PROC_WEIGHT_SHIFT;
}

// Sets the mode bits (with the active bit) and replaces the two node fields
// and the weight.
void store_twist(uint32_t* word, uint32_t mode, int32_t first_node, int32_t second_node, float weight)
{
    uint32_t w = *word | mode | ANIM_PROC_ACTIVE;
    w = with_fields(w, k_first_mask, static_cast<uint32_t>(first_node) << ANIM_PROC_FIRST_SHIFT);
    w = with_fields(w, k_second_mask, static_cast<uint32_t>(second_node) << ANIM_PROC_SECOND_SHIFT);
    *word = with_fields(w, k_weight_mask, weight_field(weight));
}

}  // namespace

void anim_skeleton_table_reset()
{
    for (anim_skeleton& s : g_skeletons) {
        s.id = -1;
    }
    g_used = 0;
}

anim_skeleton* anim_skeleton_add(const anim_skeleton_desc& desc)
{
    if (desc.bone_count < 0 || desc.bone_count > ANIM_SKELETON_MAX_BONES ||
        (desc.bone_count > 0 && desc.rig_bones == nullptr)) {
        return nullptr;
    }
    for (int32_t j = 0; j < desc.bone_count; ++j) {
        if (desc.rig_bones[j] >= static_cast<uint32_t>(ANIM_SKELETON_MAX_BONES)) {
            return nullptr;
        }
    }
    for (anim_skeleton& s : g_skeletons) {
        if (s.id != -1) {
            continue;
        }
        // All bits set: both maps read -1 where nothing is written.
        std::memset(&s, 0xFF, sizeof s);
        s.id = desc.id;
        s.bone_count = desc.bone_count;
        for (int32_t j = 0; j < desc.bone_count; ++j) {
            s.skeleton_to_rig[j] = static_cast<int16_t>(desc.rig_bones[j] & 0xFFFFu);
            s.rig_to_skeleton[desc.rig_bones[j]] = static_cast<int16_t>(j);
            s.procedural[j] = 0;
        }
        ++g_used;
        return &s;
    }
    return nullptr;
}

int32_t anim_skeleton_register(int32_t id, int32_t bone_count, const uint32_t* rig_bones)
{
    return anim_skeleton_add({id, bone_count, rig_bones}) != nullptr ? id : -1;
}

anim_skeleton* anim_skeleton_find(int32_t id)
{
    for (anim_skeleton& s : g_skeletons) {
        if (s.id == id && id != -1) {
            return &s;
        }
    }
    return nullptr;
}

void anim_skeleton_release(int32_t id)
{
    anim_skeleton* const s = anim_skeleton_find(id);
    if (s == nullptr) {
        return;
    }
    // Owners destroy their rig instances first: an instance left on a freed
    // slot would read whatever the next registration writes there.
    assert(!anim_rig_instance_uses_skeleton(s));
    s->id = -1;
    --g_used;
}

int32_t anim_skeleton_used_count()
{
    return g_used;
}

void anim_set_twist_bone(int32_t handle, int32_t bone, int32_t first_node, int32_t second_node, float weight)
{
    uint32_t* const word = procedural_word(handle, bone);
    if (word == nullptr || !node_fits(first_node, ANIM_PROC_FIRST_LIMIT) ||
        !node_fits(second_node, ANIM_PROC_SECOND_LIMIT)) {
        return;
    }
    store_twist(word, ANIM_PROC_TWIST, first_node, second_node, weight);
}

void anim_set_parent_twist_bone(int32_t handle, int32_t bone, int32_t second_node, float weight)
{
    uint32_t* const word = procedural_word(handle, bone);
    if (word == nullptr || !node_fits(second_node, ANIM_PROC_SECOND_LIMIT)) {
        return;
    }
    const anim_rig* const rig = anim_get_rig(handle);
    const int32_t grandparent = anim_rig_bone_parent(rig, anim_rig_bone_parent(rig, bone));
    if (!node_fits(grandparent, ANIM_PROC_FIRST_LIMIT)) {
        return;
    }
    store_twist(word, ANIM_PROC_PARENT_TWIST, grandparent, second_node, weight);
}

void anim_set_corrective_bone(int32_t handle, int32_t bone, int32_t first_node, int32_t second_node)
{
    uint32_t* const word = procedural_word(handle, bone);
    // The fields are swapped here: the target tag goes in the narrow one.
    if (word == nullptr || !node_fits(second_node, ANIM_PROC_FIRST_LIMIT) ||
        !node_fits(first_node, ANIM_PROC_SECOND_LIMIT)) {
        return;
    }
    uint32_t w = *word | ANIM_PROC_CORRECTIVE;
    w = with_fields(w, k_first_mask, static_cast<uint32_t>(second_node) << ANIM_PROC_FIRST_SHIFT);
    *word = with_fields(w, k_second_mask, static_cast<uint32_t>(first_node) << ANIM_PROC_SECOND_SHIFT);
}

void anim_set_bone_angle_blend(int32_t handle, int32_t bone)
{
    uint32_t* const word = procedural_word(handle, bone);
    if (word != nullptr) {
        *word |= ANIM_PROC_ANGLE_BLEND;
    }
}

int8_t anim_procedural_weight_byte(float weight)
{
    if (std::isnan(weight)) {
        return 0;
    }
    const float scaled = std::trunc(weight * 128.0f);
    if (scaled >= 127.0f) {
        return 127;
    }
    if (scaled <= -128.0f) {
        return -128;
    }
    return static_cast<int8_t>(scaled);
}

float anim_procedural_weight(uint32_t word)
{
    return static_cast<float>(static_cast<int8_t>(word >> ANIM_PROC_WEIGHT_SHIFT)) / 128.0f;
}

uint32_t anim_procedural_first(uint32_t word)
{
    return (word & k_first_mask) >> ANIM_PROC_FIRST_SHIFT;
}

uint32_t anim_procedural_second(uint32_t word)
{
    return (word & k_second_mask) >> ANIM_PROC_SECOND_SHIFT;
}
