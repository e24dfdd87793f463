#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_pi_f = 3.14159265f;

struct expected {
    const char* what;
    hkpShape* shape;
    float volume;
    vector3 com;
    vector3 diagonal;  // of the inertia for mass 2
};

TEST(physics_mass, volumes_centres_and_inertias_of_the_shapes)
{
    float const m = 2.0f;
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hk_ref<hkpShape> box(new hkpBoxShape({1.0f, 2.0f, 3.0f}, 0.0f));
    hk_ref<hkpShape> rounded(new hkpBoxShape({0.9f, 1.9f, 2.9f}, 0.1f));
    hk_ref<hkpShape> ball_capsule(new hkpCapsuleShape({1, 1, 1}, {1, 1, 1}, 0.5f));
    hk_ref<hkpShape> cylinder(new hkpCylinderShape({0, 0, 0}, {2, 0, 0}, 0.5f, 0.0f));
    hk_ref<hkpShape> cube_hull(new hkpConvexVerticesShape(
        {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}}, {},
        0.0f));
    hk_ref<hkpShape> turned(
        new hkpTransformShape(box.get(), {{0, 5, 0}, {0, 0, std::sin(k_pi_f / 4), std::cos(k_pi_f / 4)}}));
    hk_ref<hkpShape> left(new hkpConvexTranslateShape(sphere.get(), {-1, 0, 0}));
    hk_ref<hkpShape> right(new hkpConvexTranslateShape(sphere.get(), {1, 0, 0}));
    hk_ref<hkpShape> pair(new hkpListShape({left.get(), right.get()}));

    float const vs = 4.0f / 3.0f * k_pi_f * 0.125f;
    float const vc = k_pi_f * 0.25f * 2.0f;
    const expected rows[] = {
        {"sphere", sphere.get(), vs, {0, 0, 0}, {0.2f, 0.2f, 0.2f}},
        {"box", box.get(), 48, {0, 0, 0}, {m / 3 * 13, m / 3 * 10, m / 3 * 5}},
        {"box with its convex radius", rounded.get(), 48, {0, 0, 0}, {m / 3 * 13, m / 3 * 10, m / 3 * 5}},
        {"capsule of length 0 is a sphere", ball_capsule.get(), vs, {1, 1, 1}, {0.2f, 0.2f, 0.2f}},
        {"cylinder along x", cylinder.get(), vc, {1, 0, 0}, {m * 0.125f, m * (0.75f + 4) / 12, m * (0.75f + 4) / 12}},
        {"hull of a cube", cube_hull.get(), 8, {0, 0, 0}, {m * 2 / 3, m * 2 / 3, m * 2 / 3}},
        {"box turned a quarter about z", turned.get(), 48, {0, 5, 0}, {m / 3 * 10, m / 3 * 13, m / 3 * 5}},
        {"two spheres 2 m apart", pair.get(), 2 * vs, {0, 0, 0}, {0.2f, 0.2f + m, 0.2f + m}},
    };
    for (const expected& r : rows) {
        hkMassProperties p;
        ASSERT_TRUE(hk_compute_shape_mass_properties(*r.shape, m, p)) << r.what;
        EXPECT_NEAR(p.volume, r.volume, 1e-3f * r.volume) << r.what;
        EXPECT_EQ(p.mass, m);
        EXPECT_NEAR(p.center_of_mass.x, r.com.x, 1e-4f) << r.what;
        EXPECT_NEAR(p.center_of_mass.y, r.com.y, 1e-4f) << r.what;
        EXPECT_NEAR(p.center_of_mass.z, r.com.z, 1e-4f) << r.what;
        EXPECT_NEAR(p.inertia_tensor.rvec.x, r.diagonal.x, 1e-3f) << r.what;
        EXPECT_NEAR(p.inertia_tensor.uvec.y, r.diagonal.y, 1e-3f) << r.what;
        EXPECT_NEAR(p.inertia_tensor.fvec.z, r.diagonal.z, 1e-3f) << r.what;
        EXPECT_NEAR(p.inertia_tensor.rvec.y, 0.0f, 1e-3f) << r.what;
    }
}

TEST(physics_mass, capsule_lies_between_its_cylinder_and_its_box)
{
    hk_ref<hkpShape> capsule(new hkpCapsuleShape({0, -1, 0}, {0, 1, 0}, 0.5f));
    hkMassProperties p;
    ASSERT_TRUE(hk_compute_shape_mass_properties(*capsule, 1.0f, p));
    EXPECT_NEAR(p.volume, k_pi_f * 0.25f * 2 + 4.0f / 3.0f * k_pi_f * 0.125f, 1e-4f);
    // Three quarters of the mass in the cylinder, a quarter in the end caps:
    // about its axis m r^2 / 2 and 2 m r^2 / 5 of those; across, more than
    // the bare cylinder (ends further out), less than a 1 x 3 x 1 box.
    EXPECT_NEAR(p.inertia_tensor.uvec.y, 0.75f * 0.125f + 0.25f * 0.1f, 1e-4f);
    EXPECT_GT(p.inertia_tensor.rvec.x, (3 * 0.25f + 4) / 12);
    EXPECT_LT(p.inertia_tensor.rvec.x, (9.0f + 1.0f) / 12);
}

TEST(physics_mass, shapes_without_volume_give_nothing)
{
    hk_ref<hkpExtendedMeshShape> mesh(make_quad_mesh());
    hk_ref<hkpShape> flat(new hkpConvexVerticesShape({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {}, 0.0f));
    hk_ref<hkpShape> empty(new hkpListShape({}));
    hk_ref<hkpShape> sphere(new hkpSphereShape(1.0f));
    hkMassProperties p;
    EXPECT_FALSE(hk_compute_shape_mass_properties(*mesh, 1.0f, p));
    EXPECT_FALSE(hk_compute_shape_mass_properties(*flat, 1.0f, p));
    EXPECT_FALSE(hk_compute_shape_mass_properties(*empty, 1.0f, p));
    EXPECT_FALSE(hk_compute_shape_mass_properties(*sphere, 0.0f, p));
    EXPECT_FALSE(hk_compute_shape_mass_properties(*sphere, std::nanf(""), p));
    EXPECT_EQ(p.volume, 0.0f);
}

}  // namespace
