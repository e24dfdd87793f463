#include <gtest/gtest.h>

#include <cmath>

#include "lib/render_lib/rl_compound_mesh_instance.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_visibility_group.h"
#include "lib/render_lib/rl_visibility_test_proxy.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"

namespace {

class scene : public ::testing::Test {
protected:
    rl_test_renderer renderer;
    rl_test_scene test_scene;
};

TEST_F(scene, a_fresh_entity_has_the_defaults_and_the_current_scene)
{
    rl_test_entity entity;
    EXPECT_EQ(entity.flags, 0u);
    EXPECT_EQ(entity.render_layer, 255);
    EXPECT_EQ(entity.layer_b, 0);
    EXPECT_EQ(entity.distance, 1.0f);
    EXPECT_EQ(entity.world_radius, 1.0f);
    EXPECT_EQ(entity.local_half_extents.x, 1.0f);
    EXPECT_EQ(entity.group_slot, -1);
    EXPECT_EQ(entity.group, nullptr);
    EXPECT_EQ(entity.scene, test_scene.scene) << "even when never added to a group";
    EXPECT_EQ(entity.class_key(), RL_NO_CLASS_KEY);
}

TEST_F(scene, hiding_and_showing_change_the_group_once)
{
    rl_test_entity entity;
    rl_scene_op_execute(RL_SCENE_OP_ADD_TO_THIRD_GROUP, &entity);
    rl_visibility_group* const group = test_scene.scene->third_group;
    ASSERT_EQ(group->count, 1);
    struct step {
        bool visible;
        int32_t count;
        bool joined;
    };
    const step steps[] = {{true, 1, false}, {false, 0, false}, {false, 0, false}, {true, 1, true}, {true, 1, false}};
    for (const step& s : steps) {
        EXPECT_EQ(rl_scene_entity_set_visible(&entity, s.visible), s.joined);
        EXPECT_EQ(group->count, s.count);
        EXPECT_EQ((entity.flags & RL_ENTITY_HIDDEN) == 0, s.visible);
        EXPECT_EQ(entity.group, group) << "a hidden entity keeps its group";
    }
    // A flags change reaches the group's mirror; a transform change marks
    // the world bounds stale and the group brings them up to date at once.
    rl_scene_entity_set_flags(&entity, entity.flags | RL_ENTITY_QUERY_BOXES_OK | RL_ENTITY_TWO_SIDED);
    EXPECT_EQ(group->flags[entity.group_slot], entity.flags);
    rl_scene_entity_set_transform(&entity, {matrix33_identity, {5.0f, 0.0f, 0.0f}});
    EXPECT_EQ(entity.flags & (RL_ENTITY_QUERY_BOXES_OK | RL_ENTITY_BOUNDS_STALE), 0u);
    EXPECT_EQ(entity.world_center.x, 5.0f);
    EXPECT_EQ(group->flags[entity.group_slot], entity.flags);
}

TEST_F(scene, refresh_is_due_past_20_units_once_per_31_frames)
{
    rl_scene* const s = test_scene.scene;
    struct call {
        uint32_t frame;
        vector3 point;
        bool due;
    };
    const call calls[] = {
        {100, {20.0f, 0.0f, 0.0f}, false},     // exactly 20 units: not more
        {100, {20.001f, 0.0f, 0.0f}, true},    // the first call passes the initial -1
        {110, {500.0f, 0.0f, 0.0f}, false},    // within 30 frames, however far
        {130, {500.0f, 0.0f, 0.0f}, false},    // frame origin + 30 still inside
        {131, {40.001f, 0.0f, 0.0f}, false},   // outside the frames, 20.0 away
        {131, {40.002f, 0.0f, 0.02f}, true},   // and a little further
        {162, {40.002f, 25.0f, 0.02f}, true},  // 31 frames later again
    };
    for (const call& c : calls) {
        rl_generic_renderer_get()->frame_counter = c.frame;
        EXPECT_EQ(rl_scene_refresh_due(s, c.point), c.due) << c.frame << " " << c.point.x;
    }
    EXPECT_EQ(s->origin_frame, 162);
    EXPECT_EQ(s->render_origin.y, 25.0f);
}

TEST_F(scene, a_proxy_box_becomes_the_world_box)
{
    rl_visibility_test_proxy* const proxy = rl_visibility_test_proxy_create();
    ASSERT_NE(proxy, nullptr);
    const vector3 min = {-20000.0f, 9.2f, -20000.0f};
    const vector3 max = {20000.0f, 10.3f, 20000.0f};
    rl_visibility_test_proxy_set_box(proxy, min, max);
    rl_scene_entity_update_world_bounds(proxy);
    const vector3 lo = proxy->world_center - proxy->world_half_extents;
    const vector3 hi = proxy->world_center + proxy->world_half_extents;
    EXPECT_FLOAT_EQ(lo.x, min.x);
    EXPECT_FLOAT_EQ(lo.y, min.y);
    EXPECT_FLOAT_EQ(lo.z, min.z);
    EXPECT_FLOAT_EQ(hi.x, max.x);
    EXPECT_FLOAT_EQ(hi.y, max.y);
    EXPECT_FLOAT_EQ(hi.z, max.z);
    EXPECT_FLOAT_EQ(proxy->world_radius, vector3_length(proxy->world_half_extents));
    rl_visibility_test_proxy_set_threshold(proxy, 12);
    EXPECT_EQ(proxy->threshold, 12);
    proxy->release();
}

TEST_F(scene, a_compound_instance_ignores_a_null_material_map)
{
    rl_compound_mesh_instance* const instance = rl_compound_mesh_instance_create();
    rl_material_map* const map = rl_material_map_create();
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(map, nullptr);
    instance->set_material_map(map);
    instance->set_material_map(nullptr);
    EXPECT_EQ(instance->material_map, map);
    instance->release();
    map->release();
    rl_scene_ops_flush();
}

TEST_F(scene, scenes_count_live_and_high_water)
{
    const int32_t live = rl_scene_live_count();
    rl_scene* const a = rl_scene_create();
    rl_scene* const b = rl_scene_create();
    EXPECT_EQ(rl_scene_live_count(), live + 2);
    a->release();
    EXPECT_EQ(rl_scene_live_count(), live + 1);
    EXPECT_GE(rl_scene_peak_count(), live + 2);
    b->release();
    EXPECT_NE(test_scene.scene->visibility_manager, nullptr) << "made by the constructor";
}

// The default light: set up, then out of the light group again, at once or
// through scene operation 3 while deferred; the current scene is restored.
TEST_F(scene, init_builds_the_default_light_and_takes_it_out_of_its_group)
{
    for (const bool deferred : {false, true}) {
        SCOPED_TRACE(deferred ? "deferred" : "at once");
        rl_scene* const s = rl_scene_create();
        ASSERT_NE(s->light_group, nullptr) << "made by the constructor";
        if (deferred) {
            rl_scene_ops_begin_deferral();
        }
        EXPECT_TRUE(rl_scene_init(s));
        EXPECT_EQ(rl_get_current_scene(), test_scene.scene);
        EXPECT_EQ(s->initialised, 1);
        ASSERT_NE(s->renderer, nullptr);
        EXPECT_EQ(s->rendering_renderer, s->renderer);
        EXPECT_EQ(s->renderer->scene, s);
        EXPECT_EQ(s->pool.total_bytes(), RL_SCENE_POOL_BYTES);
        EXPECT_EQ(s->occluders.capacity, RL_SCENE_OCCLUDERS);
        rl_light* const light = s->default_light;
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->scene, s);
        EXPECT_EQ(light->type, 4);
        EXPECT_EQ(light->transform.pos.x, 1000.0f);
        EXPECT_EQ(light->transform.pos.y, 1000.0f);
        EXPECT_EQ(light->color.x, 0.0f);
        EXPECT_EQ(light->color.w, 1.0f);
        EXPECT_EQ(light->inner_radius, 10000.0f);
        EXPECT_EQ(light->outer_radius, 10001.0f);
        EXPECT_EQ(light->local_radius, 10001.0f);
        EXPECT_EQ(light->local_half_extents.z, 10001.0f);
        if (deferred) {
            EXPECT_EQ(rl_scene_ops_queued(), 2u) << "join, then leave, the light group";
            EXPECT_EQ(s->light_group->count, 0);
            rl_scene_ops_flush();
        }
        EXPECT_EQ(light->group, nullptr);
        EXPECT_EQ(s->light_group->count, 0);
        EXPECT_EQ(s->light_count, 0);
        EXPECT_EQ(test_scene.scene->light_count, 0) << "another scene current at the flush";
        s->release();
    }
}

TEST_F(scene, pipeline_history_resets_at_once_or_at_the_flush)
{
    rl_scene* const s = test_scene.scene;
    ASSERT_TRUE(rl_scene_init(s));
    for (const bool deferred : {false, true}) {
        s->renderer->pipeline_history = 5;
        s->renderer->history_index = 9;
        if (deferred) {
            rl_scene_ops_begin_deferral();
        }
        rl_scene_reset_pipeline_history(s, 0x1234);
        EXPECT_EQ(s->renderer->history_index, deferred ? 9 : -1);
        rl_scene_ops_flush();
        EXPECT_EQ(s->renderer->pipeline_history, 0);
        EXPECT_EQ(s->renderer->history_index, -1);
    }
}

TEST_F(scene, occluders_and_render_to_texture_passes)
{
    rl_scene* const s = test_scene.scene;
    ASSERT_TRUE(rl_scene_init(s));
    rl_test_entity first;
    rl_test_entity last;
    int32_t first_index = 0;
    int32_t last_index = 0;
    EXPECT_EQ(rl_scene_add_occluder(s, &first, &first_index), 0);
    for (int32_t i = 1; i < RL_SCENE_OCCLUDERS - 1; ++i) {
        ASSERT_EQ(rl_scene_add_occluder(s, &first, nullptr), i);
    }
    EXPECT_EQ(rl_scene_add_occluder(s, &last, &last_index), RL_SCENE_OCCLUDERS - 1);
    int32_t refused = 0;
    EXPECT_EQ(rl_scene_add_occluder(s, &last, &refused), -1);
    EXPECT_EQ(refused, -1);
    rl_scene_remove_occluder(s, first_index);
    EXPECT_EQ(first_index, -1);
    EXPECT_EQ(last_index, 0) << "the last moved into the hole";
    EXPECT_EQ(s->occluders.items[0].occluder, &last);
    EXPECT_EQ(s->occluders.count, RL_SCENE_OCCLUDERS - 1);

    rl_render_to_texture_pass passes[3];
    for (rl_render_to_texture_pass& p : passes) {
        rl_scene_add_render_to_texture_pass(s, &p);
    }
    const rl_generic_visibility_manager* const m = s->visibility_manager;
    EXPECT_EQ(m->pass_count, 3);
    EXPECT_EQ(m->passes, &passes[0]);
    EXPECT_EQ(passes[0].next, &passes[1]);
    EXPECT_EQ(passes[2].next, &passes[0]);
    EXPECT_EQ(passes[0].prev, &passes[2]);
    EXPECT_EQ(passes[1].prev, &passes[0]);
}

TEST_F(scene, views_and_frames_go_to_the_scene_renderer)
{
    struct recording_renderer : rl_ngen_scene_renderer {
        int32_t view_id(int32_t a, int32_t b) override { return a * 100 + b; }
        int32_t render_view(int32_t view, int32_t a, uint8_t b) override
        {
            seen = {view, a, b};
            return 7;
        }
        int32_t render_frame() override { return 3; }
        struct {
            int32_t view, a, b;
        } seen{};
    };
    rl_scene* const s = test_scene.scene;
    recording_renderer r;
    s->rendering_renderer = &r;
    EXPECT_EQ(rl_scene_render_view(s, 2, 0x1FF), 7);
    EXPECT_EQ(r.seen.view, 2 * 100 + 0x1FF);
    EXPECT_EQ(r.seen.a, 2);
    EXPECT_EQ(r.seen.b, 0xFF);
    EXPECT_EQ(rl_scene_render_frame(s), 3);
    s->rendering_renderer = nullptr;
}

}  // namespace
