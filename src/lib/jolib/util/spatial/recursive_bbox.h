// recursive_bbox: a tree of axis-aligned boxes, two children per inner node,
// over fixed-size items that each have a box. It is built once from a list of
// items by splitting nodes at the middle of their box, stored in one block
// (also inside loaded world data, where recursive_bbox_relocate rebuilds its
// pointers) and queried by box, point, x-z circle, segment, sphere and shell.
// Queries never allocate and may run on several threads at once.
//
// Stored form, little-endian, every record packed:
//   header (24 bytes): item size u64, depth u64, root pointer
//   node (40 bytes): count i64 (0 interior, > 0 leaf of that many items,
//     < 0 empty), min 3 x f32, max 3 x f32, link pointer (interior: its two
//     children, side by side; leaf: its first item)
//   then the root node and, depth first, for each interior node its pair of
//   children followed by the first child's subtree and then the second's;
//   for each leaf its items, item size bytes each.
// Items may have any size, so nodes after them need not be 8-aligned: the
// tree reads every field through a copy.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class v_allocator;
struct recursive_bbox_node;

/// The deepest node a built or relocated tree holds (the root is at 0). The
/// query stacks are sized for it; the build stops splitting there and a
/// stored tree that goes deeper is refused.
constexpr uint32_t RECURSIVE_BBOX_MAX_DEPTH = 64;

/// Tree header, first in the block. `depth` is written by the build and by
/// relocation (stored blocks may carry anything there).
struct recursive_bbox {
    uint64_t item_size;
    uint64_t depth;
    recursive_bbox_node* root;
};
static_assert(sizeof(recursive_bbox) == 24);

/// One item handed to recursive_bbox_add: its box and its data (item size
/// bytes, copied). 48 bytes.
struct alignas(16) recursive_bbox_input {
    vector3 min;
    float reserved_0;
    vector3 max;
    float reserved_1;
    const void* data;
};
static_assert(sizeof(recursive_bbox_input) == 48);

/// How far the build splits.
struct recursive_bbox_split_settings {
    int32_t min_items = 4;            // a node of this many items or fewer stays a leaf
    float min_extent = 2.0f;          // a node no longer than this on the tried axis stays a leaf
    float max_straddle_ratio = 1.0f;  // items straddling the middle per item of a child
};

/// The box of an item (false skips it).
using recursive_bbox_item_box_fn = bool (*)(const void* item, vector3* min, vector3* max, void* user);
/// Called for each item whose box passes the query; false stops the query.
/// `query_data` is the segment query's entry point on the item's box (a
/// const vector3*), and null for the other queries.
using recursive_bbox_visit_fn = bool (*)(const void* item, void* user, const void* query_data);
/// Called for each item of a relocated tree.
using recursive_bbox_item_fn = void (*)(void* item, void* user);

/// Starts a build of up to item_count items of item_size bytes. Takes a mark
/// on the core library's default pool (a stack pool) and allocates the
/// builder's arrays from it. False when a build is already in progress, the
/// item size is 0, there is no default stack pool or it cannot hold the
/// arrays (the pool is then back at the mark).
bool recursive_bbox_begin(uint32_t item_count, uint64_t item_size);
/// Adds one item. False when no build is in progress or all item_count
/// items have been added.
bool recursive_bbox_add(const recursive_bbox_input& input);
/// Splits the items into a tree, copies it into one block (alignment 16)
/// from `allocator`, releases the default pool to the build's mark and ends
/// the build. *size receives the block size. `settings` null takes the
/// defaults. Null (the build still ended, size 0) when no build was in
/// progress, an allocation failed or `allocator` is the default pool itself
/// (its release to the mark would take the block back).
recursive_bbox* recursive_bbox_build(uint64_t* size, const recursive_bbox_split_settings* settings,
                                     v_allocator* allocator);
/// True between recursive_bbox_begin and recursive_bbox_build.
bool recursive_bbox_building();

/// Rebuilds the pointers of a stored tree whose header lies at *offset in a
/// block of block_size bytes, advances *offset past it and, when item_fn is
/// given, calls it for each item. The counts, sizes and depth are checked
/// against the block first: a tree that does not fit gives null and leaves
/// the block and *offset untouched.
recursive_bbox* recursive_bbox_relocate(void* block, uint64_t block_size, uint64_t* offset,
                                        recursive_bbox_item_fn item_fn, void* user);

/// Clears the root pointer and every node link of a built or relocated tree,
/// so that the block can be saved byte for byte the same wherever it lay
/// (relocation rebuilds the links without reading them). The tree cannot be
/// queried until it is relocated again.
void recursive_bbox_clear_links(recursive_bbox* tree);

// Queries. Each walks the nodes whose box passes the test, asks item_box for
// each item's box and calls visit for those that pass too. They return false
// when visit stopped them, true otherwise (also for an empty tree).

/// Boxes that overlap [min, max]; touching counts.
bool recursive_bbox_query_box(const recursive_bbox& tree, const vector3& min, const vector3& max,
                              recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user);
/// Boxes within radius of centre in the x-z plane.
bool recursive_bbox_query_circle_xz(const recursive_bbox& tree, const vector3& centre, float radius,
                                    recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user);
/// Boxes that contain the point.
bool recursive_bbox_query_point(const recursive_bbox& tree, const vector3& point, recursive_bbox_item_box_fn item_box,
                                recursive_bbox_visit_fn visit, void* user);
/// Boxes that segment start-end reaches; visit gets the entry point.
bool recursive_bbox_query_segment(const recursive_bbox& tree, const vector3& start, const vector3& end,
                                  recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user);
/// Boxes within radius of centre.
bool recursive_bbox_query_sphere(const recursive_bbox& tree, const vector3& centre, float radius,
                                 recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit, void* user);
/// Boxes that meet the shell between inner and outer radius around centre;
/// an inner radius of 0 runs the sphere query.
bool recursive_bbox_query_shell(const recursive_bbox& tree, const vector3& centre, float outer_radius,
                                float inner_radius, recursive_bbox_item_box_fn item_box, recursive_bbox_visit_fn visit,
                                void* user);
