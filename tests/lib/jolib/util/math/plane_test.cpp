#include "lib/jolib/util/math/plane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/vector.h"
#include "math_test_util.h"

namespace {

using math_test::near3;

TEST(plane, ConstructionAndFrames)
{
    plane p;
    EXPECT_FLOAT_EQ(plane_from_points(&p, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}), 1.0f);
    EXPECT_TRUE(near3(p.normal, {0, -1, 0}, 0));
    EXPECT_EQ(p.d, 0.0f);

    plane_from_normal_and_point(&p, {0, 1, 0}, {3, 5, -2});
    EXPECT_FLOAT_EQ(p.d, -5.0f);
    __m128 simd;
    plane_from_normal_and_point_simd(&simd, vector3_load4({0, 1, 0}), vector3_load4({3, 5, -2}));
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, simd);
    EXPECT_TRUE(near3({lanes[0], lanes[1], lanes[2]}, {0, 1, 0}, 0));
    EXPECT_FLOAT_EQ(lanes[3], -5.0f);

    // The plane y = 5 seen from a frame standing on it passes through its origin.
    plane local;
    plane_to_local(p, &local, matrix33_identity, {0, 5, 0});
    EXPECT_FLOAT_EQ(local.d, 0.0f);

    // A point keeps its side when plane and point are both carried into a frame.
    math_test::random_source rnd(53);
    for (int i = 0; i < 100; ++i) {
        matrix33 m;
        matrix_set_from_fvec(&m, rnd.vec(1));
        const vector3 pos = rnd.vec(20);
        plane_from_normal_and_point(&p, rnd.unit(), rnd.vec(20));
        const vector3 world = rnd.vec(20);
        vector3 lp = world;
        vector3_transform_to_local(&lp, pos, m);
        plane_to_local(p, &local, m, pos);
        EXPECT_NEAR(vector3_dot(local.normal, lp) + local.d, vector3_dot(p.normal, world) + p.d, 1e-3f) << i;

        // Carrying by a rigid matrix44 keeps the side of a carried point.
        matrix44 m44;
        matrix44_from_orient_pos(&m44, m, pos);
        plane carried = p;
        plane_transform_simd(&carried, m44);
        vector3 moved = world;
        vector3_transform_to_world(&moved, pos, m);
        EXPECT_NEAR(vector3_dot(carried.normal, moved) + carried.d, vector3_dot(p.normal, world) + p.d, 1e-3f) << i;
    }
    plane f{{1, 2, 3}, 4};
    plane_flip(&f);
    EXPECT_TRUE(near3(f.normal, {-1, -2, -3}, 0));
    EXPECT_EQ(f.d, -4.0f);
}

// A stored tree built byte by byte from the file layout: header with the two
// counts and three 8-byte slots, planes of four floats, nodes of three u16.
class plane_tree_blob {
public:
    struct node {
        uint16_t plane, behind, front;
    };
    plane_tree_blob(const std::vector<plane>& planes, const std::vector<node>& nodes)
        : bytes_((32 + 16 * planes.size() + 6 * nodes.size() + 15) / 16 * 2, 0)
    {
        put_i32(0, static_cast<int32_t>(planes.size()));
        put_i32(4, static_cast<int32_t>(nodes.size()));
        size_t at = 32;
        for (const plane& p : planes) {
            for (const float f : {p.normal.x, p.normal.y, p.normal.z, p.d}) {
                std::memcpy(data() + at, &f, 4);
                at += 4;
            }
        }
        for (const node& n : nodes) {
            for (const uint16_t v : {n.plane, n.behind, n.front}) {
                data()[at] = static_cast<unsigned char>(v & 0xFF);
                data()[at + 1] = static_cast<unsigned char>(v >> 8);
                at += 2;
            }
        }
    }
    unsigned char* data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
    size_t size() const { return bytes_.size() * 8; }
    void put_i32(size_t at, int32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            data()[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
        }
    }

private:
    std::vector<uint64_t> bytes_;  // 8-byte aligned storage
};

TEST(plane_tree, OneNodeTree)
{
    plane_tree_blob blob({{{0, 1, 0}, 0}}, {{0, 0, 0}});
    ASSERT_EQ(blob.size(), 64u);  // 32 + 16 + 6 rounded up to 16
    size_t stored = 0;
    const plane_tree* tree = plane_tree_fixup(blob.data(), blob.size(), &stored);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(stored, 64u);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(tree->planes), blob.data() + 32);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(tree->nodes), blob.data() + 48);

    EXPECT_TRUE(plane_tree_contains_point(*tree, {0, 1, 0}, 0.01f));
    EXPECT_TRUE(plane_tree_contains_point(*tree, {0, -0.005f, 0}, 0.01f));
    EXPECT_FALSE(plane_tree_contains_point(*tree, {0, -0.02f, 0}, 0.01f));

    vector3 out{9, 9, 9};
    EXPECT_FALSE(plane_tree_segment_query(*tree, {1, -1, 2}, {1, 1, 2}, &out, 0.01f));
    EXPECT_TRUE(near3(out, {1, -1, 2}, 0));
    EXPECT_TRUE(plane_tree_segment_query(*tree, {1, 1, 2}, {1, 3, 2}, &out, 0.01f));
}

TEST(plane_tree, SlabReportsTheFirstExit)
{
    // Inside when 0 <= y <= 10: node 0 tests y >= 0, its front child node 1
    // tests y <= 10.
    plane_tree_blob blob({{{0, 1, 0}, 0}, {{0, -1, 0}, 10}}, {{0, 0, 1}, {1, 0, 0}});
    const plane_tree* tree = plane_tree_fixup(blob.data(), blob.size());
    ASSERT_NE(tree, nullptr);
    struct Case {
        vector3 a, b;
        bool inside;
        vector3 exit;
    };
    const Case cases[] = {
        {{0, 5, 0}, {3, 6, 1}, true, {}},
        {{0, -5, 0}, {0, 5, 0}, false, {0, -5, 0}},  // starts outside
        {{0, 5, 0}, {0, -5, 0}, false, {0, 0, 0}},   // leaves through the floor
        {{2, 5, 0}, {2, 15, 0}, false, {2, 10, 0}},  // leaves through the top
        {{0, -5, 0}, {0, 15, 0}, false, {0, -5, 0}},
        // Lying in a plane, a segment must be clear on both sides of it; below
        // the floor is solid, so grazing it counts as leaving at the start.
        {{0, 0, 0}, {4, 0, 0}, false, {0, 0, 0}},
        {{0, 0, 0}, {0, 4, 0}, true, {}},  // from the floor upward
        {{0, 12, 0}, {0, 11, 0}, false, {0, 12, 0}},
    };
    for (const Case& c : cases) {
        vector3 out{99, 99, 99};
        EXPECT_EQ(plane_tree_segment_query(*tree, c.a, c.b, &out, 0.001f), c.inside);
        if (!c.inside) {
            EXPECT_TRUE(near3(out, c.exit, 1e-5f));
        }
        EXPECT_EQ(plane_tree_segment_query(*tree, c.a, c.b, nullptr, 0.001f), c.inside);
    }
    EXPECT_TRUE(plane_tree_contains_point(*tree, {0, 10, 0}, 0.001f));
    EXPECT_FALSE(plane_tree_contains_point(*tree, {0, 10.1f, 0}, 0.001f));
}

TEST(plane_tree, RefusesMalformedBlobs)
{
    using node = plane_tree_blob::node;
    const std::vector<plane> two_planes{{{0, 1, 0}, 0}, {{1, 0, 0}, 0}};
    struct Case {
        const char* what;
        std::vector<node> nodes;
    };
    const Case cases[] = {
        {"plane index past the planes", {{2, 0, 0}}},
        {"child past the nodes", {{0, 0, 2}, {1, 0, 0}}},
        {"child pointing at itself", {{0, 0, 1}, {1, 1, 0}}},
        {"child pointing back up", {{0, 0, 1}, {1, 0, 2}, {0, 1, 0}}},
    };
    for (const Case& c : cases) {
        plane_tree_blob blob(two_planes, c.nodes);
        EXPECT_EQ(plane_tree_fixup(blob.data(), blob.size()), nullptr) << c.what;
        uint64_t pointers[2];
        std::memcpy(pointers, blob.data() + 8, sizeof pointers);
        EXPECT_EQ(pointers[0], 0u) << c.what;  // nothing half-set
        EXPECT_EQ(pointers[1], 0u) << c.what;
    }

    // Counts that promise more than the buffer holds, or make no sense.
    plane_tree_blob good(two_planes, {{0, 0, 1}, {1, 0, 0}});
    EXPECT_EQ(plane_tree_fixup(good.data(), 32 + 32 + 11), nullptr);  // one byte short of the nodes
    EXPECT_EQ(plane_tree_fixup(good.data(), 31), nullptr);
    EXPECT_EQ(plane_tree_fixup(nullptr, 64), nullptr);
    plane_tree_blob huge(two_planes, {{0, 0, 0}});
    huge.put_i32(0, 0x7FFFFFFF);
    EXPECT_EQ(plane_tree_fixup(huge.data(), huge.size()), nullptr);
    plane_tree_blob negative(two_planes, {{0, 0, 0}});
    negative.put_i32(4, -1);
    EXPECT_EQ(plane_tree_fixup(negative.data(), negative.size()), nullptr);
    EXPECT_NE(plane_tree_fixup(good.data(), 32 + 32 + 12), nullptr);

    // A chain deeper than the walk allows is refused; a shared subtree is fine.
    const auto chain_of = [](uint16_t length) {
        std::vector<node> chain;
        for (uint16_t i = 0; i < length; ++i) {
            chain.push_back({0, 0, static_cast<uint16_t>(i + 1 < length ? i + 1 : 0)});
        }
        return chain;
    };
    plane_tree_blob deepest(two_planes, chain_of(256));  // 255 levels below the root
    const plane_tree* deepest_tree = plane_tree_fixup(deepest.data(), deepest.size());
    ASSERT_NE(deepest_tree, nullptr);
    EXPECT_TRUE(plane_tree_segment_query(*deepest_tree, {0, 1, 0}, {5, 2, 0}, nullptr, 0.001f));
    plane_tree_blob deep(two_planes, chain_of(257));
    EXPECT_EQ(plane_tree_fixup(deep.data(), deep.size()), nullptr);
    plane_tree_blob shared(two_planes, {{0, 1, 1}, {1, 0, 0}});
    EXPECT_NE(plane_tree_fixup(shared.data(), shared.size()), nullptr);

    // No nodes: a valid blob in which nothing is inside.
    plane_tree_blob empty({}, {});
    const plane_tree* tree = plane_tree_fixup(empty.data(), empty.size());
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(plane_tree_contains_point(*tree, {0, 0, 0}, 0.1f));
    EXPECT_FALSE(plane_tree_segment_query(*tree, {0, 0, 0}, {1, 0, 0}, nullptr, 0.1f));
}

}  // namespace
