// The game scene and view on the null device: the view's numbers and
// queries, the near-plane smoothing on an injected clock, the frame lights'
// limits, the rules of the parameter table, the grading-layer composition
// and the level-of-detail centre.
#include "game/gamewide/game_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "game/camera/game_camera.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/game_view.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/render_frame.h"
#include "game/gamewide/render_settings.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_parameter_block.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

int32_t g_game_scene_now = 0;

int32_t game_scene_test_clock()
{
    return g_game_scene_now;
}

// Looking along +z from the camera position, 60 degrees vertically.
void game_scene_look(const vector3& position, float fov = 60.0f)
{
    game_camera_view_set(matrix33_identity, position, fov);
}

class game_scene_null : public ::testing::Test {
protected:
    void SetUp() override
    {
        render_settings_reset();
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(renderer)));
        ASSERT_TRUE(game_scene_create());
        view_set_clock(game_scene_test_clock);
        g_game_scene_now = 0;
    }
    void TearDown() override
    {
        view_set_clock(nullptr);
        game_scene_destroy();
        game_state_reset();
        graphics_device_shutdown();
    }
    // One frame of the main thread: the parameters, then the view.
    void frame()
    {
        scene_params_update();
        view_begin();
        view_end();
    }

    rl_test_renderer renderer{[] {
        rl_test_options o;
        o.start = false;
        o.game_capacities = true;
        return o;
    }()};
};

TEST_F(game_scene_null, the_view_snaps_its_origin_and_derives_the_horizontal_fov)
{
    game_scene_look({1000.5f, 20.0f, -300.2f});
    frame();
    const vector3 origin = view_get_origin();
    EXPECT_FLOAT_EQ(origin.x, 768.0f);
    EXPECT_FLOAT_EQ(origin.y, 0.0f);
    EXPECT_FLOAT_EQ(origin.z, -256.0f);
    const vector3 snapped = world_snap_256({1000.5f, 20.0f, -300.2f});
    EXPECT_FLOAT_EQ(snapped.x, origin.x);
    EXPECT_FLOAT_EQ(snapped.z, origin.z);
    // 60 degrees vertically at 16:9.
    const float h = 2.0f * std::atan(std::tan(30.0f * 3.14159265f / 180.0f) * 16.0f / 9.0f) * 180.0f / 3.14159265f;
    EXPECT_NEAR(view_get_fov_horizontal(), h, 1e-3f);
    EXPECT_NEAR(camera_fov_scale(), std::tan(h * 0.5f * 3.14159265f / 180.0f) / std::tan(22.5f * 3.14159265f / 180.0f),
                1e-4f);
}

TEST_F(game_scene_null, points_project_inside_outside_behind_and_in_the_camera_plane)
{
    game_scene_look({0.0f, 0.0f, 0.0f});
    frame();
    vector3 out{-7.0f, -7.0f, -7.0f};
    EXPECT_TRUE(view_project({0.0f, 0.0f, 10.0f}, &out));
    EXPECT_NEAR(out.x, 640.0f, 1e-3f);
    EXPECT_NEAR(out.y, 360.0f, 1e-3f);
    EXPECT_GT(out.z, 0.0f);
    EXPECT_LT(out.z, 1.0f);
    EXPECT_TRUE(view_project({0.0f, 2.0f, 10.0f}, &out));
    EXPECT_LT(out.y, 360.0f) << "up is toward the top of the screen";
    EXPECT_FALSE(view_project({100.0f, 0.0f, 10.0f}, &out)) << "far to the right";
    EXPECT_FALSE(view_project({0.0f, 0.0f, -10.0f}, &out)) << "behind";
    EXPECT_FALSE(view_project_in_front({0.0f, 0.0f, -10.0f}, &out));
    EXPECT_TRUE(view_project_in_front({100.0f, 0.0f, 10.0f}, &out)) << "off screen but in front";
    // In the camera's plane: no division, the out point is left alone.
    out = {-7.0f, -7.0f, -7.0f};
    EXPECT_FALSE(view_project({5.0f, 1.0f, 0.0f}, &out));
    EXPECT_FALSE(view_project_in_front({5.0f, 1.0f, 0.0f}, &out));
    EXPECT_EQ(out.x, -7.0f);
    EXPECT_EQ(out.z, -7.0f);

    vector3 position;
    vector3 direction;
    view_unproject(640.0f, 360.0f, &position, &direction);
    EXPECT_NEAR(direction.x, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 1.0f, 1e-5f);
    // A projected point unprojects onto its own ray.
    ASSERT_TRUE(view_project({3.0f, -1.0f, 20.0f}, &out));
    view_unproject(out.x, out.y, &position, &direction);
    EXPECT_NEAR(direction.x * 20.0f / direction.z, 3.0f, 1e-3f);
    EXPECT_NEAR(direction.y * 20.0f / direction.z, -1.0f, 1e-3f);
}

TEST_F(game_scene_null, box_and_sphere_queries_agree_with_a_brute_force_test)
{
    game_scene_look({30.0f, 5.0f, -40.0f});
    frame();
    const view_plane_set* const planes = view_get_plane_set();
    ASSERT_NE(planes, nullptr);
    ASSERT_EQ(planes->count, 6);
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> where(-300.0f, 300.0f);
    std::uniform_real_distribution<float> size(0.1f, 60.0f);
    int32_t seen = 0;
    for (int32_t i = 0; i < 4000; ++i) {
        const vector3 lo{where(rng), where(rng) * 0.2f, where(rng)};
        const vector3 hi{lo.x + size(rng), lo.y + size(rng), lo.z + size(rng)};
        // Brute force: for every plane some corner lies behind it.
        bool touches = true;
        for (int32_t p = 0; p < planes->count; ++p) {
            const plane& pl = planes->planes[p];
            bool any = false;
            for (int32_t c = 0; c < 8; ++c) {
                const vector3 corner{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
                any = any || vector3_dot(pl.normal, corner) + pl.d <= 0.0f;
            }
            touches = touches && any;
        }
        EXPECT_EQ(view_box_in_planes(lo, hi, true), touches) << i;
        seen += touches ? 1 : 0;

        const vector3 centre{where(rng), where(rng) * 0.2f, where(rng)};
        const float radius = size(rng);
        bool sphere = true;
        for (int32_t p = 0; p < planes->count; ++p) {
            sphere = sphere && vector3_dot(planes->planes[p].normal, centre) + planes->planes[p].d <= radius;
        }
        EXPECT_EQ(view_sphere_is_visible(centre, radius), sphere) << i;
    }
    EXPECT_GT(seen, 100);
    EXPECT_LT(seen, 3900);
    // An occluder set that holds the whole box hides it.
    view_plane_set occluder{};
    occluder.count = 1;
    occluder.planes[0] = plane{{0.0f, 0.0f, -1.0f}, 0.0f};  // everything at z > 0 is behind it
    const view_plane_set* const occluders[] = {&occluder};
    EXPECT_FALSE(view_box_visible_with_occluders({29, 4, 10}, {31, 6, 12}, planes, occluders, 1));
    EXPECT_TRUE(view_box_visible_with_occluders({29, 4, -10}, {31, 6, 12}, planes, occluders, 1));
}

TEST_F(game_scene_null, the_near_plane_has_a_floor_and_smooths_only_in_game)
{
    scene_set_near_clip(0.05f);
    EXPECT_FLOAT_EQ(scene_get_near_clip(), 0.15f);
    game_scene_look({0.0f, 0.0f, 0.0f});
    // Smoothing on outside state 5: at once.
    scene_set_near_clip_smoothing(true);
    scene_set_near_clip(0.6f);
    camera_apply();
    EXPECT_FLOAT_EQ(game_scene_camera()->near_distance, 0.6f);

    game_state_push(GAME_STATE_IN_GAME);
    game_state_process(0);
    ASSERT_EQ(game_state_get_current(), GAME_STATE_IN_GAME);
    scene_set_near_clip(1.6f);
    camera_apply();  // the transition starts from 0.6
    EXPECT_FLOAT_EQ(game_scene_camera()->near_distance, 0.6f);
    for (const auto& [ms, expected] :
         std::vector<std::pair<int32_t, float>>{{500, 0.85f}, {1000, 1.1f}, {1999, 1.5995f}, {2000, 1.6f}}) {
        g_game_scene_now = ms;
        camera_apply();
        EXPECT_NEAR(game_scene_camera()->near_distance, expected, 1e-4f) << ms;
    }
    g_game_scene_now = 5000;
    camera_apply();
    EXPECT_FLOAT_EQ(game_scene_camera()->near_distance, 1.6f);
    // Smoothing off: the set value at once.
    scene_set_near_clip_smoothing(false);
    scene_set_near_clip(0.3f);
    camera_apply();
    EXPECT_FLOAT_EQ(game_scene_camera()->near_distance, 0.3f);
}

TEST_F(game_scene_null, a_camera_that_is_not_a_number_skips_the_frame)
{
    game_scene_look({1.0f, 2.0f, 3.0f});
    camera_apply();
    game_scene_look({NAN, 2.0f, 3.0f});
    camera_apply();
    EXPECT_FLOAT_EQ(game_scene_camera()->transform.pos.x, 1.0f);
}

TEST_F(game_scene_null, frame_lights_stop_at_one_hundred_and_at_an_empty_pool)
{
    for (int32_t i = 0; i < GAME_SCENE_FRAME_LIGHTS; ++i) {
        ASSERT_NE(frame_light_add({float(i), 0, 0}, {1, 1, 1}, 1.0f, 5.0f, 0x4, false, false), nullptr) << i;
    }
    EXPECT_EQ(frame_light_add({0, 0, 0}, {1, 1, 1}, 1.0f, 5.0f, 0x4, false, false), nullptr);
    EXPECT_EQ(frame_light_count(), GAME_SCENE_FRAME_LIGHTS);
    scene_params_update();
    EXPECT_EQ(frame_light_count(), 0) << "released with the scene update";

    // Colour, flags and the inverse switch.
    rl_light* const light = frame_light_add({0, 0, 0}, {0.5f, 1.0f, 0.25f}, 1.0f, 5.0f, 0x20, true, true);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->light_flags, 0x20u | 0x4000u | 0x100u | 0x2000u);
    EXPECT_FLOAT_EQ(light->fade_distance, 2000.0f);
    EXPECT_FLOAT_EQ(light->color.x, 0.0f) << "the inverse of a full light factor";
    scene_params_update();

    // An empty pool hands out nothing.
    std::vector<rl_light*> taken;
    while (rl_light* const l = rl_light_alloc()) {
        taken.push_back(l);
    }
    EXPECT_EQ(frame_light_add({0, 0, 0}, {1, 1, 1}, 1.0f, 5.0f, 0x4, false, false), nullptr);
    EXPECT_EQ(frame_light_count(), 0);
    for (rl_light* l : taken) {
        l->release();
    }
}

TEST_F(game_scene_null, the_table_keeps_its_index_range_and_pair_rules)
{
    scene_set_grading_layer(4, 12);
    scene_set_grading_layer(-1, 12);
    EXPECT_EQ(scene_get_grading_layer(4), -1);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(scene_get_grading_layer(i), -1);
    }
    scene_set_grading_weight(4, 0.5f);
    scene_set_grading_weight(-3, 0.5f);
    EXPECT_FLOAT_EQ(scene_get_grading_weight(3), 1.0f);

    for (const auto& [given, stored] : std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {2, 1}, {1, 2}, {7, 2}}) {
        scene_set_motion_blur_quality(given);
        EXPECT_EQ(scene_get_motion_blur_quality(), stored) << given;
    }

    float max_value = 0;
    float min_value = 0;
    bool changed = true;
    scene_get_range(&max_value, &min_value, &changed);
    EXPECT_FLOAT_EQ(max_value, 0.6f);
    EXPECT_FLOAT_EQ(min_value, 4.0f);
    EXPECT_FALSE(changed);
    scene_set_range_max(0.2f);  // below the minimum: the minimum follows
    scene_get_range(&max_value, &min_value, &changed);
    EXPECT_FLOAT_EQ(min_value, 0.2f);
    EXPECT_TRUE(changed);
    scene_set_range_min(5.0f);  // above the maximum: the maximum follows
    scene_get_range(&max_value, &min_value, &changed);
    EXPECT_FLOAT_EQ(max_value, 5.0f);
    scene_reset_range();
    scene_get_range(&max_value, &min_value, &changed);
    EXPECT_FLOAT_EQ(max_value, 0.6f);
    EXPECT_FLOAT_EQ(min_value, 4.0f);
    EXPECT_FALSE(changed);
}

bool game_scene_missing_7(int32_t id)
{
    return id == 7;
}

TEST(game_scene_grading, layers_compose_from_the_bottom_up)
{
    struct row {
        int32_t ids[4];
        float weights[4];
        bool handed;
        float expected[4];
    };
    const row rows[] = {
        // Only the bottom layer: weight forced to 1.
        {{1, -1, -1, -1}, {0.3f, 1, 1, 1}, true, {1, 0, 0, 0}},
        // A full upper layer hides the bottom one.
        {{1, 2, -1, -1}, {1, 1, 1, 1}, true, {0, 1, 0, 0}},
        // Each upper layer multiplies all below it.
        {{1, 2, 3, -1}, {1, 0.5f, 0.25f, 1}, true, {0.375f, 0.375f, 0.25f, 0}},
        // A missing upper bitmap counts as weight 0.
        {{1, 7, 3, -1}, {1, 0.5f, 0.5f, 1}, true, {0.5f, 0, 0.5f, 0}},
        // Weights above 1 do not turn negative.
        {{1, 2, -1, -1}, {1, 1.5f, 1, 1}, true, {0, 1.5f, 0, 0}},
        // A missing bottom bitmap hands nothing over.
        {{7, 2, -1, -1}, {1, 0.5f, 1, 1}, false, {}},
        {{-1, 2, -1, -1}, {1, 0.5f, 1, 1}, false, {}},
    };
    for (const row& r : rows) {
        float out[4] = {-1, -1, -1, -1};
        ASSERT_EQ(scene_grading_compose(r.ids, r.weights, game_scene_missing_7, out), r.handed) << r.ids[1];
        for (int32_t i = 0; r.handed && i < 4; ++i) {
            EXPECT_FLOAT_EQ(out[i], r.expected[i]) << r.ids[1] << " layer " << i;
        }
    }
}

TEST_F(game_scene_null, a_jump_of_fifty_requests_the_lod_update_in_that_frame_and_the_next)
{
    game_scene_look({0.0f, 0.0f, 0.0f});
    scene_params_update();
    EXPECT_EQ(game_scene_block().lod_update, 0) << "the first use takes the camera with count 0";
    game_scene_look({49.0f, 0.0f, 0.0f});
    scene_params_update();
    EXPECT_EQ(game_scene_block().lod_update, 0);
    game_scene_look({60.0f, 0.0f, 0.0f});
    scene_params_update();
    EXPECT_EQ(game_scene_block().lod_update, 1);
    scene_params_update();
    EXPECT_EQ(game_scene_block().lod_update, 1) << "the count falls back to 0";
    scene_params_update();
    EXPECT_EQ(game_scene_block().lod_update, 0);
    // A teleport to the far side of everything does not overflow the count.
    game_scene_look({3.0e38f, 0.0f, -3.0e38f});
    scene_params_update();
    EXPECT_EQ(game_scene_block().lod_update, 1);
}

TEST_F(game_scene_null, the_cut_mark_lasts_one_update)
{
    scene_mark_cut();
    scene_params_update();
    EXPECT_EQ(game_scene_block().cut_mark, 1);
    scene_params_update();
    EXPECT_EQ(game_scene_block().cut_mark, 0);
    EXPECT_FALSE(scene_get_aa_mode());
    EXPECT_FALSE(scene_renderer_state_query());
}

TEST_F(game_scene_null, the_sky_entity_leaves_its_group_now_or_at_the_next_flush)
{
    rl_scene* const scene = game_scene_get();
    ASSERT_NE(scene, nullptr);
    rl_test_entity sky;
    sky.scene = nullptr;
    rl_scene_op_execute(RL_SCENE_OP_ADD_INSTANCE, &sky);
    ASSERT_EQ(sky.group, scene->instance_group);
    const int32_t count = scene->instance_count;

    scene_set_sky_entity(&sky);
    EXPECT_EQ(sky.group, nullptr);
    EXPECT_EQ(scene->instance_count, count - 1) << "the scene counts the sky out";

    // While the render thread draws, the removal waits for the flush.
    rl_test_entity later;
    later.scene = nullptr;
    rl_scene_op_execute(RL_SCENE_OP_ADD_INSTANCE, &later);
    scene_ops_defer();
    scene_set_sky_entity(&later);
    EXPECT_EQ(later.group, scene->instance_group);
    scene_ops_flush();
    EXPECT_EQ(later.group, nullptr);
    scene_set_sky_entity(nullptr);
}

}  // namespace
