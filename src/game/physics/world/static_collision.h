// Static collision instances: the level's triangle meshes (with their stored
// tree code) entered into the physics world as fixed bodies, kept in a pool
// of 3000 records and named by a 16-bit instance index.
//
// The pool's rings change under its lock; the world calls are made outside
// it. World loading may add and remove instances from its own thread: the
// world then takes the change at its next step. An index is used by one
// thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/physics/physics_data.h"

constexpr int32_t STATIC_COLLISION_INSTANCE_COUNT = 3000;
constexpr uint16_t STATIC_COLLISION_INSTANCE_NONE = 0xFFFF;
// The filter word of every instance body.
constexpr uint32_t STATIC_COLLISION_FILTER_INFO = 0xC006C;

// The convex radius of the meshes: the world's default for every shape.
constexpr float STATIC_COLLISION_MESH_RADIUS = 0.005f;

using static_collision_mesh = hkp_static_mesh;

// Reads the mesh at *cursor (pads counted from the buffer's start) and moves
// the cursor past its blob; false, the cursor unchanged, for a mesh that
// fails any check.
bool static_collision_mesh_read(static_collision_mesh* mesh, size_t* cursor, const void* buffer, size_t size);
// A tree over the mesh's triangles, or null for a mesh without vertices or
// with a refused tree code block. The caller owns the one reference.
hkpShape* static_collision_mesh_build_shape(const static_collision_mesh& mesh);

// A fixed body of the shape placed by three rotation rows then the position,
// with the zone id in property 7: its index (0-2999), or 0xFFFF when every
// record is in use.
uint16_t static_collision_instance_add(hkpShape* shape, const float transform[12], uint16_t zone_id);
// The shape of an instance's body, or null for a free record or a bad index.
const hkpShape* static_collision_instance_shape(uint16_t index);
// Takes the instance's body out of the world and frees the record; indices
// of 3000 or more and free records are ignored.
void static_collision_instance_remove(uint16_t index);
