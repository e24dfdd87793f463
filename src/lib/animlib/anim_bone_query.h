// Bone, tag and node queries on rig instances. Bone indices are skeleton
// bones unless a line says rig bone; nodes are rig bones, then rig tags.
// Main thread; a handle that does not resolve answers -1, zero, the identity
// or false.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct anim_rig;
struct anim_skeleton;
struct anim_rig_instance;

// Rig bone of a name (case ignored, first match), -1.
int32_t anim_find_bone(int32_t handle, const char* name);
// Node of the first rig tag of that name, -1.
int32_t anim_find_tag(int32_t handle, const char* name);
// Node of a tag of that name chosen by group (anim_rig_tag_in_groups), -1.
int32_t anim_find_tag_in_groups(int32_t handle, const char* name, int32_t group_count, const int32_t* groups);
// Skeleton bone of a name through the skeleton's rig-to-skeleton map, -1.
int32_t anim_rig_bone_lookup(const anim_rig* rig, const anim_skeleton* skeleton, const char* name);
int32_t anim_instance_bone_lookup(int32_t handle, const char* name);
// Skeleton bone of the bone's rig parent, -1.
int32_t anim_bone_parent(int32_t handle, int32_t bone);
// Translation from the parent in the bind pose; zero outside the skeleton.
vector3 anim_bone_bind_offset(int32_t handle, int32_t bone);
// Model-space bind position (the bone's and its ancestors' offsets); zero
// outside the skeleton.
vector3 anim_bone_bind_position(int32_t handle, int32_t bone);
// Identity rotation with the stored inverse-bind translation; the identity
// outside the skeleton.
matrix43 anim_bone_bind_matrix(int32_t handle, int32_t bone);

// The node's model-space matrix (4 x 4, last column 0, 0, 0, 1). With the
// model matrices built: a bone's own, a tag's local matrix times its parent
// bone's. Without them: a tag's rows with its translation less its parent's
// bind translation. Anything else (a bone without matrices or not driven by
// the skeleton, a node outside the rig): the identity. False only for a
// handle that does not resolve (out is then the identity).
bool anim_node_model_matrix(int32_t handle, int32_t node, matrix44* out);
// Position and orthonormalised orientation of the node's model matrix;
// orientation may be null.
bool anim_bone_model_transform(int32_t handle, int32_t node, vector3* out_position, matrix33* out_orientation);
// The same placed in the world by the object's transform: position turned
// by the object's orientation plus its position; orientation times the
// object's. False (nothing written) for node -1 or a node outside the rig.
bool anim_bone_world_transform(int32_t handle, int32_t node, const vector3& object_position,
                               const matrix33& object_orientation, vector3* out_position, matrix33* out_orientation);

// The rig registry's queries on an instance record, which the handle calls
// above forward to (same results; a null record answers like a bad handle).
int32_t anim_instance_bone_by_name(const anim_rig_instance* inst, const char* name);
int32_t anim_instance_tag_by_name(const anim_rig_instance* inst, const char* name);
int32_t anim_instance_tag_in_groups(const anim_rig_instance* inst, const char* name, int32_t group_count,
                                    const int32_t* groups);
void anim_instance_node_matrix(const anim_rig_instance* inst, int32_t node, matrix44* out);
void anim_instance_node_transform(const anim_rig_instance* inst, int32_t node, vector3* out_position,
                                  matrix33* out_orientation);
bool anim_instance_node_world(const anim_rig_instance* inst, int32_t node, const matrix33& object_orientation,
                              const vector3& object_position, vector3* out_position, matrix33* out_orientation);
