// Physics services: tree code blocks, the ground under a point and the
// vector normalisation.
#include "game/physics/havok_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/physics/world/static_collision.h"
#include "physdata/physdata_write.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

using havok_services = physics_fixture;

TEST(havok_mopp_code, the_version_decides_where_the_code_and_build_type_lie)
{
    const std::vector<uint8_t> code = {9, 8, 7};
    const std::vector<uint8_t> v300 = physdata_write_mopp_block(300, vector4{1, 2, 3, 4}, 0, code);
    const std::vector<uint8_t> v301 = physdata_write_mopp_block(301, vector4{1, 2, 3, 4}, 0, code);
    hkp_mopp_code out;
    ASSERT_TRUE(havok_mopp_code_from_block(v300.data(), v300.size(), &out));
    EXPECT_EQ(out.code, v300.data() + 28);
    EXPECT_EQ(out.build_type, BUILT_WITHOUT_CHUNK_SUBDIVISION);
    EXPECT_EQ(out.scale, 4.0f);
    ASSERT_TRUE(havok_mopp_code_from_block(v301.data(), v301.size(), &out));
    EXPECT_EQ(out.code, v301.data() + 32);
    EXPECT_EQ(out.build_type, BUILT_WITH_CHUNK_SUBDIVISION);
    EXPECT_EQ(out.code_size, 3u);
    EXPECT_FALSE(havok_mopp_code_from_block(v301.data(), v301.size() - 1, &out));
    EXPECT_FALSE(havok_mopp_code_from_block(nullptr, 0, &out));
}

TEST_F(havok_services, the_ground_probe_starts_above_the_point_and_reports_the_zone)
{
    const std::vector<uint8_t> bytes =
        physdata_write_static_mesh({{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}}, {0, 1, 2, 0, 2, 3},
                                   physdata_write_mopp_block(301, vector4{0, 0, 0, 1}, 0, {1}));
    static_collision_mesh mesh;
    size_t cursor = 0;
    ASSERT_TRUE(static_collision_mesh_read(&mesh, &cursor, bytes.data(), bytes.size()));
    hkpShape* const shape = static_collision_mesh_build_shape(mesh);
    ASSERT_NE(shape, nullptr);
    const float at_origin[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t instance = static_collision_instance_add(shape, at_origin, 7);
    shape->remove_reference();

    uint16_t zone = 0;
    vector3 point{2.0f, -0.04f, 3.0f};
    havok_find_ground(&zone, &point);
    EXPECT_EQ(zone, 7);
    EXPECT_NEAR(point.y, 0.0f, 1e-3f);
    EXPECT_EQ(point.x, 2.0f);

    vector3 beside{50.0f, 1.0f, 50.0f};
    zone = 0;
    havok_find_ground(&zone, &beside);
    EXPECT_EQ(zone, 0xFFFF);
    EXPECT_EQ(beside.y, 1.0f);
    static_collision_instance_remove(instance);
}

TEST(vector_normalize_length, a_tiny_vector_becomes_zero)
{
    vector4 v{3.0f, 0.0f, 4.0f, 5.0f};
    EXPECT_FLOAT_EQ(vector_normalize_length(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
    vector4 tiny{1e-8f, 0.0f, 0.0f, 1.0f};
    EXPECT_EQ(vector_normalize_length(&tiny), 0.0f);
    EXPECT_EQ(tiny.x, 0.0f);
    EXPECT_EQ(tiny.w, 0.0f);
}

}  // namespace
