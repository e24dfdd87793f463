// Writers for the physics data formats. Each returns the bytes of one block,
// little-endian, laid out as the matching reader expects; offsets that the
// formats count from the start of a buffer assume the block starts on a
// 16-byte boundary.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

/// One node of a shape tree to write (see physics_shape_format.h).
struct physdata_shape {
    uint32_t type = 0;
    std::vector<uint8_t> params;
    std::vector<physdata_shape> children;
    uint32_t filter_info = 0xFFFFFFFFu;
    uint64_t user_data = 0;
    vector3 translation{0.0f, 0.0f, 0.0f};
    quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

/// One run of mesh triangles: vertices, index triples, one attribute each.
struct physdata_subpart {
    std::vector<vector3> vertices;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> attributes;
};

physdata_shape physdata_sphere(float radius);
physdata_shape physdata_box(const vector3& half, float convex_radius);
physdata_shape physdata_capsule(const vector3& a, const vector3& b, float radius);
physdata_shape physdata_cylinder(const vector3& a, const vector3& b, float radius, float convex_radius);
physdata_shape physdata_convex_vertices(const std::vector<vector3>& vertices, const std::vector<plane>& planes,
                                        float convex_radius);
/// Children keep their filter_info: the list's per-child filter words.
physdata_shape physdata_list(std::vector<physdata_shape> children);
physdata_shape physdata_translate(physdata_shape child, const vector3& offset);
physdata_shape physdata_transform(physdata_shape child, const vector3& translation, const quaternion& rotation,
                                  uint64_t user_data);
physdata_shape physdata_mesh(const std::vector<physdata_subpart>& subparts, uint32_t subpart_bits, float radius);
/// A tree over a mesh or list with placeholder code bytes.
physdata_shape physdata_tree(physdata_shape child, const std::vector<uint8_t>& code);

/// The stored shape tree (node sizes filled in, 16-byte aligned nodes).
std::vector<uint8_t> physdata_write_shape(const physdata_shape& shape);

/// Tree code block: "MOPP", version, offset xyz, scale, code size; version
/// 300 puts the code at +28, later versions a build-type byte at +28 and the
/// code at +32.
std::vector<uint8_t> physdata_write_mopp_block(uint32_t version, const vector4& offset_scale, uint8_t build_type,
                                               const std::vector<uint8_t>& code);
/// Collision blob: u32 n, pad16, n data bytes, pad16, vec3 a, vec3 b, pad16.
std::vector<uint8_t> physdata_write_collision_blob(const std::vector<uint8_t>& data, const vector3& a,
                                                   const vector3& b);
/// Static collision mesh: u32 vertex count, vertices, pad16, u32 index
/// count, u16 indices, pad16, then a collision blob holding a code block.
std::vector<uint8_t> physdata_write_static_mesh(const std::vector<vector3>& vertices,
                                                const std::vector<uint16_t>& indices,
                                                const std::vector<uint8_t>& mopp_block);
/// One water piece of a collision-file entry: a small closed mesh. Empty
/// lists are written as absent (reference 0xFFFFFFFF).
struct physdata_piece {
    std::vector<vector3> vertices;
    std::vector<uint16_t> triangles;   // 3 indices each
    std::vector<uint16_t> tetrahedra;  // 4 indices each
    uint16_t surface_id = 0;
};

/// One entry of a collision file: the body record (inertia, centre of
/// mass), its water pieces and its shape.
struct physdata_collision_entry {
    matrix33 inertia{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vector3 center_of_mass{0, 0, 0};
    std::vector<physdata_piece> pieces;
    physdata_shape shape;
};

/// Collision file: header {u32 0, u32 version, u32 value, u32 n}; n
/// entries {u32 size, u32 flags (bit 0: has pieces), +8 inertia 9 floats,
/// +44 centre 3 floats, +60 u32 piece count m, +64 m slots of 32 bytes
/// (vertex, triangle and tetrahedron list references as u64 offsets from
/// the entry start, 0xFFFFFFFF for none; u16 surface id; 6 zero bytes),
/// then the lists, the entry padded to 16}; then u32 size s and, at the
/// next 16-byte boundary, a stored list shape with entry i as child i.
std::vector<uint8_t> physdata_write_collision_file(uint32_t version, uint32_t value,
                                                   const std::vector<physdata_collision_entry>& entries);
/// One joint template: kind 0 hinge, 1 limited hinge (params: min angle,
/// max angle, friction torque), 2 ragdoll (twist min, twist max, cone max,
/// plane min, plane max, friction torque); flags bit 0 breakable (with
/// threshold), bit 1 malleable (with strength); the two body-space frames.
struct physdata_constraint_template {
    int32_t kind = 0;
    uint32_t flags = 0;
    float params[6] = {0, 0, 0, 0, 0, 0};
    float threshold = 0.0f;
    float strength = 1.0f;
    quaternion rotation_a{0, 0, 0, 1};
    vector3 pivot_a{0, 0, 0};
    quaternion rotation_b{0, 0, 0, 1};
    vector3 pivot_b{0, 0, 0};
};

/// A template in stream form: kind, flags, the kind's parameters, the
/// threshold and (after 4 unused bytes) the strength as the flags say, then
/// frame A and frame B (quaternion x y z w, pivot x y z). Also the form of a
/// vehicle mesh's tow template.
std::vector<uint8_t> physdata_write_constraint_template(const physdata_constraint_template& t);

/// One joint between two placed objects (object B 0: the world); the
/// template index counts within the zone's template block.
struct physdata_constraint_instance {
    uint64_t object_a = 0;
    uint64_t object_b = 0;
    uint32_t template_index = 0;
};

/// One object's list of instance records (indices into the instance block);
/// an absent list is written as 0xFFFFFFFF.
struct physdata_constraint_list {
    bool present = true;
    std::vector<uint32_t> instances;
};

// Zone constraint blocks, each with the 24-byte header {u32 magic, u32
// version 1, u32 block size, u32 count, 8 bytes 0} and padded to 16 bytes.
/// "DTNC": count u32 entries (record indices), then the records in stream
/// form, each on a 16-byte boundary of the block.
std::vector<uint8_t> physdata_write_cntd(const std::vector<physdata_constraint_template>& templates);
/// "ITNC": 24-byte records {u64 object A, u64 object B, u32 template index,
/// u32 0xFFFFFFFF}.
std::vector<uint8_t> physdata_write_cnti(const std::vector<physdata_constraint_instance>& instances);
/// "LTNC": count u64 list offsets from the block start; each list {u32 n,
/// 4 bytes 0, u64 offset of its entries}; entries are u64 record indices.
std::vector<uint8_t> physdata_write_cntl(const std::vector<physdata_constraint_list>& lists);

/// Parking-body blob: u32 size, then at the next 16-byte boundary a stored
/// shape tree (a tree over a list of transform shapes).
std::vector<uint8_t> physdata_write_parking_blob(const physdata_shape& tree);
