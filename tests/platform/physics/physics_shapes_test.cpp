#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr hk_transform k_identity{};

void expect_box(const bbox& b, const vector3& lo, const vector3& hi, float tol = 1e-4f)
{
    EXPECT_NEAR(b.min.x, lo.x, tol);
    EXPECT_NEAR(b.min.y, lo.y, tol);
    EXPECT_NEAR(b.min.z, lo.z, tol);
    EXPECT_NEAR(b.max.x, hi.x, tol);
    EXPECT_NEAR(b.max.y, hi.y, tol);
    EXPECT_NEAR(b.max.z, hi.z, tol);
}

TEST(physics_shapes, type_numbers_and_outer_surfaces)
{
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hk_ref<hkpShape> box(new hkpBoxShape({1.0f, 2.0f, 3.0f}, 0.05f));
    hk_ref<hkpShape> capsule(new hkpCapsuleShape({0, 0, 0}, {0, 0, 2}, 0.25f));
    hk_ref<hkpShape> cylinder(new hkpCylinderShape({0, 0, 0}, {2, 0, 0}, 0.5f, 0.0f));
    hk_ref<hkpShape> hull(new hkpConvexVerticesShape({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}, 0.0f));
    hk_ref<hkpShape> moved(new hkpConvexTranslateShape(sphere.get(), {0, 3, 0}));
    hk_ref<hkpShape> placed(new hkpTransformShape(box.get(), {{10, 0, 0}, {0, 0, 0, 1}}, 42));
    hk_ref<hkpShape> list(new hkpListShape({sphere.get(), placed.get()}));
    hk_ref<hkpExtendedMeshShape> mesh(make_quad_mesh());
    hk_ref<hkpShape> tree(new hkpMoppBvTreeShape(mesh.get(), {1, 2, 3}));

    struct row {
        const hkpShape* shape;
        int type;
    };
    for (const row& r :
         {row{sphere.get(), 0}, row{cylinder.get(), 1}, row{box.get(), 3}, row{capsule.get(), 4}, row{hull.get(), 5},
          row{list.get(), 8}, row{tree.get(), 9}, row{moved.get(), 10}, row{placed.get(), 14}}) {
        EXPECT_EQ(r.shape->type(), r.type);
    }
    // The box's surface lies at half extents plus the convex radius.
    expect_box(box->aabb(k_identity, 0.0f), {-1.05f, -2.05f, -3.05f}, {1.05f, 2.05f, 3.05f});
    // Round shapes' boxes may be conservative by the simulation's margin.
    expect_box(capsule->aabb(k_identity, 0.1f), {-0.35f, -0.35f, -0.35f}, {0.35f, 0.35f, 2.35f}, 0.05f);
    // Along its own a-b axis, not the simulation's default y.
    expect_box(cylinder->aabb(k_identity, 0.0f), {0, -0.5f, -0.5f}, {2, 0.5f, 0.5f}, 0.06f);
    expect_box(moved->aabb(k_identity, 0.0f), {-0.5f, 2.5f, -0.5f}, {0.5f, 3.5f, 0.5f});
    expect_box(list->aabb(k_identity, 0.0f), {-0.5f, -2.05f, -3.05f}, {11.05f, 2.05f, 3.05f});
    EXPECT_EQ(static_cast<hkpTransformShape*>(placed.get())->user_data(), 42u);
    EXPECT_EQ(hk_shape_container_root(tree.get()), mesh.get());
    EXPECT_EQ(tree->child_count(), 2u);
    EXPECT_EQ(static_cast<hkpMoppBvTreeShape*>(tree.get())->code().size(), 3u);
}

TEST(physics_shapes, list_children_carry_filter_words_and_reject_bad_keys)
{
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hk_ref<hkpListShape> list(new hkpListShape({sphere.get(), sphere.get()}));
    EXPECT_EQ(sphere->reference_count(), 3);
    EXPECT_EQ(list->child_filter_info(1), 0xFFFFFFFFu);
    list->set_child_filter_info(1, 0x1234);
    list->set_child_filter_info(2, 0x9999);
    EXPECT_EQ(list->child_filter_info(1), 0x1234u);
    EXPECT_EQ(list->child_filter_info(2), 0xFFFFFFFFu);
    EXPECT_EQ(list->child(2), nullptr);
    EXPECT_EQ(list->child(hk_invalid_shape_key), nullptr);
}

TEST(physics_shapes, mesh_keys_and_attributes)
{
    hkp_triangles_subpart a;
    a.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    a.indices = {0, 1, 2};
    a.attributes = {0x0105};
    hkp_triangles_subpart b = a;
    b.indices = {0, 1, 2, 2, 1, 0};
    b.attributes = {0x0001, 0x0002};
    std::vector<hkp_triangles_subpart> parts{a, b};
    hk_ref<hkpExtendedMeshShape> mesh(new hkpExtendedMeshShape(parts, 12));
    ASSERT_TRUE(mesh->valid());
    EXPECT_EQ(mesh->child_count(), 3u);
    // Subpart in the top 12 bits, triangle below.
    EXPECT_EQ(mesh->make_key(1, 1), 0x00100001u);
    EXPECT_EQ(mesh->triangle_attribute(0x00100001u), 0x0002);
    EXPECT_EQ(mesh->triangle_attribute(0), 0x0105);
    // Out of range subpart or triangle reads 0.
    EXPECT_EQ(mesh->triangle_attribute(0x00200000u), 0);
    EXPECT_EQ(mesh->triangle_attribute(1), 0);
    EXPECT_EQ(mesh->triangle_attribute(hk_invalid_shape_key), 0);
}

TEST(physics_shapes, a_missing_attribute_word_is_told_from_a_real_zero)
{
    hkp_triangles_subpart part;
    part.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    part.indices = {0, 1, 2, 2, 1, 0, 0, 2, 1};
    part.attributes = {0x0000, 0x0207};  // the third triangle has no word
    std::vector<hkp_triangles_subpart> parts{part};
    hk_ref<hkpExtendedMeshShape> mesh(new hkpExtendedMeshShape(parts, 0));
    struct row {
        uint32_t key;
        bool has;
        uint16_t word;
    };
    for (const row& r : {row{0, true, 0x0000}, row{1, true, 0x0207}, row{2, false, 0}, row{3, false, 0},
                         row{hk_invalid_shape_key, false, 0}}) {
        EXPECT_EQ(mesh->triangle_has_attribute(r.key), r.has) << r.key;
        EXPECT_EQ(mesh->triangle_attribute(r.key), r.word) << r.key;
    }
}

TEST(physics_shapes, malformed_meshes_are_empty_not_out_of_bounds)
{
    struct row {
        std::vector<vector3> vertices;
        std::vector<uint16_t> indices;
        int subparts;
        int bits;
    };
    std::vector<vector3> const tri{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    for (const row& r :
         {row{tri, {0, 1, 3}, 1, 0}, row{tri, {0, 1}, 1, 0}, row{tri, {0, 1, 2}, 2, 0}, row{{}, {0, 0, 0}, 1, 0}}) {
        std::vector<hkp_triangles_subpart> parts(static_cast<size_t>(r.subparts));
        for (hkp_triangles_subpart& p : parts) {
            p.vertices = r.vertices;
            p.indices = r.indices;
        }
        hk_ref<hkpExtendedMeshShape> mesh(new hkpExtendedMeshShape(parts, r.bits));
        EXPECT_FALSE(mesh->valid());
        EXPECT_EQ(mesh->child_count(), 0u);
    }
}

}  // namespace
