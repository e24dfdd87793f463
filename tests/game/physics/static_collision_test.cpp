// Static collision instances: stored meshes read and built, entered into the
// world with their zone, and the pool's 3000 records handed out and back.
#include "game/physics/world/static_collision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "game/physics/havok_raycast.h"
#include "physdata/physdata_write.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

using static_collision = physics_fixture;

constexpr float IDENTITY_AT_ORIGIN[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A 20 m floor at y = 0 of `vertex_count` vertices (4 or 5: the vertex block
// then ends 4 bytes past a 16-byte boundary, or on one).
std::vector<uint8_t> floor_mesh(int vertex_count)
{
    std::vector<vector3> vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    if (vertex_count == 5) {
        vertices.push_back({0, 0, 0});
    }
    const std::vector<uint8_t> block = physdata_write_mopp_block(301, vector4{0, 0, 0, 1}, 0, {1, 2, 3, 4});
    return physdata_write_static_mesh(vertices, {0, 1, 2, 0, 2, 3}, block);
}

bool hit_below(float x, float z, havok_query_hit* out)
{
    return physics_test::first_hit(vector3{x, 1.0f, z}, vector3{x, -1.0f, z}, out);
}

TEST_F(static_collision, stored_meshes_read_build_and_stand_in_the_world_with_their_zone)
{
    for (const int vertex_count : {4, 5}) {
        const std::vector<uint8_t> bytes = floor_mesh(vertex_count);
        static_collision_mesh mesh;
        size_t cursor = 0;
        ASSERT_TRUE(static_collision_mesh_read(&mesh, &cursor, bytes.data(), bytes.size())) << vertex_count;
        EXPECT_EQ(cursor, bytes.size()) << vertex_count;
        EXPECT_EQ(mesh.vertex_count, static_cast<uint32_t>(vertex_count));
        EXPECT_EQ(mesh.index_count, 6u);
        hkpShape* const shape = static_collision_mesh_build_shape(mesh);
        ASSERT_NE(shape, nullptr) << vertex_count;
        const uint16_t index = static_collision_instance_add(shape, IDENTITY_AT_ORIGIN, 7);
        shape->remove_reference();
        ASSERT_LT(index, STATIC_COLLISION_INSTANCE_COUNT);

        havok_query_hit hit{};
        ASSERT_TRUE(hit_below(3, -2, &hit)) << vertex_count;
        EXPECT_NEAR(hit.position.y, 0.0f, 1e-3f);
        EXPECT_EQ(hit.zone_id, 7);
        // Stored meshes carry no attribute words: no surface, material 31.
        EXPECT_EQ(hit.material, 31);
        EXPECT_EQ(hit.surface_flags, 0);
        EXPECT_EQ(hit.object, OBJECT_HANDLE_NONE);

        static_collision_instance_remove(index);
        EXPECT_FALSE(hit_below(3, -2, &hit)) << vertex_count;
    }
}

TEST_F(static_collision, the_pool_hands_out_3000_records_and_takes_freed_ones_back)
{
    const std::vector<uint8_t> bytes = floor_mesh(4);
    static_collision_mesh mesh;
    size_t cursor = 0;
    ASSERT_TRUE(static_collision_mesh_read(&mesh, &cursor, bytes.data(), bytes.size()));
    hkpShape* const shape = static_collision_mesh_build_shape(mesh);
    ASSERT_NE(shape, nullptr);
    std::vector<uint16_t> taken;
    for (int i = 0; i < STATIC_COLLISION_INSTANCE_COUNT; ++i) {
        taken.push_back(static_collision_instance_add(shape, IDENTITY_AT_ORIGIN, 1));
        ASSERT_LT(taken.back(), STATIC_COLLISION_INSTANCE_COUNT) << i;
    }
    EXPECT_EQ(static_collision_instance_add(shape, IDENTITY_AT_ORIGIN, 1), STATIC_COLLISION_INSTANCE_NONE);
    static_collision_instance_remove(STATIC_COLLISION_INSTANCE_COUNT);
    static_collision_instance_remove(0xFFFF);
    EXPECT_EQ(static_collision_instance_add(shape, IDENTITY_AT_ORIGIN, 1), STATIC_COLLISION_INSTANCE_NONE);
    const uint16_t freed = taken[1234];
    static_collision_instance_remove(freed);
    EXPECT_EQ(static_collision_instance_add(shape, IDENTITY_AT_ORIGIN, 1), freed);
    for (const uint16_t index : taken) {
        static_collision_instance_remove(index);
    }
    shape->remove_reference();
}

// The instance bodies of zone `zone_id` in the world.
int count_in_world(uint16_t zone_id)
{
    std::vector<hkpWorldObject*> found;
    physics_world()->query_aabb(bbox{{-1e5f, -1e5f, -1e5f}, {1e5f, 1e5f, 1e5f}}, found);
    int n = 0;
    for (const hkpWorldObject* object : found) {
        n += object->has_property(HAVOK_PROPERTY_ZONE_ID) && object->get_property(HAVOK_PROPERTY_ZONE_ID) == zone_id;
    }
    return n;
}

// World loading adds and removes instances from its own thread while the main
// thread steps: the changes wait for the next step, and once the loader is
// done one more step leaves exactly the instances it kept.
TEST_F(static_collision, a_loader_thread_adds_and_removes_while_the_main_thread_steps)
{
    const std::vector<uint8_t> bytes = floor_mesh(4);
    static_collision_mesh mesh;
    size_t cursor = 0;
    ASSERT_TRUE(static_collision_mesh_read(&mesh, &cursor, bytes.data(), bytes.size()));
    hkpShape* const shape = static_collision_mesh_build_shape(mesh);
    ASSERT_NE(shape, nullptr);
    constexpr int ROUNDS = 40;
    std::vector<uint16_t> kept;
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int round = 0; round < ROUNDS; ++round) {
            float place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, -20.0f - static_cast<float>(round), 0};
            const uint16_t keep = static_collision_instance_add(shape, place, 3);
            const uint16_t drop = static_collision_instance_add(shape, place, 3);
            static_collision_instance_remove(drop);
            kept.push_back(keep);
        }
        done.store(true);
    });
    while (!done.load()) {
        step(1);
    }
    loader.join();
    step(1);
    EXPECT_EQ(count_in_world(3), ROUNDS);
    for (const uint16_t index : kept) {
        ASSERT_LT(index, STATIC_COLLISION_INSTANCE_COUNT);
        static_collision_instance_remove(index);
    }
    EXPECT_EQ(count_in_world(3), 0);
    shape->remove_reference();
}

}  // namespace
