#include "platform/physics/physics_shape_format.h"

#include <cmath>
#include <cstring>

#include "physdata/physdata_write.h"
#include "platform/physics/physics_fixture.h"
#include "support/debug_capture.h"

namespace {

hkpShape* read(const std::vector<uint8_t>& bytes, size_t* consumed = nullptr)
{
    return hkp_shape_tree_read(bytes.data(), bytes.size(), consumed);
}

template <class T>
void poke(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

/// A ground piece as collision files carry it: a tree over a list of a mesh
/// (attribute words per triangle), a placed box with its own filter word and
/// a translated capsule.
physdata_shape sample_tree()
{
    physdata_subpart quad;
    quad.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    quad.indices = {0, 2, 1, 0, 3, 2};
    quad.attributes = {0x0105, 0x0207};
    physdata_shape box = physdata_transform(physdata_box({1, 1, 1}, 0.05f), {20, 1, 0}, {0, 0, 0, 1}, 77);
    box.filter_info = 0x1234;
    std::vector<physdata_shape> children;
    children.push_back(physdata_mesh({quad}, 0, 0.05f));
    children.push_back(std::move(box));
    children.push_back(physdata_translate(physdata_capsule({0, 0, 0}, {0, 1, 0}, 0.3f), {-20, 0, 0}));
    return physdata_tree(physdata_list(std::move(children)), {0xAA, 0xBB, 0xCC});
}

TEST(physics_shape_format, sphere_node_matches_its_byte_image)
{
    // type 0, size 80, no children, 4 parameter bytes, inherit, user data 0,
    // identity placement; then the radius and 12 bytes of padding.
    std::vector<uint8_t> golden(80, 0);
    poke<uint32_t>(golden, 0, 0);
    poke<uint32_t>(golden, 4, 80);
    poke<uint32_t>(golden, 8, 0);
    poke<uint32_t>(golden, 12, 4);
    poke<uint32_t>(golden, 16, 0xFFFFFFFFu);
    poke<float>(golden, 56, 1.0f);  // rotation w
    poke<float>(golden, 64, 0.75f);
    EXPECT_EQ(physdata_write_shape(physdata_sphere(0.75f)), golden);
    hk_ref<hkpShape> sphere(read(golden));
    ASSERT_NE(sphere.get(), nullptr);
    ASSERT_EQ(sphere->type(), HK_SHAPE_SPHERE);
    EXPECT_EQ(static_cast<hkpSphereShape*>(sphere.get())->radius(), 0.75f);
}

TEST(physics_shape_format, written_tree_reads_back_and_collides_as_written)
{
    std::vector<uint8_t> const bytes = physdata_write_shape(sample_tree());
    ASSERT_EQ(bytes.size() % 16, 0u);
    size_t consumed = 0;
    hk_ref<hkpShape> tree(read(bytes, &consumed));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_EQ(consumed, bytes.size());
    ASSERT_EQ(tree->type(), HK_SHAPE_MOPP);
    EXPECT_EQ(static_cast<hkpMoppBvTreeShape*>(tree.get())->code(), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    const auto* list = static_cast<const hkpListShape*>(hk_shape_container_root(tree.get()));
    ASSERT_EQ(list->type(), HK_SHAPE_LIST);
    ASSERT_EQ(list->child_count(), 3u);
    EXPECT_EQ(list->child_filter_info(0), 0xFFFFFFFFu);
    EXPECT_EQ(list->child_filter_info(1), 0x1234u);
    EXPECT_EQ(list->child(0)->type(), HK_SHAPE_EXTENDED_MESH);
    const auto* placed = static_cast<const hkpTransformShape*>(list->child(1));
    ASSERT_EQ(placed->type(), HK_SHAPE_TRANSFORM);
    EXPECT_EQ(placed->user_data(), 77u);
    EXPECT_EQ(placed->child()->type(), HK_SHAPE_BOX);
    EXPECT_EQ(list->child(2)->type(), HK_SHAPE_CONVEX_TRANSLATE);

    // In a world: a ray finds the mesh triangle with its attribute word, and
    // the placed box where the transform put it.
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    add_fixed(*world, tree.get());
    hkpWorldRayCastInput in;
    in.from = {3, 10, -3};
    in.to = {3, -10, -3};
    hkpClosestRayHitCollector hit;
    world->cast_ray(in, hit);
    ASSERT_TRUE(hit.has_hit());
    EXPECT_EQ(hit.hit().shape_keys[0], 0u);
    const auto* mesh = static_cast<const hkpExtendedMeshShape*>(list->child(0));
    EXPECT_EQ(mesh->triangle_attribute(hit.hit().shape_keys[0]), 0x0105);
    in.from = {20, 10, 0};
    in.to = {20, -10, 0};
    hkpClosestRayHitCollector box_hit;
    world->cast_ray(in, box_hit);
    ASSERT_TRUE(box_hit.has_hit());
    EXPECT_EQ(box_hit.hit().shape_keys[0], 1u);
    EXPECT_NEAR(box_hit.hit().hit_fraction, (10.0f - 2.05f) / 20.0f, 1e-4f);
}

TEST(physics_shape_format, empty_code_and_empty_mesh_read_back)
{
    // Zero-length arrays are legal: nothing is copied for them.
    hk_ref<hkpShape> tree(read(physdata_write_shape(physdata_tree(physdata_mesh({physdata_subpart{}}, 0, 0.05f), {}))));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_TRUE(static_cast<hkpMoppBvTreeShape*>(tree.get())->code().empty());
    EXPECT_EQ(tree->child_count(), 0u);
}

TEST(physics_shape_format, malformed_trees_are_refused)
{
    std::vector<uint8_t> const good = physdata_write_shape(sample_tree());
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // The tree's header and 27 parameter bytes (padded to 32), then the
    // list's header, then the mesh node.
    size_t const list = 64 + 32;
    size_t const mesh = list + 64;
    const row rows[] = {
        {"unknown type", 0, 2},
        {"node larger than the buffer", 4, static_cast<uint32_t>(good.size() + 16)},
        {"node size not a multiple of 16", 4, static_cast<uint32_t>(good.size() - 8)},
        {"child count beyond the node", 8, 1000000},
        {"tree with two children", 8, 2},
        {"parameters beyond the node", 12, 0x7FFFFFF0u},
        {"code size beyond the parameters", 64 + 20, 1000},
        {"build type out of range", 64 + 16, 3},
        {"list child count too large", list + 8, 4},
        {"mesh subpart count too large", mesh + 64 + 8, 1000000},
        {"mesh vertex count too large", mesh + 64 + 12, 0x40000000u},
        {"mesh triangle count too large", mesh + 64 + 16, 0x40000000u},
        {"mesh radius NaN", mesh + 64 + 4, 0x7FC00000u},
        {"translation infinite", mesh + 36, 0x7F800000u},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bad = good;
        poke<uint32_t>(bad, r.at, r.value);
        hkpShape* shape = read(bad);
        EXPECT_EQ(shape, nullptr) << r.what;
        if (shape != nullptr) {
            shape->remove_reference();
        }
    }
    // A mesh index past its vertices.
    physdata_subpart bad_part;
    bad_part.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    bad_part.indices = {0, 1, 3};
    EXPECT_EQ(read(physdata_write_shape(physdata_mesh({bad_part}, 0, 0.05f))), nullptr);
    // A translate over a non-convex child; a tree over a box.
    EXPECT_EQ(read(physdata_write_shape(physdata_translate(physdata_list({}), {1, 0, 0}))), nullptr);
    EXPECT_EQ(read(physdata_write_shape(physdata_tree(physdata_box({1, 1, 1}, 0), {1}))), nullptr);
    // A rotation that is no rotation.
    EXPECT_EQ(read(physdata_write_shape(physdata_transform(physdata_sphere(1), {}, {0, 0, 0, 0}, 0))), nullptr);
    // Nesting deeper than the reader goes.
    physdata_shape deep = physdata_sphere(1.0f);
    for (int i = 0; i < k_shape_tree_max_depth + 1; ++i) {
        deep = physdata_transform(std::move(deep), {}, {0, 0, 0, 1}, 0);
    }
    EXPECT_EQ(read(physdata_write_shape(deep)), nullptr);
    // Every truncation of a good tree.
    for (size_t n = 0; n < good.size(); n += 4) {
        debug_error_capture capture;
        EXPECT_EQ(hkp_shape_tree_read(good.data(), n, nullptr, "cut.shape"), nullptr) << n;
        EXPECT_TRUE(capture.refused_once("cut.shape", "malformed shape tree")) << n;
    }
}

TEST(physics_shape_format, parking_blob_holds_a_tree_of_placed_children)
{
    std::vector<physdata_shape> spots;
    spots.push_back(physdata_transform(physdata_box({1, 0.5f, 2}, 0.0f), {5, 0, 5}, {0, 0, 0, 1}, 3));
    spots.push_back(physdata_transform(physdata_box({1, 0.5f, 2}, 0.0f), {9, 0, 5}, {0, 0, 0, 1}, 4));
    std::vector<uint8_t> const blob = physdata_write_parking_blob(physdata_tree(physdata_list(std::move(spots)), {0}));
    uint32_t size = 0;
    std::memcpy(&size, blob.data(), 4);
    ASSERT_EQ(blob.size(), 16u + size);
    size_t consumed = 0;
    hk_ref<hkpShape> tree(hkp_shape_tree_read(blob.data() + 16, size, &consumed));
    ASSERT_NE(tree.get(), nullptr);
    EXPECT_EQ(consumed, size);
    const auto* list = static_cast<const hkpListShape*>(hk_shape_container_root(tree.get()));
    EXPECT_EQ(static_cast<const hkpTransformShape*>(list->child(1))->user_data(), 4u);
}

}  // namespace
