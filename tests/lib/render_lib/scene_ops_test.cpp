#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_test_entity.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_ngen_scene_renderer.h"
#include "support/debug_capture.h"

namespace {

std::atomic<int32_t> g_overflow_calls{0};

void count_and_flush(uint32_t, void*)
{
    g_overflow_calls.fetch_add(1);
    rl_scene_ops_flush();
}

void count_only(uint32_t, void*)
{
    g_overflow_calls.fetch_add(1);
}

class scene_ops : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_overflow_calls = 0;
        rl_set_scene_op_overflow_callback(count_and_flush);
    }
    void TearDown() override
    {
        rl_scene_ops_flush();
        rl_set_scene_op_overflow_callback(nullptr);
    }

    rl_test_renderer renderer;
    rl_test_scene scene;
};

TEST_F(scene_ops, an_empty_flush_runs_nothing_and_leaves_deferral_off)
{
    rl_scene_ops_begin_deferral();
    EXPECT_EQ(rl_scene_ops_flush(), 0u);
    EXPECT_FALSE(rl_scene_ops_deferred());
    EXPECT_FALSE(rl_scene_ops_begin_deferral());
    EXPECT_TRUE(rl_scene_ops_begin_deferral());
}

TEST_F(scene_ops, a_deferred_add_sets_the_scene_at_once_and_joins_at_the_flush)
{
    rl_test_entity entity;
    entity.scene = nullptr;
    rl_scene_ops_begin_deferral();
    rl_scene_op_execute(RL_SCENE_OP_ADD_INSTANCE, &entity);
    EXPECT_EQ(entity.scene, scene.scene);
    EXPECT_EQ(entity.group, nullptr);
    EXPECT_EQ(scene.scene->instance_count, 0);
    EXPECT_EQ(rl_scene_ops_queued(), 1u);

    EXPECT_EQ(rl_scene_ops_flush(), 1u);
    EXPECT_EQ(entity.group, scene.scene->instance_group);
    EXPECT_EQ(entity.group_slot, 0);
    EXPECT_EQ(scene.scene->instance_count, 1);
    EXPECT_EQ(rl_scene_ops_queued(), 0u);
}

// One row per operation: what an entity (shown or hidden, in its group or
// not) looks like after the operation ran.
struct op_case {
    const char* name;
    uint32_t code;
    bool hidden;
    bool start_in_instance_group;  // added by operation 0 first
    bool in_group_after;
    int group_after;  // 0 none, 1 instances, 2 lights, 3 third
    int32_t instance_count_after;
    int32_t light_count_after;
    bool scene_after;
};

const op_case k_op_cases[] = {
    {"add_instance", RL_SCENE_OP_ADD_INSTANCE, false, false, true, 1, 1, 0, true},
    {"add_hidden_instance", RL_SCENE_OP_ADD_INSTANCE, true, false, false, 1, 1, 0, true},
    {"add_light", RL_SCENE_OP_ADD_LIGHT, false, false, true, 2, 0, 1, true},
    {"add_hidden_light", RL_SCENE_OP_ADD_LIGHT, true, false, false, 2, 0, 1, true},
    {"remove_instance", RL_SCENE_OP_REMOVE_INSTANCE, false, true, false, 0, 0, 0, false},
    // A hidden entity keeps its group reference; its scene is cleared.
    {"remove_hidden_instance", RL_SCENE_OP_REMOVE_INSTANCE, true, true, false, 1, 0, 0, false},
    {"add_to_third_group", RL_SCENE_OP_ADD_TO_THIRD_GROUP, false, false, true, 3, 0, 0, true},
    {"add_hidden_to_third_group", RL_SCENE_OP_ADD_TO_THIRD_GROUP, true, false, false, 3, 0, 0, true},
    {"remove_from_group", RL_SCENE_OP_REMOVE_FROM_GROUP, false, true, false, 0, 1, 0, true},
};

TEST_F(scene_ops, each_operation_changes_groups_and_counts)
{
    for (const op_case& c : k_op_cases) {
        SCOPED_TRACE(c.name);
        rl_test_scene local;
        rl_scene* const s = local.scene;
        rl_test_entity entity;
        entity.flags = c.hidden ? RL_ENTITY_HIDDEN : 0;
        if (c.start_in_instance_group) {
            rl_scene_op_execute(RL_SCENE_OP_ADD_INSTANCE, &entity);
        }
        rl_scene_op_execute(c.code, &entity);

        rl_visibility_group* const groups[] = {nullptr, s->instance_group, s->light_group, s->third_group};
        EXPECT_EQ(entity.group, groups[c.group_after]);
        EXPECT_EQ(entity.group_slot != -1, c.in_group_after);
        if (entity.group != nullptr) {
            EXPECT_EQ(entity.group->count, c.in_group_after ? 1 : 0);
        }
        EXPECT_EQ(s->instance_count, c.instance_count_after);
        EXPECT_EQ(s->light_count, c.light_count_after);
        EXPECT_EQ(entity.scene != nullptr, c.scene_after);
    }
}

TEST_F(scene_ops, removing_a_light_lowers_the_light_count)
{
    rl_test_entity light;
    rl_scene_op_execute(RL_SCENE_OP_ADD_LIGHT, &light);
    ASSERT_EQ(scene.scene->light_group->count, 1);
    rl_scene_op_execute(RL_SCENE_OP_REMOVE_LIGHT, &light);
    EXPECT_EQ(scene.scene->light_group->count, 0);
    EXPECT_EQ(light.group, nullptr);
    EXPECT_EQ(scene.scene->light_count, 0);
}

TEST_F(scene_ops, release_and_cache_reset_run_at_the_flush)
{
    rl_test_entity entity;
    scene.scene->renderer = rl_ngen_scene_renderer_create();
    ASSERT_NE(scene.scene->renderer, nullptr);
    scene.scene->renderer->pipeline_history = 7;
    scene.scene->renderer->history_index = 3;
    rl_scene_ops_begin_deferral();
    rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &entity);
    rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, nullptr);
    EXPECT_EQ(entity.releases, 0);
    EXPECT_EQ(rl_scene_ops_flush(), 2u);
    EXPECT_EQ(entity.releases, 1);
    EXPECT_EQ(scene.scene->renderer->pipeline_history, 0);
    EXPECT_EQ(scene.scene->renderer->history_index, -1);
}

TEST_F(scene_ops, entries_queued_during_the_flush_run_too)
{
    rl_test_entity second;
    rl_test_entity first;
    first.queue_on_release = RL_SCENE_OP_RELEASE_OBJECT;
    first.queue_pointer = &second;
    rl_scene_ops_begin_deferral();
    rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &first);
    EXPECT_EQ(rl_scene_ops_flush(), 2u);
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 1);
}

TEST_F(scene_ops, the_operation_after_a_full_queue_calls_the_callback_and_runs)
{
    std::vector<rl_test_entity> entities(RL_SCENE_OP_CAPACITY + 1);
    rl_scene_ops_begin_deferral();
    for (uint32_t i = 0; i < RL_SCENE_OP_CAPACITY; ++i) {
        rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &entities[i]);
    }
    EXPECT_EQ(g_overflow_calls, 0);
    EXPECT_EQ(rl_scene_ops_queued(), RL_SCENE_OP_CAPACITY);
    rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &entities.back());
    EXPECT_EQ(g_overflow_calls, 1);
    for (const rl_test_entity& e : entities) {
        EXPECT_EQ(e.releases, 1);
    }
    EXPECT_EQ(rl_scene_ops_queued(), 0u);
}

TEST_F(scene_ops, an_operation_still_deferred_after_the_callback_is_dropped_and_reported)
{
    rl_set_scene_op_overflow_callback(count_only);
    std::vector<rl_test_entity> entities(RL_SCENE_OP_CAPACITY + 1);
    rl_scene_ops_begin_deferral();
    for (uint32_t i = 0; i < RL_SCENE_OP_CAPACITY; ++i) {
        rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &entities[i]);
    }
    debug_error_capture errors;
    rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &entities.back());
    EXPECT_EQ(g_overflow_calls, 1);
    EXPECT_NE(errors.lines.find("scene operation 6"), std::string::npos) << errors.lines;
    EXPECT_EQ(rl_scene_ops_flush(), RL_SCENE_OP_CAPACITY);
    EXPECT_EQ(entities.back().releases, 0);
}

// Four threads queue while deferred: every operation runs exactly once and
// the count never passes the capacity, also when the queue overflows.
TEST_F(scene_ops, four_producers_queue_each_operation_once)
{
    rl_set_scene_op_overflow_callback(count_only);
    constexpr int32_t k_threads = 4;
    for (const int32_t per_thread : {500, 600}) {
        SCOPED_TRACE(per_thread);
        g_overflow_calls = 0;
        const int32_t total = k_threads * per_thread;
        std::vector<rl_test_entity> entities(total);
        rl_scene_ops_begin_deferral();
        std::vector<std::thread> threads;
        for (int32_t t = 0; t < k_threads; ++t) {
            threads.emplace_back([&entities, t, per_thread] {
                for (int32_t i = 0; i < per_thread; ++i) {
                    rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &entities[t * per_thread + i]);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_LE(rl_scene_ops_queued(), RL_SCENE_OP_CAPACITY);
        const uint32_t ran = rl_scene_ops_flush();
        int32_t released = 0;
        for (const rl_test_entity& e : entities) {
            EXPECT_LE(e.releases, 1);
            released += e.releases;
        }
        EXPECT_EQ(uint32_t(released), ran);
        const int32_t expected = total < int32_t(RL_SCENE_OP_CAPACITY) ? total : int32_t(RL_SCENE_OP_CAPACITY);
        EXPECT_EQ(released, expected);
        EXPECT_EQ(g_overflow_calls, total - expected);
    }
}

}  // namespace
