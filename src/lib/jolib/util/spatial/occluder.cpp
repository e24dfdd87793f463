#include "lib/jolib/util/spatial/occluder.h"

#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/math/vector.h"

namespace {

const occluder_shape k_shapes[2] = {
    {6, 8, {4, 4, 4, 4, 4, 4}, {{2, 6, 5, 1}, {3, 0, 4, 7}, {1, 5, 4, 0}, {6, 2, 3, 7}, {5, 6, 7, 4}, {2, 1, 0, 3}}},
    {5, 6, {4, 4, 4, 3, 3, 0}, {{0, 2, 5, 3}, {0, 3, 4, 1}, {2, 1, 4, 5}, {0, 1, 2, 0}, {3, 5, 4, 0}, {0, 0, 0, 0}}},
};

struct silhouette_entry {
    uint8_t mask;
    uint8_t count;
    uint8_t vertices[6];
};

// Every set of faces that can be seen at once from outside, with its outline.
const silhouette_entry k_box_silhouettes[] = {
    {1, 4, {2, 6, 5, 1}},        {2, 4, {0, 4, 7, 3}},        {4, 4, {5, 4, 0, 1}},        {8, 4, {2, 3, 7, 6}},
    {16, 4, {7, 4, 5, 6}},       {32, 4, {2, 1, 0, 3}},       {41, 6, {5, 1, 0, 3, 7, 6}}, {25, 6, {2, 3, 7, 4, 5, 1}},
    {21, 6, {0, 1, 2, 6, 7, 4}}, {37, 6, {6, 5, 4, 0, 3, 2}}, {42, 6, {6, 2, 1, 0, 4, 7}}, {26, 6, {5, 6, 2, 3, 0, 4}},
    {22, 6, {1, 5, 6, 7, 3, 0}}, {38, 6, {1, 5, 4, 7, 3, 2}}, {36, 6, {1, 5, 4, 0, 3, 2}}, {40, 6, {1, 0, 3, 7, 6, 2}},
    {24, 6, {3, 7, 4, 5, 6, 2}}, {20, 6, {5, 6, 7, 4, 0, 1}}, {33, 6, {3, 2, 6, 5, 1, 0}}, {34, 6, {1, 0, 4, 7, 3, 2}},
    {18, 6, {6, 7, 3, 0, 4, 5}}, {17, 6, {4, 5, 1, 2, 6, 7}}, {6, 6, {5, 4, 7, 3, 0, 1}},  {10, 6, {6, 2, 3, 0, 4, 7}},
    {9, 6, {5, 1, 2, 3, 7, 6}},  {5, 6, {6, 5, 4, 0, 1, 2}},
};

const silhouette_entry k_wedge_silhouettes[] = {
    {1, 4, {0, 2, 5, 3}},       {2, 4, {0, 3, 4, 1}},       {4, 4, {2, 1, 4, 5}},     {8, 3, {0, 1, 2}},
    {16, 3, {3, 5, 4}},         {11, 5, {2, 5, 3, 4, 1}},   {14, 5, {0, 3, 4, 5, 2}}, {13, 5, {1, 4, 5, 3, 0}},
    {19, 5, {0, 2, 5, 4, 1}},   {22, 5, {1, 0, 3, 5, 2}},   {21, 5, {1, 4, 3, 0, 2}}, {3, 6, {0, 2, 5, 3, 4, 1}},
    {6, 6, {1, 0, 3, 4, 5, 2}}, {5, 6, {1, 4, 5, 3, 0, 2}}, {17, 5, {2, 5, 4, 3, 0}}, {18, 5, {0, 3, 5, 4, 1}},
    {20, 5, {1, 4, 3, 5, 2}},   {9, 5, {1, 2, 5, 3, 0}},    {10, 5, {2, 0, 3, 4, 1}}, {12, 5, {1, 4, 5, 2, 0}},
};

// The distance of p in front of face i's plane (through its first vertex).
float face_distance(const occluder& o, const occluder_shape& shape, int face, const vector3& p)
{
    return vector3_dot(p - o.vertices[shape.face_vertices[face][0]], o.normals[face]);
}

void apply_optional_transform(occluder* o, const vector3* position, const matrix33* orientation)
{
    if (position == nullptr && orientation == nullptr) {
        return;
    }
    occluder_transform(o, position != nullptr ? *position : vector3_zero,
                       orientation != nullptr ? *orientation : matrix33_identity);
}

vector3 rotate(const vector3& v, const matrix33& m)
{
    return v.x * m.rvec + v.y * m.uvec + v.z * m.fvec;
}

}  // namespace

const occluder_shape* occluder_shape_of(uint32_t kind)
{
    return kind < 2 ? &k_shapes[kind] : nullptr;
}

void occluder_make_box(occluder* o, const vector3& min, const vector3& max, const vector3* position,
                       const matrix33* orientation)
{
    *o = occluder{};
    o->kind = OCCLUDER_BOX;
    bbox_corners(o->vertices, min, max);
    o->normals[0] = {0.0f, -1.0f, 0.0f};
    o->normals[1] = {0.0f, 1.0f, 0.0f};
    o->normals[2] = {1.0f, 0.0f, 0.0f};
    o->normals[3] = {-1.0f, 0.0f, 0.0f};
    o->normals[4] = {0.0f, 0.0f, 1.0f};
    o->normals[5] = {0.0f, 0.0f, -1.0f};
    apply_optional_transform(o, position, orientation);
}

void occluder_make_wedge(occluder* o, const vector3& min, const vector3& max, const vector3* position,
                         const matrix33* orientation)
{
    *o = occluder{};
    o->kind = OCCLUDER_WEDGE;
    const float m = (min.z + max.z) * 0.5f;
    o->vertices[0] = {min.x, min.y, m};
    o->vertices[1] = {max.x, min.y, max.z};
    o->vertices[2] = {max.x, min.y, min.z};
    o->vertices[3] = {min.x, max.y, m};
    o->vertices[4] = {max.x, max.y, max.z};
    o->vertices[5] = {max.x, max.y, min.z};
    // The side normals are up x (the face's edge in the x-z plane), taken
    // along the outline so that they point out of the prism. A flat wedge
    // (no extent in x or z) gets the safe normaliser's (1, 0, 0).
    const vector3 up{0.0f, 1.0f, 0.0f};
    vector3_normalize_xz_safe(&o->normals[0], vector3_cross(up, o->vertices[2] - o->vertices[0]));
    vector3_normalize_xz_safe(&o->normals[1], vector3_cross(up, o->vertices[0] - o->vertices[1]));
    vector3_normalize_xz_safe(&o->normals[2], vector3_cross(up, o->vertices[1] - o->vertices[2]));
    o->normals[3] = {0.0f, -1.0f, 0.0f};
    o->normals[4] = {0.0f, 1.0f, 0.0f};
    apply_optional_transform(o, position, orientation);
}

void occluder_transform(occluder* o, const vector3& position, const matrix33& orientation)
{
    const occluder_shape* const shape = occluder_shape_of(o->kind);
    if (shape == nullptr) {
        return;
    }
    for (int i = 0; i < shape->vertex_count; ++i) {
        o->vertices[i] = rotate(o->vertices[i], orientation) + position;
    }
    for (int i = 0; i < shape->face_count; ++i) {
        o->normals[i] = rotate(o->normals[i], orientation);
    }
}

void occluder_bbox(const occluder& o, bbox* out)
{
    const occluder_shape* const shape = occluder_shape_of(o.kind);
    out->min = o.vertices[0];
    out->max = o.vertices[0];
    const int count = shape != nullptr ? shape->vertex_count : 1;
    for (int i = 1; i < count; ++i) {
        bbox_grow_point(out, o.vertices[i]);
    }
}

bool occluder_contains(const occluder& o, const vector3& point)
{
    const occluder_shape* const shape = occluder_shape_of(o.kind);
    if (shape == nullptr) {
        return false;
    }
    for (int i = 0; i < shape->face_count; ++i) {
        if (face_distance(o, *shape, i, point) > 0.0f) {
            return false;
        }
    }
    return true;
}

uint8_t occluder_facing_mask(const occluder& o, const vector3& viewpoint)
{
    const occluder_shape* const shape = occluder_shape_of(o.kind);
    if (shape == nullptr) {
        return 0;
    }
    uint8_t mask = 0;
    for (int i = 0; i < shape->face_count; ++i) {
        if (face_distance(o, *shape, i, viewpoint) > 0.0f) {
            mask = static_cast<uint8_t>(mask | (1u << i));
        }
    }
    return mask;
}

const uint8_t* occluder_silhouette(const occluder& o, uint8_t face_mask, int* count)
{
    *count = 0;
    const silhouette_entry* table = nullptr;
    int size = 0;
    if (o.kind == OCCLUDER_BOX) {
        table = k_box_silhouettes;
        size = static_cast<int>(sizeof k_box_silhouettes / sizeof k_box_silhouettes[0]);
    } else if (o.kind == OCCLUDER_WEDGE) {
        table = k_wedge_silhouettes;
        size = static_cast<int>(sizeof k_wedge_silhouettes / sizeof k_wedge_silhouettes[0]);
    }
    for (int i = 0; i < size; ++i) {
        if (table[i].mask == face_mask) {
            *count = table[i].count;
            return table[i].vertices;
        }
    }
    return nullptr;
}
