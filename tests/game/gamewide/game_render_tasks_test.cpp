// The render task ring and its two walks, the frame's post-effect requests
// as the finalize task hands them over, and the order of the render
// preparation pass.
#include "game/gamewide/game_render_tasks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/effects/finalize_render_task.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/post_effect_requests.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/scene_post_process.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_post_process_params.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

using render_task_log = std::vector<std::string>;

render_task_log g_render_task_log;

// Appends "<name>.prepare" or "<name>.post" to the log, then runs the
// action of that phase, if any.
class recording_task final : public game_render_task {
public:
    explicit recording_task(const char* task_name) : name(task_name) {}
    void post_handoff_update() override
    {
        g_render_task_log.push_back(name + ".post");
        if (on_post) {
            on_post(this);
        }
    }
    void render_prepare() override
    {
        g_render_task_log.push_back(name + ".prepare");
        call_trace_append("task.prepare");
    }
    std::string name;
    void (*on_post)(recording_task*) = nullptr;
};

void unregister_all()
{
    while (game_render_task* const first = game_render_tasks_first()) {
        game_render_task_unregister(first);
    }
}

class game_render_tasks_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        unregister_all();
        g_render_task_log.clear();
    }
    void TearDown() override
    {
        unregister_all();
        call_trace_enable(false);
        call_trace_clear();
    }
    static render_task_log walk(int32_t phase)
    {
        g_render_task_log.clear();
        game_render_tasks_walk(phase);
        return g_render_task_log;
    }

    recording_task a{"A"};
    recording_task b{"B"};
    recording_task c{"C"};
};

TEST_F(game_render_tasks_test, without_tasks_both_walks_do_nothing)
{
    EXPECT_EQ(game_render_tasks_first(), nullptr);
    game_render_tasks_prepare();
    game_render_tasks_run();
    EXPECT_TRUE(g_render_task_log.empty());
}

TEST_F(game_render_tasks_test, tasks_run_in_registration_order_and_unlink_as_the_ring_requires)
{
    game_render_task_register(&a);
    game_render_task_register(&b);
    game_render_task_register(&c);
    EXPECT_EQ(walk(GAME_RENDER_PHASE_PREPARE), (render_task_log{"A.prepare", "B.prepare", "C.prepare"}));
    EXPECT_EQ(walk(GAME_RENDER_PHASE_POST_HANDOFF), (render_task_log{"A.post", "B.post", "C.post"}));

    game_render_task_unregister(&b);
    EXPECT_EQ(walk(GAME_RENDER_PHASE_POST_HANDOFF), (render_task_log{"A.post", "C.post"}));
    EXPECT_TRUE(b.registered);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.previous, nullptr);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.previous, &a);

    game_render_task_unregister(&a);
    EXPECT_EQ(game_render_tasks_first(), &c);
    EXPECT_EQ(c.next, &c);
    EXPECT_EQ(c.previous, &c);
    EXPECT_EQ(walk(GAME_RENDER_PHASE_PREPARE), (render_task_log{"C.prepare"}));

    // Unregistering twice changes nothing; the last one empties the ring.
    game_render_task_unregister(&a);
    game_render_task_unregister(&c);
    EXPECT_EQ(game_render_tasks_first(), nullptr);
    EXPECT_TRUE(walk(GAME_RENDER_PHASE_PREPARE).empty());

    // An unregistered task may come back; one in the ring is not linked twice.
    game_render_task_register(&b);
    game_render_task_register(&a);
    game_render_task_register(&b);
    EXPECT_EQ(walk(GAME_RENDER_PHASE_PREPARE), (render_task_log{"B.prepare", "A.prepare"}));
}

TEST_F(game_render_tasks_test, a_task_whose_enable_byte_is_0_is_skipped_in_both_phases)
{
    uint8_t enabled = 0;
    b.enable = &enabled;
    game_render_task_register(&a);
    game_render_task_register(&b);
    game_render_task_register(&c);
    EXPECT_EQ(walk(GAME_RENDER_PHASE_PREPARE), (render_task_log{"A.prepare", "C.prepare"}));
    EXPECT_EQ(walk(GAME_RENDER_PHASE_POST_HANDOFF), (render_task_log{"A.post", "C.post"}));
    enabled = 1;
    EXPECT_EQ(walk(GAME_RENDER_PHASE_PREPARE), (render_task_log{"A.prepare", "B.prepare", "C.prepare"}));
}

TEST_F(game_render_tasks_test, unregistering_during_a_walk_leaves_the_rest_of_the_walk_whole)
{
    recording_task d{"D"};
    struct row {
        const char* what;
        recording_task* unregistering;
        void (*action)(recording_task*);
        render_task_log first_walk;
        render_task_log second_walk;
    };
    static recording_task* s_victim = nullptr;
    const row rows[] = {
        {"the first task itself",
         &a,
         [](recording_task* t) { game_render_task_unregister(t); },
         {"A.post", "B.post", "C.post", "D.post"},
         {"B.post", "C.post", "D.post"}},
        {"a middle task itself",
         &b,
         [](recording_task* t) { game_render_task_unregister(t); },
         {"A.post", "B.post", "C.post", "D.post"},
         {"A.post", "C.post", "D.post"}},
        {"the last task itself",
         &d,
         [](recording_task* t) { game_render_task_unregister(t); },
         {"A.post", "B.post", "C.post", "D.post"},
         {"A.post", "B.post", "C.post"}},
        {"the task the walk goes to next",
         &b,
         [](recording_task*) { game_render_task_unregister(s_victim); },
         {"A.post", "B.post", "D.post"},
         {"A.post", "B.post", "D.post"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        unregister_all();
        for (recording_task* t : {&a, &b, &c, &d}) {
            t->on_post = nullptr;
            game_render_task_register(t);
        }
        s_victim = &c;
        r.unregistering->on_post = r.action;
        EXPECT_EQ(walk(GAME_RENDER_PHASE_POST_HANDOFF), r.first_walk);
        r.unregistering->on_post = nullptr;
        EXPECT_EQ(walk(GAME_RENDER_PHASE_POST_HANDOFF), r.second_walk);
    }
    unregister_all();
}

TEST_F(game_render_tasks_test, the_preparation_pass_runs_its_six_steps_in_order)
{
    game_render_task_register(&a);
    call_trace_clear();
    call_trace_enable(true);
    frame_render_prepare();
    EXPECT_EQ(call_trace_get(),
              (std::vector<std::string>{"object_dirty_process_all", "items_render_prepare",
                                        "vehicle_deformation_update", "humans_render_prepare",
                                        "effects_dirty_object_update", "game_render_tasks_prepare", "task.prepare"}));
}

TEST_F(game_render_tasks_test, the_gameplay_reset_registers_the_environment_map_task_once)
{
    gameplay_render_reset();
    gameplay_render_reset();
    EXPECT_EQ(game_render_tasks_first(), envmap_game_render_task_get());
    EXPECT_EQ(envmap_game_render_task_get()->next, envmap_game_render_task_get());
    for (void* const bucket : envmap_state_get().registry) {
        EXPECT_EQ(bucket, nullptr);
    }
}

// ---- post-effect requests through the finalize task ----

class post_effect_requests_test : public ::testing::Test {
protected:
    void start(int32_t height)
    {
        rl_test_options o;
        o.start = false;
        o.width = uint32_t(height * 16 / 9);
        o.height = uint32_t(height);
        // A monitor with a mode of the asked size.
        gpu::NullOutputConfig& output = o.config.outputs[0];
        output.desktop = {0, 0, int32_t(o.width), height};
        output.monitor = output.desktop;
        output.modes.push_back({o.width, o.height, {60, 1}, 0});
        renderer = std::make_unique<rl_test_renderer>(o);
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(*renderer, height * 16 / 9, height)));
        ASSERT_EQ(screen_get_height(), height);
    }
    void SetUp() override
    {
        unregister_all();
        render_settings_reset();
        frame_finalize_level_start();
        // Whatever the last frame left, so that a field not handed over shows.
        *scene_get_post_process_params() = stale_params();
        scene_set_color_scale(0.0f, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        frame_finalize_level_end();
        graphics_device_shutdown();
        renderer.reset();
        post_effect_requests_reset();
    }
    static rl_post_process_params stale_params()
    {
        rl_post_process_params p;
        p.b_amount = -1.0f;
        p.c_id = 99;
        p.group8_rows[2][3] = -1.0f;
        p.group10_values[2] = -1.0f;
        return p;
    }
    static void frame() { game_render_tasks_prepare(); }
    static const rl_post_process_params& params() { return *scene_get_post_process_params(); }

    std::unique_ptr<rl_test_renderer> renderer;
};

// Every field of the two records.
void expect_params_eq(const rl_post_process_params& got, const rl_post_process_params& want)
{
    EXPECT_EQ(got.color_flag, want.color_flag);
    EXPECT_FLOAT_EQ(got.color_value, want.color_value);
    EXPECT_EQ(got.b_flag, want.b_flag);
    EXPECT_FLOAT_EQ(got.b_amount, want.b_amount);
    EXPECT_EQ(got.group3_flag, want.group3_flag);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(got.group3_lengths[i], want.group3_lengths[i]) << i;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(got.group3_values[i], want.group3_values[i]) << i;
        EXPECT_FLOAT_EQ(got.c_values[i], want.c_values[i]) << i;
    }
    EXPECT_EQ(got.group4_flag, want.group4_flag);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(got.group4_values[i], want.group4_values[i]) << i;
        EXPECT_FLOAT_EQ(got.group10_values[i], want.group10_values[i]) << i;
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(got.group8_rows[i][j], want.group8_rows[i][j]) << i << "," << j;
        }
    }
    EXPECT_EQ(got.c_id, want.c_id);
    EXPECT_FLOAT_EQ(got.c_length, want.c_length);
    EXPECT_FLOAT_EQ(got.c_last, want.c_last);
    EXPECT_EQ(got.group7_flag, want.group7_flag);
    EXPECT_FLOAT_EQ(got.group7_length, want.group7_length);
    EXPECT_EQ(got.group8_flag, want.group8_flag);
    EXPECT_FLOAT_EQ(got.group8_length, want.group8_length);
    EXPECT_EQ(got.a_flag, want.a_flag);
    EXPECT_FLOAT_EQ(got.a_value, want.a_value);
    EXPECT_EQ(got.group10_flag, want.group10_flag);
}

TEST_F(post_effect_requests_test, without_requests_every_group_hands_over_its_reset_values)
{
    start(720);
    render_set_hdr_saturation(0.25f);
    frame();
    // The record's defaults are the hand-over of the reset values at 720 lines.
    expect_params_eq(params(), rl_post_process_params{});
    const vector4 scale = scene_get_color_scale();
    EXPECT_FLOAT_EQ(scale.x, 1.0f);
    EXPECT_FLOAT_EQ(scale.y, 1.0f);
    EXPECT_FLOAT_EQ(scale.z, 1.0f);
    EXPECT_FLOAT_EQ(render_get_hdr_saturation(), 1.0f);
}

TEST_F(post_effect_requests_test, lengths_are_scaled_to_the_back_buffer_height)
{
    start(1440);
    frame();
    rl_post_process_params want;
    want.b_amount = 20.0f;
    want.group3_lengths[0] = 16.0f;
    want.group3_lengths[1] = 32.0f;
    want.group4_values[0] = 200.0f;
    want.group7_length = 40.0f;
    want.group8_length = 71.0f;
    expect_params_eq(params(), want);
}

TEST_F(post_effect_requests_test, the_first_request_of_a_priority_holds_and_a_higher_one_replaces_it)
{
    start(720);
    post_effect_color_request first;
    first.priority = 5;
    first.red = 0.5f;
    first.intensity = 2.0f;
    first.saturation = 0.3f;
    first.value = 7.0f;
    first.flag = 0;
    post_effect_color_request same = first;
    same.red = 0.1f;
    post_effect_request_color(first);
    post_effect_request_color(same);
    frame();
    vector4 scale = scene_get_color_scale();
    EXPECT_FLOAT_EQ(scale.x, 1.0f);  // 0.5 x 2
    EXPECT_FLOAT_EQ(scale.y, 2.0f);
    EXPECT_FLOAT_EQ(render_get_hdr_saturation(), 0.3f);
    EXPECT_EQ(params().color_flag, 0);
    EXPECT_FLOAT_EQ(params().color_value, 7.0f);

    post_effect_request_color(first);
    same.priority = 6;
    post_effect_request_color(same);
    frame();
    scale = scene_get_color_scale();
    EXPECT_FLOAT_EQ(scale.x, 0.2f);

    // A priority of -1 is never taken.
    post_effect_value_request never{-1, 1, 3.0f};
    post_effect_request_b(never);
    post_effect_request_a(never);
    frame();
    EXPECT_EQ(params().b_flag, 0);
    EXPECT_EQ(params().a_flag, 0);
}

TEST_F(post_effect_requests_test, requests_hold_for_one_frame)
{
    start(1440);
    post_effect_request_b(post_effect_value_request{0, 1, 4.0f});
    post_effect_c_request c;
    c.priority = 0;
    c.id = 3;
    c.first = 2.0f;
    c.values[3] = 9.0f;
    c.last = 1.5f;
    post_effect_request_c(c);
    post_effect_request_a(post_effect_value_request{2, 1, 0.75f});
    frame();
    EXPECT_EQ(params().b_flag, 1);
    EXPECT_FLOAT_EQ(params().b_amount, 8.0f);
    EXPECT_EQ(params().c_id, 3);
    EXPECT_FLOAT_EQ(params().c_length, 4.0f);
    EXPECT_FLOAT_EQ(params().c_values[3], 9.0f);
    EXPECT_FLOAT_EQ(params().c_last, 1.5f);
    EXPECT_EQ(params().a_flag, 1);
    EXPECT_FLOAT_EQ(params().a_value, 0.75f);
    EXPECT_EQ(post_effect_requests_get().b.priority, -1);

    frame();
    EXPECT_EQ(params().b_flag, 0);
    EXPECT_FLOAT_EQ(params().b_amount, 20.0f);
    EXPECT_EQ(params().c_id, -1);
    EXPECT_EQ(params().a_flag, 0);
}

TEST_F(post_effect_requests_test, after_the_game_ends_the_block_is_no_longer_applied)
{
    start(720);
    frame_finalize_level_end();
    EXPECT_EQ(game_render_tasks_first(), nullptr);
    post_effect_request_b(post_effect_value_request{0, 1, 4.0f});
    frame();
    EXPECT_EQ(params().b_flag, 0);
    EXPECT_EQ(post_effect_requests_get().b.priority, 0);
}

}  // namespace
