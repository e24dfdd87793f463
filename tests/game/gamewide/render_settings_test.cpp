// The render settings store: what scene detail, depth of field and the
// start-up push hand on to the renderer and the world.
#include "game/gamewide/render_settings.h"

#include <gtest/gtest.h>

#include "game/interface/display_settings.h"
#include "game/level/undergrowth.h"
#include "game/objects/trees.h"
#include "lib/render_lib/rl_light_fade.h"
#include "lib/render_lib/rl_multi_mesh_settings.h"
#include "lib/render_lib_pc/rl_frame_pipeline_settings.h"

namespace {

TEST(render_settings_test, scene_detail_maps_sub_levels_1_2_and_5_and_ignores_others)
{
    struct row {
        uint8_t level;
        float multi_mesh_squared;
        float trees;
        float light_near;
        float light_far;
    };
    const row rows[] = {
        {1, 1.0f, 0.7f, 0.25f, 0.3f}, {2, 2.25f, 1.0f, 0.6f, 0.6f},
        {3, 4.0f, 1.3f, 1.0f, 1.0f},  {0, 4.0f, 1.3f, 1.0f, 1.0f},  // outside 1-3: the previous values stay
        {4, 4.0f, 1.3f, 1.0f, 1.0f},
    };
    for (const row& r : rows) {
        undergrowth_set_level(0);
        render_set_scene_detail_all(r.level);
        EXPECT_FLOAT_EQ(multi_mesh_instance_settings_get().distance_scale_squared, r.multi_mesh_squared) << +r.level;
        EXPECT_FLOAT_EQ(tree_distance_scale_get(), r.trees) << +r.level;
        EXPECT_FLOAT_EQ(rl_light_fade_scales_get().near_scales[1], r.light_near) << +r.level;
        EXPECT_FLOAT_EQ(rl_light_fade_scales_get().far_scales[2], r.light_far) << +r.level;
        EXPECT_EQ(undergrowth_get_level(), r.level >= 1 && r.level <= 3 ? 1 : 0) << +r.level;
        EXPECT_EQ(render_get_scene_detail()[4], r.level);
    }
    // Each sub-level on its own.
    const uint8_t mixed[RENDER_SCENE_LEVELS] = {9, 1, 3, 9, 9, 2, 9};
    render_set_scene_detail(mixed);
    EXPECT_FLOAT_EQ(multi_mesh_instance_settings_get().distance_scale_squared, 1.0f);
    EXPECT_FLOAT_EQ(tree_distance_scale_get(), 1.3f);
    EXPECT_FLOAT_EQ(rl_light_fade_scales_get().near_scales[0], 0.6f);
}

TEST(render_settings_test, dof_levels_1_to_4_set_the_quality_others_only_store)
{
    render_set_dof_level(2);
    EXPECT_EQ(frame_pipeline_settings_get().dof_quality, 1);
    render_set_dof_level(0);
    EXPECT_EQ(render_get_dof_level(), 0);
    EXPECT_EQ(frame_pipeline_settings_get().dof_quality, 1);
    render_set_dof_level(5);
    EXPECT_EQ(render_get_dof_level(), 5);
    EXPECT_EQ(frame_pipeline_settings_get().dof_quality, 1);
    render_set_dof_level(4);
    EXPECT_EQ(frame_pipeline_settings_get().dof_quality, 3);
}

TEST(render_settings_test, startup_push_sets_dof_twice_and_both_vsync_contexts)
{
    render_settings_reset();
    display_settings s;
    s.dof_level = 7;  // not a level: the pipeline keeps the 4 pushed first
    s.vsync = 0;
    s.cutscene_vsync = 1;
    s.motion_blur = 0;
    render_settings_push_startup(s);
    EXPECT_EQ(render_get_dof_level(), 7);
    EXPECT_EQ(frame_pipeline_settings_get().dof_quality, 3);
    EXPECT_FALSE(render_get_vsync(RENDER_VSYNC_GAMEPLAY));
    EXPECT_TRUE(render_get_vsync(RENDER_VSYNC_CUTSCENE));
    EXPECT_TRUE(render_get_vsync(RENDER_VSYNC_FRONT_END));
    EXPECT_FALSE(render_get_motion_blur());
    EXPECT_EQ(render_set_vsync_context(RENDER_VSYNC_GAMEPLAY), RENDER_VSYNC_FRONT_END);
}

}  // namespace
