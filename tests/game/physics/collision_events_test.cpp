// The contact code's views of a collision event: the swapped view side B
// sees and the averaged contact, on a synthetic event.
#include "game/physics/collision_events.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Two points: on a floor (normal up) and on a wall (normal along x).
collision_event two_points()
{
    collision_event e{};
    e.object_a = reinterpret_cast<physical_object*>(0x1000);
    e.object_b = reinterpret_cast<physical_object*>(0x2000);
    e.point_count = 2;
    e.points[0].position = vector4{1, 2, 3, 3};
    e.points[0].normal = vector4{0, 1, 0, 0};
    e.points[0].velocity_a = vector4{1, 0, 0, 0.01f};
    e.points[0].velocity_b = vector4{0, 3, 0, 3};
    e.points[0].body_id_a = 11;
    e.points[0].body_id_b = 22;
    e.points[0].detail_a.surface_id = 5;
    e.points[0].detail_b.surface_id = -1;
    e.points[1].position = vector4{3, 2, 1, 1};
    e.points[1].normal = vector4{1, 0, 0, 0};
    e.points[1].velocity_a = vector4{0, 0, 2, 0.02f};
    e.points[1].velocity_b = vector4{4, 0, 0, 4};
    e.points[1].body_id_a = 11;
    e.points[1].body_id_b = 33;
    return e;
}

void expect_vector(const vector4& got, const vector4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

TEST(collision_event_views, the_average_of_two_points)
{
    const collision_event e = two_points();
    vector4 out[CONTACT_MANIFOLD_PARTS];
    contact_manifold_average(out, &e);
    const float h = std::sqrt(0.5f);
    expect_vector(out[CONTACT_MANIFOLD_POSITION], {2, 2, 2, 0}, "position");
    expect_vector(out[CONTACT_MANIFOLD_NORMAL], {h, h, 0, 0}, "normal");
    // (0, 3, 0) - (1, 0, 0) - 3 (0, 1, 0) and (4, 0, 0) - (0, 0, 2) - 4 (1, 0, 0).
    expect_vector(out[CONTACT_MANIFOLD_SLIDING_VELOCITY], {-0.5f, 0, -1, 0}, "sliding");
    expect_vector(out[CONTACT_MANIFOLD_APPROACH_SPEED], {3.5f, 3.5f, 3.5f, 3.5f}, "approach");
    expect_vector(out[CONTACT_MANIFOLD_NORMAL_SPEED_A], {0, 0, 0, 0}, "n . vA");
    expect_vector(out[CONTACT_MANIFOLD_NORMAL_SPEED_B], {3.5f, 3.5f, 3.5f, 3.5f}, "n . vB");

    // Opposite normals cancel: the fallback normal.
    collision_event flat = e;
    flat.points[1].normal = vector4{0, -1, 0, 0};
    contact_manifold_average(out, &flat);
    expect_vector(out[CONTACT_MANIFOLD_NORMAL], {1, 0, 0, 0}, "cancelled normal");
    // No points: zeros, no division.
    flat.point_count = 0;
    contact_manifold_average(out, &flat);
    expect_vector(out[CONTACT_MANIFOLD_POSITION], {0, 0, 0, 0}, "no points");
}

TEST(collision_event_views, the_swapped_view_exchanges_the_sides)
{
    const collision_event e = two_points();
    collision_event s{};
    collision_event_swap(&e, &s);
    EXPECT_EQ(s.object_a, e.object_b);
    EXPECT_EQ(s.object_b, e.object_a);
    EXPECT_EQ(s.point_count, 2u);
    const collision_event_point& p = s.points[0];
    expect_vector(p.position, e.points[0].position, "position kept");
    expect_vector(p.normal, {0, -1, 0, 0}, "normal negated");
    // Velocities exchange; the fourth lanes stay where they were.
    expect_vector(p.velocity_a, {0, 3, 0, 0.01f}, "velocity A");
    expect_vector(p.velocity_b, {1, 0, 0, 3}, "velocity B");
    EXPECT_EQ(p.body_id_a, 22);
    EXPECT_EQ(p.body_id_b, 11);
    EXPECT_EQ(p.detail_a.surface_id, -1);
    EXPECT_EQ(p.detail_b.surface_id, 5);
    EXPECT_EQ(s.points[1].body_id_a, 33);
    // Swapping twice gives the event back; an event may be its own output.
    collision_event twice = s;
    collision_event_swap(&twice, &twice);
    expect_vector(twice.points[1].velocity_a, e.points[1].velocity_a, "round trip");
    expect_vector(twice.points[1].normal, e.points[1].normal, "round trip normal");
}

}  // namespace
