#include "lib/jolib/util/spatial/occluder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

const vector3 k_min{0.0f, 0.0f, 0.0f};
const vector3 k_max{2.0f, 3.0f, 4.0f};

std::vector<int> silhouette(const occluder& o, uint8_t mask)
{
    int count = -1;
    const uint8_t* list = occluder_silhouette(o, mask, &count);
    if (list == nullptr) {
        EXPECT_EQ(count, 0);
        return {};
    }
    return std::vector<int>(list, list + count);
}

struct view_case {
    vector3 viewpoint;
    uint8_t mask;
    std::vector<int> outline;
};

TEST(occluder, BoxMasksAndOutlines)
{
    occluder box;
    occluder_make_box(&box, k_min, k_max, nullptr, nullptr);
    const view_case cases[] = {
        {{1.0f, 10.0f, 2.0f}, 2, {0, 4, 7, 3}},           // straight above
        {{5.0f, 5.0f, 5.0f}, 22, {1, 5, 6, 7, 3, 0}},     // beyond the max corner
        {{-1.0f, -1.0f, -1.0f}, 41, {5, 1, 0, 3, 7, 6}},  // beyond the min corner
        {{1.0f, 1.0f, 2.0f}, 0, {}},                      // inside
        {{1.0f, 3.0f, 2.0f}, 0, {}},                      // on the top face: not in front of it
    };
    for (const view_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewpoint.x << ", " << c.viewpoint.y << ", " << c.viewpoint.z);
        EXPECT_EQ(occluder_facing_mask(box, c.viewpoint), c.mask);
        EXPECT_EQ(silhouette(box, c.mask), c.outline);
        EXPECT_EQ(occluder_contains(box, c.viewpoint), c.mask == 0);
    }
}

TEST(occluder, WedgeGeometry)
{
    occluder w;
    occluder_make_wedge(&w, k_min, k_max, nullptr, nullptr);
    // Outward unit normals: every vertex lies on or behind every face plane.
    const occluder_shape& shape = *occluder_shape_of(OCCLUDER_WEDGE);
    for (int f = 0; f < shape.face_count; ++f) {
        EXPECT_NEAR(vector3_length(w.normals[f]), 1.0f, 1e-6f);
        for (int v = 0; v < shape.vertex_count; ++v) {
            EXPECT_LE(vector3_dot(w.vertices[v] - w.vertices[shape.face_vertices[f][0]], w.normals[f]), 1e-5f);
        }
    }
    EXPECT_TRUE(occluder_contains(w, {1.5f, 1.0f, 2.0f}));
    EXPECT_FALSE(occluder_contains(w, {0.5f, 1.0f, 0.5f}));  // inside the box, outside the slant
    EXPECT_EQ(occluder_facing_mask(w, {0.5f, 1.0f, 0.5f}), 1);
    EXPECT_EQ(silhouette(w, 1), (std::vector<int>{0, 2, 5, 3}));

    bbox b;
    occluder_bbox(w, &b);
    EXPECT_EQ(b.min, k_min);
    EXPECT_EQ(b.max, k_max);
}

// Every mask seen from outside has an outline, and that outline is the loop of
// the edges that belong to exactly one of the facing faces.
void check_silhouettes(const occluder& o, size_t expected_masks)
{
    const occluder_shape& shape = *occluder_shape_of(o.kind);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> coord(-30.0f, 30.0f);
    std::set<uint8_t> seen;
    for (int i = 0; i < 20000; ++i) {
        const uint8_t mask = occluder_facing_mask(o, {coord(rng), coord(rng), coord(rng)});
        if (mask != 0) {
            seen.insert(mask);
        }
    }
    EXPECT_EQ(seen.size(), expected_masks);
    for (const uint8_t mask : seen) {
        SCOPED_TRACE(static_cast<int>(mask));
        std::map<std::pair<int, int>, int> edges;
        for (int f = 0; f < shape.face_count; ++f) {
            if ((mask >> f) & 1) {
                const int n = shape.face_vertex_count[f];
                for (int k = 0; k < n; ++k) {
                    const int a = shape.face_vertices[f][k];
                    const int b = shape.face_vertices[f][(k + 1) % n];
                    ++edges[{std::min(a, b), std::max(a, b)}];
                }
            }
        }
        std::set<std::pair<int, int>> boundary;
        for (const auto& [edge, uses] : edges) {
            if (uses == 1) {
                boundary.insert(edge);
            }
        }
        const std::vector<int> outline = silhouette(o, mask);
        std::set<std::pair<int, int>> loop;
        for (size_t k = 0; k < outline.size(); ++k) {
            const int a = outline[k];
            const int b = outline[(k + 1) % outline.size()];
            loop.insert({std::min(a, b), std::max(a, b)});
        }
        EXPECT_EQ(loop, boundary);
        EXPECT_EQ(loop.size(), outline.size());
    }
}

TEST(occluder, SilhouetteTablesMatchTheFaces)
{
    occluder box;
    occluder_make_box(&box, k_min, k_max, nullptr, nullptr);
    check_silhouettes(box, 26);
    occluder wedge;
    occluder_make_wedge(&wedge, k_min, k_max, nullptr, nullptr);
    check_silhouettes(wedge, 20);
}

TEST(occluder, TurnedOccluderKeepsItsMasks)
{
    // A quarter turn about y: local x goes to world -z, local z to world x.
    const matrix33 turn{{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const vector3 pos{10.0f, -2.0f, 5.0f};
    const auto to_world = [&](const vector3& v) { return v.x * turn.rvec + v.y * turn.uvec + v.z * turn.fvec + pos; };
    for (const uint32_t kind : {OCCLUDER_BOX, OCCLUDER_WEDGE}) {
        occluder local;
        occluder turned;
        if (kind == OCCLUDER_BOX) {
            occluder_make_box(&local, k_min, k_max, nullptr, nullptr);
            occluder_make_box(&turned, k_min, k_max, &pos, &turn);
        } else {
            occluder_make_wedge(&local, k_min, k_max, nullptr, nullptr);
            occluder_make_wedge(&turned, k_min, k_max, &pos, &turn);
        }
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> coord(-10.0f, 10.0f);
        for (int i = 0; i < 500; ++i) {
            const vector3 p{coord(rng), coord(rng), coord(rng)};
            ASSERT_EQ(occluder_facing_mask(turned, to_world(p)), occluder_facing_mask(local, p)) << kind << " " << i;
            ASSERT_EQ(occluder_contains(turned, to_world(p)), occluder_contains(local, p));
        }
    }
    occluder box;
    occluder_make_box(&box, k_min, k_max, &pos, &turn);
    bbox b;
    occluder_bbox(box, &b);
    EXPECT_EQ(b.min, (vector3{10.0f, -2.0f, 3.0f}));
    EXPECT_EQ(b.max, (vector3{14.0f, 1.0f, 5.0f}));
    // Only the position: a plain move.
    occluder moved;
    occluder_make_box(&moved, k_min, k_max, &pos, nullptr);
    EXPECT_EQ(moved.vertices[2], pos);
    EXPECT_EQ(moved.normals[4], (vector3{0.0f, 0.0f, 1.0f}));
}

}  // namespace
