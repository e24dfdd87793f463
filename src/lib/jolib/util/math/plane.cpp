#include "lib/jolib/util/math/plane.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "lib/jolib/util/math/simd_internal.h"
#include "lib/jolib/util/math/vector.h"

void plane_from_normal_and_point(plane* out, const vector3& n, const vector3& p)
{
    *out = {n, -vector3_dot(n, p)};
}

void plane_from_normal_and_point_simd(__m128* out, __m128 n, __m128 p)
{
    using namespace simd;
    const __m128 d = _mm_sub_ps(_mm_setzero_ps(), dot3(n, p));
    // (n.x, n.y, n.z, d)
    const __m128 zd = _mm_shuffle_ps(n, d, _MM_SHUFFLE(0, 0, 2, 2));
    *out = _mm_shuffle_ps(n, zd, _MM_SHUFFLE(2, 0, 1, 0));
}

float plane_from_points(plane* out, const vector3& p0, const vector3& p1, const vector3& p2)
{
    const vector3 c = vector3_cross(p1 - p0, p2 - p1);
    const float len = vector3_length(c);
    const vector3 n = c * (1.0f / len);
    *out = {n, -vector3_dot(n, p0)};
    return len;
}

void plane_flip(plane* p)
{
    *p = {-p->normal, -p->d};
}

void plane_to_local(const plane& p, plane* out, const matrix33& m, const vector3& pos)
{
    const vector3 n = p.normal;
    const float d = p.d * vector3_length_squared(n) + vector3_dot(n, pos);
    vector3 local;
    vector3_rotate_to_local(&local, n, m);
    *out = {local, d};
}

void plane_to_local_in_place(plane* p, const matrix33& m, const vector3& pos)
{
    plane_to_local(*p, p, m, pos);
}

void plane_transform_simd(plane* p, const matrix44& m)
{
    using namespace simd;
    const __m128 nx = splat(p->normal.x);
    const __m128 ny = splat(p->normal.y);
    const __m128 nz = splat(p->normal.z);
    const __m128 normal =
        xyz(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, m.row[0]), _mm_mul_ps(ny, m.row[1])), _mm_mul_ps(nz, m.row[2])));
    // The point of the plane nearest the origin, carried by the whole matrix.
    const __m128 nd = splat(-p->d);
    const __m128 point = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(nd, nx), m.row[0]), _mm_mul_ps(_mm_mul_ps(nd, ny), m.row[1])),
                   _mm_mul_ps(_mm_mul_ps(nd, nz), m.row[2])),
        m.row[3]);
    p->normal = vector3_store4(normal);
    p->d = -lane0(dot3(normal, point));
}

// ---- plane trees ----

namespace {

// The deepest chain of nodes a stored tree may have: the segment query
// recurses once per level, so the depth bounds its stack use.
constexpr int k_plane_tree_max_depth = 256;

float plane_side(const plane& pl, const vector3& p)
{
    return vector3_dot(pl.normal, p) + pl.d;
}

}  // namespace

size_t plane_tree_blob_size(int32_t plane_count, int32_t node_count)
{
    const uint64_t raw =
        k_plane_tree_header_size + 16u * static_cast<uint64_t>(plane_count) + 6u * static_cast<uint64_t>(node_count);
    return static_cast<size_t>((raw + 15u) & ~uint64_t{15});
}

plane_tree* plane_tree_fixup(void* blob, size_t size, size_t* stored_size)
{
    // The blob comes from a file: nothing in it is trusted until every count,
    // index and link has been checked against what is really there.
    if (blob == nullptr || size < k_plane_tree_header_size ||
        reinterpret_cast<uintptr_t>(blob) % alignof(plane_tree) != 0) {
        return nullptr;
    }
    auto* tree = static_cast<plane_tree*>(blob);
    const int32_t plane_count = tree->plane_count;
    const int32_t node_count = tree->node_count;
    if (plane_count < 0 || node_count < 0) {
        return nullptr;
    }
    const uint64_t used =
        k_plane_tree_header_size + 16u * static_cast<uint64_t>(plane_count) + 6u * static_cast<uint64_t>(node_count);
    if (used > size) {
        return nullptr;
    }
    auto* bytes = static_cast<unsigned char*>(blob);
    auto* planes = reinterpret_cast<plane*>(bytes + k_plane_tree_header_size);
    auto* nodes = reinterpret_cast<plane_tree_node*>(bytes + k_plane_tree_header_size + 16u * plane_count);

    // Every child must come after its parent: walks then only move forward,
    // so no link can form a loop, and node 0 (the root) is never a child.
    std::vector<uint16_t> depth(static_cast<size_t>(node_count), 0);
    for (int32_t i = 0; i < node_count; ++i) {
        const plane_tree_node& n = nodes[i];
        if (n.plane_index >= plane_count) {
            return nullptr;
        }
        for (const uint16_t child : {n.behind, n.front}) {
            if (child == 0) {
                continue;
            }
            if (child <= i || child >= node_count) {
                return nullptr;
            }
            const uint16_t d = static_cast<uint16_t>(depth[static_cast<size_t>(i)] + 1);
            if (d >= k_plane_tree_max_depth) {
                return nullptr;
            }
            if (d > depth[child]) {
                depth[child] = d;
            }
        }
    }
    tree->planes = planes;
    tree->nodes = nodes;
    if (stored_size != nullptr) {
        *stored_size = plane_tree_blob_size(plane_count, node_count);
    }
    return tree;
}

bool plane_tree_contains_point(const plane_tree& tree, const vector3& p, float tol)
{
    if (tree.node_count <= 0) {
        return false;
    }
    int index = 0;
    for (;;) {
        const plane_tree_node& n = tree.nodes[index];
        if (plane_side(tree.planes[n.plane_index], p) < -tol) {
            if (n.behind == 0) {
                return false;
            }
            index = n.behind;
        } else {
            if (n.front == 0) {
                return true;
            }
            index = n.front;
        }
    }
}

namespace {

bool segment_query_node(const plane_tree& tree, int index, const vector3& a, const vector3& b, vector3* out, float tol)
{
    const plane_tree_node& n = tree.nodes[index];
    const plane& pl = tree.planes[n.plane_index];
    const float sa = plane_side(pl, a);
    const float sb = plane_side(pl, b);
    const int ca = sa < -tol ? -1 : (sa > tol ? 1 : 0);
    const int cb = sb < -tol ? -1 : (sb > tol ? 1 : 0);

    const auto front = [&](const vector3& from, const vector3& to) {
        return n.front == 0 || segment_query_node(tree, n.front, from, to, out, tol);
    };
    const auto behind = [&](const vector3& from, const vector3& to) {
        if (n.behind == 0) {
            if (out != nullptr) {
                *out = from;
            }
            return false;
        }
        return segment_query_node(tree, n.behind, from, to, out, tol);
    };
    const auto crossing = [&]() { return a + (b - a) * (sa / (sa - sb)); };

    if ((ca > 0 && cb >= 0) || (ca == 0 && cb > 0)) {
        return front(a, b);
    }
    if ((ca < 0 && cb <= 0) || (ca == 0 && cb < 0)) {
        return behind(a, b);
    }
    if (ca == 0 && cb == 0) {
        return behind(a, b) && front(a, b);
    }
    const vector3 c = crossing();
    if (ca < 0) {
        return behind(a, c) && front(c, b);
    }
    // a in front, b behind: the front part first, so out is the first exit.
    return front(a, c) && behind(c, b);
}

}  // namespace

bool plane_tree_segment_query(const plane_tree& tree, const vector3& a, const vector3& b, vector3* out, float tol)
{
    if (tree.node_count <= 0) {
        return false;
    }
    return segment_query_node(tree, 0, a, b, out, tol);
}
