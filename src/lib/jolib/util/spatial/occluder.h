// Occluders: convex solids (a box or a wedge, i.e. a triangular prism) built
// from an axis-aligned box and optionally turned and moved. Each keeps its
// vertices and outward face normals; from a viewpoint the renderer asks which
// faces face it (occluder_facing_mask) and looks up the outline of that set of
// faces (occluder_silhouette) to build its occlusion volume.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

enum : uint32_t {
    OCCLUDER_BOX = 0,
    OCCLUDER_WEDGE = 1,
};

constexpr int OCCLUDER_MAX_VERTICES = 8;
constexpr int OCCLUDER_MAX_FACES = 6;

/// Box vertices follow the box corner numbering of bbox.h; box faces are
/// 0 y = min, 1 y = max, 2 x = max, 3 x = min, 4 z = max, 5 z = min.
/// Wedge (m = the middle of z): vertices 0 (min.x, min.y, m), 1 (max.x, min.y,
/// max.z), 2 (max.x, min.y, min.z), 3-5 the same at max.y; faces 0 the slant
/// toward min.z, 1 the slant toward max.z, 2 x = max, 3 y = min, 4 y = max.
struct occluder {
    uint32_t kind;  // OCCLUDER_BOX or OCCLUDER_WEDGE
    vector3 vertices[OCCLUDER_MAX_VERTICES];
    vector3 normals[OCCLUDER_MAX_FACES];
};

/// The box (min, max); then, when position or orientation is given, the
/// transform (a missing one is the origin or the identity).
void occluder_make_box(occluder* o, const vector3& min, const vector3& max, const vector3* position,
                       const matrix33* orientation);
/// The wedge inside the box (min, max), its edge at min.x; transform as above.
void occluder_make_wedge(occluder* o, const vector3& min, const vector3& max, const vector3* position,
                         const matrix33* orientation);
/// v -> v.x*rvec + v.y*uvec + v.z*fvec + position; normals turn the same way.
void occluder_transform(occluder* o, const vector3& position, const matrix33& orientation);
/// The box of the vertices.
void occluder_bbox(const occluder& o, bbox* out);
/// True when the point is on the inner side of (or on) every face plane.
bool occluder_contains(const occluder& o, const vector3& point);
/// Bit i set when face i faces the viewpoint (the viewpoint lies strictly in
/// front of its plane). 0 inside.
uint8_t occluder_facing_mask(const occluder& o, const vector3& viewpoint);
/// The outline of the faces in face_mask as vertex indices in outline order,
/// and its length in *count; null and 0 when no outline has exactly that mask
/// (mask 0 among them).
const uint8_t* occluder_silhouette(const occluder& o, uint8_t face_mask, int* count);

/// The static description of a shape kind.
struct occluder_shape {
    int face_count;
    int vertex_count;
    uint8_t face_vertex_count[OCCLUDER_MAX_FACES];
    uint8_t face_vertices[OCCLUDER_MAX_FACES][4];  // outline of each face
};
/// The record of a kind; null for an unknown kind.
const occluder_shape* occluder_shape_of(uint32_t kind);
