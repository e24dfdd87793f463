// Linear casts through the game: start overlaps against cast hits in both
// modes, lists that already hold entries, the 256-point cap and the
// triangles a query flag passes over.
#include "game/physics/havok_linearcast.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

constexpr uint32_t STATIC_LAYER = 1;

// A wall 1 m thick across x = 0 and a second one across x = 6.
class havok_linearcast : public physics_fixture {
protected:
    void SetUp() override
    {
        physics_fixture::SetUp();
        wall = box({0, 0, 0}, {1, 10, 10}, STATIC_LAYER, true);
        far_wall = box({6, 0, 0}, {1, 10, 10}, STATIC_LAYER, true);
    }

    void TearDown() override
    {
        havok_query_result_list_free(&hits);
        physics_fixture::TearDown();
    }

    static havok_query_input sphere(const vector3& start, const vector3& end, int32_t mode, float radius = 0.3f)
    {
        havok_query_input query;
        query.start = start;
        query.end = end;
        query.radius = radius;
        query.filter_info = 90;
        query.mode = mode;
        return query;
    }

    havok_body_handle wall = HAVOK_BODY_NONE;
    havok_body_handle far_wall = HAVOK_BODY_NONE;
    havok_query_result_list hits;
};

TEST_F(havok_linearcast, start_overlaps_stand_for_the_cast_in_mode_0_and_come_first_in_mode_1)
{
    // From inside the wall toward and past the far wall.
    const vector3 inside{0.2f, 0, 0};
    const vector3 beyond{9, 0, 0};
    havok_query_input query = sphere(inside, beyond, HAVOK_QUERY_CLOSEST);
    ASSERT_TRUE(havokLinearcast(&query, &hits, true, false));
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.entries[0].fraction, 0.0f);  // a penetration's distance clamps to 0
    EXPECT_EQ(hits.entries[0].position.x, inside.x);

    // Without start overlaps: the closest hit along the way, the far wall's
    // face met by the sphere at 5.5 - 0.3.
    hits.count = 0;
    ASSERT_TRUE(havokLinearcast(&query, &hits, true, true));
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.entries[0].position.x, 5.2f, 0.02f);
    EXPECT_NEAR(hits.entries[0].point.x, 5.5f, 0.02f);
    EXPECT_LT(hits.entries[0].normal.x, -0.9f);  // from the wall toward the sphere

    // Mode 1: the start overlap first, with or without sorting.
    for (const bool sort : {false, true}) {
        hits.count = 0;
        havok_query_input all = sphere(inside, beyond, HAVOK_QUERY_ALL);
        ASSERT_TRUE(havokLinearcast(&all, &hits, sort, false)) << sort;
        ASSERT_GE(hits.count, 2) << sort;
        EXPECT_EQ(hits.entries[0].fraction, 0.0f) << sort;
        EXPECT_NEAR(hits.entries[hits.count - 1].position.x, 5.2f, 0.02f) << sort;
        for (int32_t i = 1; i < hits.count; ++i) {
            EXPECT_LE(hits.entries[i - 1].fraction, hits.entries[i].fraction) << sort;
        }
    }
    EXPECT_EQ(g_havok_query_context.flags, 0u);
}

TEST_F(havok_linearcast, a_list_keeps_what_it_held_and_a_miss_reports_it)
{
    havok_query_add_hit(&hits, {0, 0, 0}, {1, 0, 0}, 0.75f, {0, 1, 0}, nullptr, nullptr, nullptr, true, false, nullptr,
                        false, false);
    // Between the walls, going nowhere near either: nothing added, and true
    // because the list held an entry.
    havok_query_input miss = sphere({3, 0, 0}, {3, 5, 0}, HAVOK_QUERY_ALL);
    EXPECT_TRUE(havokLinearcast(&miss, &hits, true, false));
    EXPECT_EQ(hits.count, 1);
    // A hit merges into order before it.
    havok_query_input toward = sphere({3, 0, 0}, {6, 0, 0}, HAVOK_QUERY_CLOSEST);
    ASSERT_TRUE(havokLinearcast(&toward, &hits, true, false));
    ASSERT_EQ(hits.count, 2);
    EXPECT_NEAR(hits.entries[0].fraction, (5.2f - 3.0f) / 3.0f, 0.01f);
    EXPECT_EQ(hits.entries[1].fraction, 0.75f);
    // An empty list and a miss: false. Other modes and a radius that is not
    // finite cast nothing.
    havok_query_result_list empty;
    EXPECT_FALSE(havokLinearcast(&miss, &empty, true, false));
    havok_query_input other_mode = sphere({3, 0, 0}, {6, 0, 0}, 2);
    EXPECT_FALSE(havokLinearcast(&other_mode, &empty, true, false));
    havok_query_input bad_radius = sphere({3, 0, 0}, {6, 0, 0}, HAVOK_QUERY_CLOSEST, NAN);
    EXPECT_FALSE(havokLinearcast(&bad_radius, &empty, true, false));
    // A radius of 0 sweeps a point: a ray to the face itself.
    havok_query_input point = sphere({3, 0, 0}, {6, 0, 0}, HAVOK_QUERY_CLOSEST, 0.0f);
    ASSERT_TRUE(havokLinearcast(&point, &empty, true, false));
    EXPECT_NEAR(empty.entries[0].position.x, 5.5f - 0.005f, 0.01f);
    havok_query_result_list_free(&empty);
}

TEST_F(havok_linearcast, a_cast_shape_is_placed_by_the_rows_and_clamped_by_its_half_diagonal)
{
    // A thin plate 2 m wide along its own x, turned so that its x runs
    // along world z: swept along x it meets the far wall with its thin side.
    hkpBoxShape plate({1.0f, 0.05f, 0.05f}, 0.0f);
    havok_query_input query = sphere({3, 0, 0}, {6, 0, 0}, HAVOK_QUERY_CLOSEST);
    query.cast_shape = &plate;
    query.rotation[0] = vector3{0, 0, -1};
    query.rotation[1] = vector3{0, 1, 0};
    query.rotation[2] = vector3{1, 0, 0};
    ASSERT_TRUE(havokLinearcast(&query, &hits, true, false));
    ASSERT_EQ(hits.count, 1);
    EXPECT_NEAR(hits.entries[0].position.x, 5.5f - 0.05f, 0.02f);
    // Far outside the world the ends are clamped into it.
    havok_query_input outside = query;
    outside.start = vector3{3, 1e9f, 0};
    outside.end = vector3{3, 1e9f, 0};
    hits.count = 0;
    havokLinearcast(&outside, &hits, true, true);
    EXPECT_EQ(hits.count, 0);
}

// 300 small boxes in a row: a sweep along it keeps the first 256 points.
TEST_F(havok_linearcast, a_sweep_through_300_boxes_keeps_256_points)
{
    for (int i = 0; i < 300; ++i) {
        box({20.0f + 0.5f * static_cast<float>(i), 0, 20}, {0.2f, 0.2f, 0.2f}, STATIC_LAYER, true);
    }
    havok_query_input query = sphere({19, 0, 20}, {175, 0, 20}, HAVOK_QUERY_ALL, 0.05f);
    ASSERT_TRUE(havokLinearcast(&query, &hits, false, true));
    EXPECT_EQ(hits.count, HAVOK_LINEAR_CAST_MAX_POINTS);
}

// The layer's quad mesh: triangle 0 (x > z) has attribute flag bit 0, which
// query flag bit 0 passes over.
TEST_F(havok_linearcast, a_flagged_triangle_is_passed_over_with_query_flag_bit_0)
{
    hkpShape* const tree = quad_mesh_tree(40, -5, 40);
    hkpRigidBody* const ground = fixed_body(tree, STATIC_LAYER);
    tree->remove_reference();
    physics_world()->add_entity(ground);
    struct row {
        const char* what;
        float x, z;
        int32_t flags;
        bool hit;
    };
    const row rows[] = {
        {"the flagged triangle", 45, 35, 0, true},
        {"the flagged triangle with bit 0", 45, 35, 1, false},
        {"the other triangle with bit 0", 35, 45, 1, true},
    };
    for (const row& r : rows) {
        hits.count = 0;
        havok_query_input query = sphere({r.x, 0, r.z}, {r.x, -9, r.z}, HAVOK_QUERY_CLOSEST, 0.25f);
        query.flags = r.flags;
        EXPECT_EQ(havokLinearcast(&query, &hits, true, false), r.hit) << r.what;
    }
    physics_world()->remove_entity(ground);
    ground->remove_reference();
}

}  // namespace
