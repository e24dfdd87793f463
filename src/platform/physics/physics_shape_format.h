// The stored form of a shape tree, shared by the reader here and the writer
// in tools/physdata. Little-endian, every node on a 16-byte boundary counted
// from the start of the tree:
//
//   node    = header (64 bytes), parameters (param_size bytes, padded to 16),
//             then child_count child nodes one after another.
//   node_size covers all of that, children included, and is a multiple of 16.
//
// Parameters by type (f = float, u = u32, all 4-byte words unless noted):
//   sphere 0            f radius
//   cylinder 1          f a[3], f b[3], f radius, f convex_radius
//   box 3               f half[3], f convex_radius
//   capsule 4           f a[3], f b[3], f radius
//   convex vertices 5   f convex_radius, u vertex_count, u plane_count,
//                       vertex_count x f[3], plane_count x f[4] (normal, d)
//   list 8              none; each child's header holds its filter word
//   tree 9              f offset[3], f scale, u build_type, u code_size,
//                       code_size bytes; exactly one child (mesh or list)
//   convex translate 10 none; the header's translation; one convex child
//   transform 14        none; the header's translation, rotation and user
//                       data; exactly one child
//   extended mesh 17    u subpart_bits, f radius, u subpart_count, then per
//                       subpart: u vertex_count, u triangle_count,
//                       vertex_count x f[3], triangle_count x u16[3],
//                       triangle_count x u16 attribute (8 bytes a triangle,
//                       so the next subpart stays 4-aligned)
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/physics/physics.h"

struct hkp_shape_node_header {
    uint32_t type;
    uint32_t node_size;
    uint32_t child_count;
    uint32_t param_size;
    /// The node's filter word as a child of a list; 0xFFFFFFFF = inherit.
    uint32_t filter_info;
    uint32_t reserved;
    uint64_t user_data;
    float translation[3];
    float rotation[4];
    uint32_t reserved2;
};
static_assert(sizeof(hkp_shape_node_header) == 64);

inline constexpr size_t k_shape_node_align = 16;
/// Deeper trees are refused: the reader recurses once per level.
inline constexpr int k_shape_tree_max_depth = 16;

/// Builds the shape tree stored at `data` (`size` bytes, `data` need not be
/// aligned). Returns null, with nothing left allocated and a refusal naming
/// `source` (the file) sent, when any size, count, type, child count or
/// value is out of place; otherwise the root shape with one reference, and
/// `consumed` (if given) gets the root node's size.
hkpShape* hkp_shape_tree_read(const void* data, size_t size, size_t* consumed, const char* source = nullptr);
/// The same without the refusal, for readers of blocks that hold a tree and
/// refuse the block themselves.
hkpShape* hkp_shape_tree_parse(const void* data, size_t size, size_t* consumed);
