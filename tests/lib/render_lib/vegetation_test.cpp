// Clone instance sets, their fade window and draw test, the box distances
// and the tree group update.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_generic_clone_mesh_instance.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_tree_instance.h"
#include "lib/render_lib/rl_vegetation.h"

namespace {

class vegetation : public ::testing::Test {
protected:
    vegetation()
    {
        mesh.bounds_center = {0.0f, 0.5f, 0.0f};
        mesh.bounds_half_extents = {0.5f, 0.5f, 0.5f};
        map = rl_material_map_create();
        instance = rl_generic_clone_mesh_instance_alloc();
    }
    ~vegetation() override
    {
        instance->release();
        map->release();
        rl_clone_set_fade_scales(1.0f, 1.0f);
    }

    rl_test_renderer renderer;
    rl_test_scene scene;
    rl_mesh mesh;
    rl_material_map* map = nullptr;
    rl_clone_mesh_instance* instance = nullptr;
};

TEST_F(vegetation, a_set_decodes_its_records_and_takes_their_box)
{
    rl_clone_compressed_record records[2] = {};
    // Identity rows (1.0 = 8192), tints 1.0, 0.5, 0.0, position (2, 0, -4).
    int16_t* const v = records[1].values;
    v[0] = v[5] = v[10] = 8192;
    v[3] = 8192;
    v[7] = 4096;
    v[11] = 0;
    v[12] = 2048;
    v[14] = -4096;
    v[15] = 1234;
    ASSERT_TRUE(rl_clone_instance_build_set(instance, &mesh, map, records, 2));
    ASSERT_EQ(instance->record_count, 2);
    EXPECT_EQ(instance->mesh, &mesh);
    EXPECT_EQ(instance->lod_count, 1);
    EXPECT_EQ(instance->lods[0].fade_out_end, 52.0f);

    const rl_clone_record& zero = instance->records[0];
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(zero.rows[i / 3][i % 3], 0.0f);
    }
    EXPECT_EQ(zero.position[0], 0.0f);
    EXPECT_EQ(zero.color, 0xFF000000u) << "an all-zero record";

    const rl_clone_record& one = instance->records[1];
    EXPECT_EQ(one.rows[0][0], 1.0f);
    EXPECT_EQ(one.rows[1][1], 1.0f);
    EXPECT_EQ(one.position[0], 2.0f);
    EXPECT_EQ(one.position[2], -4.0f);
    EXPECT_EQ(one.zero, 0.0f);
    EXPECT_EQ(one.color, 0xFFFF8000u) << "trunc(t x 255 + 0.5) per channel";

    // The set's box holds the origin point and the moved mesh box.
    EXPECT_FLOAT_EQ(instance->local_center.x, (0.0f + 2.5f) * 0.5f);
    EXPECT_FLOAT_EQ(instance->local_half_extents.y, 0.5f);
    EXPECT_FLOAT_EQ(instance->local_radius, vector3_length(instance->local_half_extents));
    EXPECT_EQ(instance->transform.pos.x, 0.0f);
}

TEST_F(vegetation, a_set_without_its_inputs_or_records_changes_nothing)
{
    rl_clone_compressed_record record = {};
    EXPECT_FALSE(rl_clone_instance_build_set(instance, nullptr, map, &record, 1));
    EXPECT_FALSE(rl_clone_instance_build_set(instance, &mesh, nullptr, &record, 1));
    EXPECT_FALSE(rl_clone_instance_build_set(instance, &mesh, map, nullptr, 1));
    EXPECT_FALSE(rl_clone_instance_build_set(instance, &mesh, map, &record, 0));
    EXPECT_FALSE(rl_clone_instance_build_set(instance, &mesh, map, &record, -5));
    EXPECT_EQ(instance->mesh, nullptr);
    EXPECT_EQ(instance->record_count, 0);
    EXPECT_EQ(instance->records, nullptr);
}

TEST_F(vegetation, the_fade_window_and_the_draw_limit)
{
    rl_clone_compressed_record record = {};
    ASSERT_TRUE(rl_clone_instance_build_set(instance, &mesh, map, &record, 1));
    // Undergrowth: LOD (0, 0, 50, 52) x 3 -> (0, 2/255, 150/255, 156/255).
    rl_clone_instance_fade_window(instance, 0);
    EXPECT_FLOAT_EQ(instance->fade_window[0], 0.0f);
    EXPECT_FLOAT_EQ(instance->fade_window[1], 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(instance->fade_window[2], 150.0f / 255.0f);
    EXPECT_FLOAT_EQ(instance->fade_window[3], 156.0f / 255.0f);

    const rl_clone_lod equal = {51.0f, 51.0f, 400.0f, 400.0f};
    instance->lods = &equal;
    rl_clone_instance_fade_window(instance, 0);
    EXPECT_FLOAT_EQ(instance->fade_window[0], 0.2f);
    EXPECT_FLOAT_EQ(instance->fade_window[1], 0.2f + 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(instance->fade_window[2], 1.0f - 2.0f / 255.0f) << "a pair at the top opens downwards";
    EXPECT_FLOAT_EQ(instance->fade_window[3], 1.0f);
    instance->lods = &rl_clone_shared_lod();

    // The draw limit: 3 x 52 = 156 while the far limits are larger.
    int32_t first = 7;
    int32_t last = 7;
    rl_camera* const cam = rl_camera_create();
    rl_state_manager* const manager = rl_get_state_manager();
    manager->camera = nullptr;
    EXPECT_TRUE(rl_clone_instance_draw_test(instance, &first, &last)) << "no camera: drawn";
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    manager->camera = cam;
    instance->world_center = {0.0f, 0.0f, 0.0f};
    instance->world_half_extents = {1.0f, 1.0f, 1.0f};
    instance->flags &= ~RL_ENTITY_BOUNDS_STALE;
    cam->transform.pos = {156.5f, 0.0f, 0.0f};
    EXPECT_TRUE(rl_clone_instance_draw_test(instance, &first, &last));
    cam->transform.pos = {157.0f, 0.0f, 0.0f};
    EXPECT_FALSE(rl_clone_instance_draw_test(instance, &first, &last)) << "at the limit: not drawn";
    instance->far_limit_end = 100.0f;
    cam->transform.pos = {102.0f, 0.0f, 0.0f};
    EXPECT_FALSE(rl_clone_instance_draw_test(instance, &first, &last)) << "the far limit caps it";
    manager->camera = nullptr;
    cam->release();
}

TEST(box_distances, match_a_search_over_the_corners)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> any(-10.0f, 10.0f);
    for (int32_t trial = 0; trial < 500; ++trial) {
        const vector3 a = {any(random), any(random), any(random)};
        const vector3 b = {any(random), any(random), any(random)};
        const vector3 lo = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
        const vector3 hi = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
        const vector3 p = {any(random) * 2.0f, any(random) * 2.0f, any(random) * 2.0f};
        float near_d = 0.0f;
        float far_d = 0.0f;
        rl_box_distances_squared(&near_d, &far_d, lo, hi, p);
        // The near corner lies on the point's side of the centre per axis.
        const vector3 c = (lo + hi) * 0.5f;
        float expected_near = 0.0f;
        float expected_far = 0.0f;
        for (int32_t corner = 0; corner < 8; ++corner) {
            const vector3 q = {(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z};
            const bool near_side =
                ((q.x == hi.x) == (p.x > c.x)) && ((q.y == hi.y) == (p.y > c.y)) && ((q.z == hi.z) == (p.z > c.z));
            const vector3 d = p - q;
            const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
            if (near_side) {
                expected_near = dd;
            }
            expected_far = std::fmax(expected_far, dd);
        }
        const bool inside = p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
        EXPECT_FLOAT_EQ(near_d, inside ? 0.0f : expected_near) << trial;
        EXPECT_FLOAT_EQ(far_d, expected_far) << trial << ": the far corner is the farthest";
    }
    float near_d = 1.0f;
    float far_d = 0.0f;
    rl_box_distances_squared(&near_d, &far_d, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(near_d, 0.0f);
    EXPECT_EQ(far_d, 3.0f) << "at the centre the direction is +x: the far corner is the minimum";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    rl_box_distances_squared(&near_d, &far_d, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {nan, 0.0f, 0.0f});
    EXPECT_TRUE(std::isnan(far_d) || far_d >= 0.0f);
}

TEST_F(vegetation, a_tree_group_updates_once_per_frame)
{
    rl_tree_instance* members[2] = {rl_tree_instance_create(), rl_tree_instance_create()};
    ASSERT_NE(members[1], nullptr);
    rl_tree_group group;
    group.members = members;
    group.count = 2;
    group.fixed_distance_on = 1;
    group.fixed_distance = 42.0f;
    call_trace_clear();
    rl_tree_group_update_distances(&group);
    EXPECT_EQ(members[0]->distance, 42.0f);
    EXPECT_EQ(members[1]->distance, 42.0f);
    EXPECT_EQ(group.done, 1);
    members[0]->distance = 1.0f;
    rl_tree_group_update_distances(&group);
    EXPECT_EQ(members[0]->distance, 1.0f) << "done for this frame";
    const auto calls = call_trace_get();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "rl_tree_instance_frame_update"), 2);
    group.done = 0;
    group.enabled = 0;
    rl_tree_group_update_distances(&group);
    EXPECT_EQ(members[0]->distance, 1.0f) << "a disabled group is skipped";
    for (rl_tree_instance* m : members) {
        m->release();
    }
}

}  // namespace
