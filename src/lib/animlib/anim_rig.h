// The rig registry: 256 named rigs over loaded rig blocks (anim_rig_format.h),
// and the name queries on a rig's bones and tags.
//
// A block is checked whole when it is registered and never written: the
// record keeps where its arrays lie and the block's size, and names resolve
// as string area + offset when a query needs them. The block must stay
// loaded, unchanged, while the rig is registered; one block may be
// registered under several names or variants. Nodes number the bones
// (0 .. bones - 1), then the tags (bones + t).
//
// Main thread only: registration and release run at load and unload time,
// queries whenever a rig is used.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t ANIM_RIG_MAX = 256;
constexpr uint32_t ANIM_RIG_IN_USE = 1u << 0;
constexpr uint32_t ANIM_RIG_MARKED = 1u << 1;  // registered with the mark

/// One registered rig.
struct anim_rig {
    char name[32];  // the registering name, at most 31 characters
    uint32_t flags;
    int32_t bone_count;
    int32_t value_a;  // header integers, copied unchanged
    int32_t value_b;
    int32_t tag_count;
    int32_t value_c;
    const uint8_t* per_bone;  // bone_count int32s, or null
    const uint8_t* bones;     // bone_count records, or null when there are none
    const uint8_t* tags;      // tag_count records, or null when there are none
    uint64_t value;           // the block's size (copied by every rig instance)
    int32_t variant;
    const uint8_t* data;     // the block
    const uint8_t* strings;  // its string area
    uint64_t size;           // the block's size
};

// ---- registry ----

// Zeroes all 256 records (start-up).
void anim_rig_registry_clear();
// Zeroes every record in use (shutdown).
void anim_rig_registry_release();
// Index of the rig in use with exactly that variant and that name (letter
// case ignored), -1 when none.
int32_t anim_rig_registry_find(const char* name, int32_t variant);
// Checks the block of `size` bytes and registers it in the first free
// record. Null, with nothing changed, for a name of 32 or more characters, a
// full registry or a block that does not hold together: the header or an
// array or the string area outside the block, more than 128 bones, arrays
// that overlap, a name outside the string area or without its terminator, a
// parent after its child, a tag on no bone, non-finite bind data or tag
// matrices. The record's value is the block size.
anim_rig* anim_rig_registry_add(const char* name, int32_t variant, const void* data, uint64_t size, bool mark);
// The record at an index (0..255), or null.
anim_rig* anim_rig_registry_at(int32_t index);

// Forwarding names used by the other subsystems.
anim_rig* anim_rig_find(const char* name, int32_t variant);
int32_t anim_rig_find_index(const char* name, int32_t variant);
anim_rig* anim_rig_register(const char* name, int32_t variant, const void* data, uint64_t size, bool mark);
// Zeroes one record.
void anim_rig_clear(anim_rig* rig);

// ---- bone and tag data (indices checked: bad ones give the default) ----

// Name of a bone or tag; null for none or a bad index.
const char* anim_rig_bone_name(const anim_rig* rig, int32_t bone);
const char* anim_rig_tag_name(const anim_rig* rig, int32_t tag);
// Parent bone, -1 for a root or a bad index.
int32_t anim_rig_bone_parent(const anim_rig* rig, int32_t bone);
// Translation from the parent; zero for a bad index.
vector3 anim_rig_bone_bind(const anim_rig* rig, int32_t bone);
// The stored inverse-bind translation; zero for a bad index.
vector3 anim_rig_bone_inverse_bind(const anim_rig* rig, int32_t bone);
// A tag's rows and translation, as a matrix43 or as a 4 x 4 (last column 0,
// 0, 0, 1) with its parent bone; its parent bone and group. False for a bad
// index (nothing written).
bool anim_rig_tag_local(const anim_rig* rig, int32_t tag, matrix43* out);
bool anim_rig_tag_matrix(const anim_rig* rig, int32_t tag, matrix44* out, int32_t* out_parent);
int32_t anim_rig_tag_parent(const anim_rig* rig, int32_t tag);
int32_t anim_rig_tag_group(const anim_rig* rig, int32_t tag);

// ---- name queries ----

// First bone whose name equals `name` ignoring case; -1.
int32_t anim_rig_bone_by_name(const anim_rig* rig, const char* name);
// First bone whose name contains `text` ignoring case; -1.
int32_t anim_rig_bone_containing(const anim_rig* rig, const char* text);
// Node index (bones + t) of the first tag of that name; -1.
int32_t anim_rig_tag_by_name(const anim_rig* rig, const char* name);
// Node index of a tag of that name chosen by group: a tag whose group is in
// `groups` (when several groups are asked for, one of group 0 only if no
// other matches), else the last tag of the name with group -1, else -1.
int32_t anim_rig_tag_in_groups(const anim_rig* rig, const char* name, int32_t group_count, const int32_t* groups);
// The bone and its descendants, breadth-first, at most `capacity` of them:
// a child j of a listed bone joins when map[j] is not -1. A bone outside the
// rig or a capacity of 0 or less collects nothing (count 0). `map` holds one
// entry per rig bone.
void anim_rig_collect_subtree(const anim_rig* rig, int32_t bone, const int16_t* map, int32_t capacity,
                              int32_t* out_count, int32_t* out_list);

// Forwarding names.
int32_t anim_rig_find_bone(const anim_rig* rig, const char* name);
int32_t anim_rig_find_bone_containing(const anim_rig* rig, const char* text);
int32_t anim_rig_find_tag(const anim_rig* rig, const char* name);
