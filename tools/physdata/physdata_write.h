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
/// Parking-body blob: u32 size, then at the next 16-byte boundary a stored
/// shape tree (a tree over a list of transform shapes).
std::vector<uint8_t> physdata_write_parking_blob(const physdata_shape& tree);
