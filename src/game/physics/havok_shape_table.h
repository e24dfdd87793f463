// The shape table: collision shapes that the game builds or loads once and
// shares between bodies (vehicle parts, effects, character assets, movers)
// live in 5,000 entries; a body names its shape by index (property 12). An
// entry also points at the records its collision file brought with it
// (record A: the entry with its piece slots; record B at +8: inertia and
// centre of mass), which body creation, the hit surface and water read.
//
// The table holds one reference per registered shape: registration takes the
// caller's, release drops it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/jolib/util/math/math_types.h"

class hkpShape;
class hkpListShape;

constexpr int32_t HAVOK_SHAPE_TABLE_SIZE = 5000;

struct havok_shape_entry {
    uint8_t* piece_info;  // record A of the collision file; null without one
    uint8_t* body_info;   // record B (record A + 8)
    hkpShape* shape;      // null: the entry is free
    bbox aabb;            // in the shape's own frame, taken at registration
    uint8_t persistent;   // 1: survives the level clear
};

// Record A: the piece count at +60, then 32-byte piece slots from +64 whose
// surface id (read by the hit surface) sits at +24.
constexpr size_t HAVOK_PIECE_COUNT_OFFSET = 60;
constexpr size_t HAVOK_PIECE_SLOTS_OFFSET = 64;
constexpr size_t HAVOK_PIECE_SLOT_SIZE = 32;
constexpr size_t HAVOK_PIECE_SURFACE_OFFSET = 24;

// An index, or -1 when all 5,000 are in use (the caller keeps its reference).
int32_t havok_shape_register(hkpShape* shape, uint8_t* piece_info, uint8_t* body_info, bool persistent);
// Drops the table's reference and frees the entry; a free entry, a negative
// index and one of 5,000 or more are ignored.
void havok_shape_release(int32_t index);
// Releases every index that is not -1 and holds a shape.
void havok_shape_release_list(const int32_t* indices, int32_t count);
// Every used entry; with keep_persistent the persistent ones stay.
void havok_shape_release_all(bool keep_persistent);
// Empties every entry without releasing anything (world creation).
void havok_shape_table_reset();
int32_t havok_shape_table_used();
int32_t havok_shape_table_persistent_used();

// Getters: null for an index outside 0-4,999 (or a free entry).
hkpShape* havok_shape_from_index(int32_t index);
const bbox* havok_shape_aabb(int32_t index);
uint8_t* havok_shape_piece_info(int32_t index);
uint8_t* havok_shape_body_info(int32_t index);
// A tree counts its child; a list its children; another shape 1; 0 for an
// empty or bad entry.
int32_t havok_shape_child_count(int32_t index);
// Empties `out` and fills it with the entry's children counted the same way.
void havok_shape_children(std::vector<hkpShape*>* out, int32_t index);
// Rebuilds the entry's boxes, cylinders and convex-vertices children with
// `radius` into a new shape of the same form that replaces the entry's
// (bodies made before keep the old one). False for a bad entry.
bool havok_shape_set_convex_radius(int32_t index, float radius);

// Loads a collision file in place (it relocates the piece references):
// each entry's child is registered with its records; indices (optional,
// `capacity` long) receives each entry's table index (-1 when the table was
// full). False for a bad file (nothing registered, the buffer unchanged), a
// stored shape that is no list, or when an entry's index does not fit in
// `indices` (the entries before it, and it, stay registered). A file that
// stores no shape is true with nothing registered.
bool havok_collision_file_load(uint32_t* out_value, void* buffer, size_t size, int32_t* indices, int32_t capacity,
                               int32_t* out_count, bool persistent);
// Loads a zone's parking-body blob: a tree over a list of transform shapes.
// A blob of size 0 is true with *out null and 4 bytes consumed. The caller
// owns the shape's reference.
bool havok_load_mopp_shape(hkpShape** out, const void* blob, size_t size, size_t* consumed);

// A box of half extents `half` turned by `orientation` and centred at
// `centre`: a box shape when the turn and centre are the identity and zero
// within 0.001 (a half extent of at most 0.0001 becomes 0.01), else the
// eight corners as a convex-vertices shape. The caller owns the reference.
hkpShape* havok_box_shape_create(const quaternion& orientation, const vector3& centre, const vector3& half);
// A new list over the entry's children with one filter word each, wrapped
// in a tree with the entry's code when the entry is a tree. Null when the
// count differs from the entry's children. The caller owns the reference.
hkpShape* havok_shape_copy_with_filters(int32_t index, const uint32_t* filter_infos, int32_t count);
// Appends the filter words of children first .. first + count - 1.
void havok_list_shape_get_filters(std::vector<uint32_t>* out, int32_t first, int32_t count, const hkpListShape* list);
void havok_list_shape_set_filter(hkpListShape* list, int32_t first, int32_t count, uint32_t filter_info);

// Geometry lists: each has a capacity and stops there (reporting a cut).
struct havok_vertex_list {
    vector3* vertices;
    uint16_t count;
    uint16_t capacity;
};
struct havok_tetrahedron_list {
    uint16_t (*indices)[4];
    uint16_t count;
    uint16_t capacity;
};
struct havok_triangle_list {
    uint16_t (*indices)[3];
    uint16_t count;
    uint16_t capacity;
};
struct havok_sphere_list {
    vector4* spheres;  // x, y, z, radius
    uint32_t count;
    uint32_t capacity;
};

// Empties the lists (each may be null) and appends the simple geometry of
// every child of the entry, or of the shape: boxes as 8 vertices, 6
// tetrahedra and 12 triangles; cylinders and convex vertices as the box of
// their bounds; capsules as k + 1 spheres (or their two end vertices
// without a sphere list); spheres as spheres. False when a list was full.
bool havok_shape_table_geometry(havok_vertex_list* vertices, havok_tetrahedron_list* tetrahedra,
                                havok_triangle_list* triangles, havok_sphere_list* spheres, int32_t index);
bool havok_shape_geometry(havok_vertex_list* vertices, havok_tetrahedron_list* tetrahedra,
                          havok_triangle_list* triangles, havok_sphere_list* spheres, const hkpShape* shape);
