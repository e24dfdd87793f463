// The main loop on the null device with the render thread drawing: the
// order of one pass and of one frame, frames handed over one at a time,
// the render thread's start and stop, the minimised sleep, the tint and
// the scene operations deferred while the render thread draws.
#include "game/gamewide/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/render_frame.h"
#include "game/gamewide/render_settings.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_parameter_block.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

struct main_loop_probe {
    std::atomic<int32_t> frames{0};
    std::atomic<int32_t> dirty_cursors{0};
    std::atomic<bool> hold{false};  // keeps the render thread inside its frame
    std::atomic<bool> holding{false};
    // Main thread: frames handed over, and the passes whose preparation
    // found the render thread still on an earlier frame.
    int32_t handed_over = 0;
    int32_t overlapped = 0;
};

main_loop_probe* g_main_loop_probe = nullptr;

void main_loop_after_end(void* context, int32_t)
{
    auto* const probe = static_cast<main_loop_probe*>(context);
    if (game_vertex_used() != 0 || game_index_used() != 0) {
        probe->dirty_cursors.fetch_add(1);
    }
    probe->frames.fetch_add(1);
}

void main_loop_after_drawing(void* context, int32_t)
{
    auto* const probe = static_cast<main_loop_probe*>(context);
    while (probe->hold.load()) {
        probe->holding.store(true);
        std::this_thread::yield();
    }
    probe->holding.store(false);
}

// A feature's render task: before the hand-over it checks that the render
// thread finished every frame handed to it; after, it records some 2D and
// uses the dynamic buffers.
class main_loop_task : public game_render_task {
public:
    void render_prepare() override
    {
        if (g_main_loop_probe != nullptr && render_thread_frames_done() != g_main_loop_probe->handed_over) {
            ++g_main_loop_probe->overlapped;
        }
    }
    void post_handoff_update() override
    {
        if (g_main_loop_probe != nullptr) {
            ++g_main_loop_probe->handed_over;
        }
        uint32_t offset = 0;
        game_vertex_alloc(64, &offset);
        game_index_alloc(6, &offset);
        draw_set_color_components(255, 0, 0, 255);
        draw_rect(10, 10, 40, 20, 0u);
    }
};

// What the state's frame callback found: it runs after the frame's flush of
// the scene operations, while the render thread is idle.
uint32_t g_main_loop_ops_in_frame = 0;
bool g_main_loop_deferred_in_frame = false;

// The state the tests run on: its frame callback produces a world frame.
void main_loop_state_frame()
{
    g_main_loop_ops_in_frame = rl_scene_ops_queued();
    g_main_loop_deferred_in_frame = rl_scene_ops_deferred();
    frame_world_rendered_set(true);
}

std::vector<uint32_t> g_main_loop_sleeps;

class main_loop_null : public ::testing::Test {
protected:
    main_loop_null() : renderer(options()) {}
    static rl_test_options options()
    {
        rl_test_options o;
        o.start = false;
        o.game_capacities = true;
        o.width = 320;  // small: the null device's clears stay quick
        o.height = 180;
        return o;
    }
    void SetUp() override
    {
        render_settings_reset();
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(renderer, 320, 180)));
        ASSERT_TRUE(game_scene_create());
        game_state_reset();
        game_state_callbacks callbacks{};
        callbacks.frame = main_loop_state_frame;
        game_state_register(GAME_STATE_SESSION, callbacks, false);
        main_loop_hooks hooks;
        hooks.active = [] { return false; };
        hooks.minimized = [] { return false; };
        hooks.sleep_ms = [](uint32_t ms) { g_main_loop_sleeps.push_back(ms); };
        main_loop_set_hooks(hooks);
        g_main_loop_sleeps.clear();
        run_frame_reset();
        g_main_loop_probe = &probe;
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        stop();
        game_render_task_unregister(&task);
        g_main_loop_probe = nullptr;
        main_loop_set_hooks(main_loop_hooks{});
        game_state_reset();
        call_trace_enable(false);
        call_trace_clear();
        game_scene_destroy();
        graphics_device_shutdown();
    }
    // The main thread holds the immediate context until the render thread
    // starts, and takes it to stop it (as the boot state's exit does).
    void start()
    {
        render_thread_hooks hooks;
        hooks.after_frame_end = main_loop_after_end;
        hooks.after_drawing = main_loop_after_drawing;
        hooks.context = &probe;
        render_thread_set_hooks(hooks);
        game_render_task_register(&task);
        rl_take_immediate_context();
        start_render_thread();
        ASSERT_TRUE(render_thread_started());
        game_state_push(GAME_STATE_SESSION);
    }
    void stop()
    {
        if (render_thread_started()) {
            rl_take_immediate_context();
            render_thread_stop();
            rl_release_immediate_context();
        }
    }

    rl_test_renderer renderer;
    main_loop_probe probe;
    main_loop_task task;
};

std::vector<std::string> main_loop_steps_between(const std::vector<std::string>& steps, const char* first,
                                                 const char* last)
{
    const auto begin = std::find(steps.begin(), steps.end(), first);
    const auto end = std::find(begin, steps.end(), last);
    return end == steps.end() ? std::vector<std::string>{} : std::vector<std::string>(begin, end + 1);
}

TEST_F(main_loop_null, one_pass_and_its_frame_run_their_steps_in_order)
{
    start();
    call_trace_clear();
    ASSERT_TRUE(main_loop_pass());
    const std::vector<std::string> steps = call_trace_get_steps();
    // Transcribed once from the loop's definition: a pass with the window
    // inactive and shown (no pad update, no sleep).
    const std::vector<std::string> pass = {"pump_messages",      "game_leave_to_title_update",
                                           "ui_system_update",   "game_input_update",
                                           "dialog_update",      "screen_fade_update",
                                           "dof_update",         "screen_effect_blend_update",
                                           "frame_timer_update", "profile_update",
                                           "io_threads_wake",    "game_state_process",
                                           "run_frame"};
    std::vector<std::string> outer;
    for (const std::string& s : steps) {
        if (std::find(pass.begin(), pass.end(), s) != pass.end()) {
            outer.push_back(s);
        }
    }
    // The frame's own game_state_process (mode 1) follows run_frame.
    ASSERT_GE(outer.size(), pass.size());
    EXPECT_EQ(std::vector<std::string>(outer.begin(), outer.begin() + pass.size()), pass);

    // The first frame, with a world frame produced by the state.
    const std::vector<std::string> frame = {"render_wait_idle",
                                            "frame_building_begin",
                                            "rl_set_thread_deferred",
                                            "rl_context_frame_update",
                                            "display_apply_pending",
                                            "scene_ops_flush",
                                            "interface_frame_hooks",
                                            "ui_documents_update",
                                            "game_state_process",
                                            "render_clear_black",
                                            "vsync_update",
                                            "scene_params_update",
                                            "tod_shadow_distance_update",
                                            "extra_characters_update",
                                            "items_high_res_update",
                                            "frame_render_prepare",
                                            "effects_render_update",
                                            "audio_listener_capture",
                                            "physics_debug_frame",
                                            "update_dynamic_water",
                                            "water_wave_killers_collect",
                                            "water_update_finish",
                                            "water_light_constants_update",
                                            "water_color_constants_update",
                                            "visibility_apply",
                                            "light_sets_submit_lights",
                                            "scene_set_lod_focus",
                                            "particle_renderables_prepare",
                                            "scene_ops_defer",
                                            "rl_set_thread_deferred",
                                            "frame_signal_ready",
                                            "view_begin",
                                            "game_render_tasks_run",
                                            "water_view_constants_update",
                                            "view_end",
                                            "frame_world_rendered_set"};
    std::vector<std::string> own;
    for (const std::string& s : main_loop_steps_between(steps, "render_wait_idle", "frame_world_rendered_set")) {
        if (std::find(frame.begin(), frame.end(), s) != frame.end()) {
            own.push_back(s);
        }
    }
    EXPECT_EQ(own, frame);

    // The second frame clears nothing, and a world frame no state produced
    // defers no scene operation.
    game_state_callbacks none{};
    game_state_register(GAME_STATE_SESSION, none, false);
    render_wait_idle(false);  // the first frame drawn: the trace holds only the second
    call_trace_clear();
    ASSERT_TRUE(main_loop_pass());
    const std::vector<std::string> second = call_trace_get_steps();
    EXPECT_EQ(std::count(second.begin(), second.end(), "render_clear_black"), 0);
    EXPECT_EQ(std::count(second.begin(), second.end(), "scene_ops_defer"), 0);
    EXPECT_EQ(std::count(second.begin(), second.end(), "frame_signal_ready"), 1);

    // The render thread drew the second frame in its steps' order.
    stop();
    const std::vector<std::string> one = {"render_frame_begin", "render_frame_draw", "render_frame_compose",
                                          "render_end_drawing", "render_frame_end"};
    std::vector<std::string> drawn;
    for (const std::string& name : call_trace_get()) {
        if (std::find(one.begin(), one.end(), name) != one.end()) {
            drawn.push_back(name);
        }
    }
    ASSERT_EQ(drawn.size(), one.size());
    EXPECT_EQ(drawn, one);
}

// With the world preparation off (a full-screen video switches it off) the
// frame prepares no world data; the interface steps still run.
TEST_F(main_loop_null, a_frame_without_the_world_prepares_no_world_data)
{
    start();
    frame_world_disable();
    call_trace_clear();
    ASSERT_TRUE(main_loop_pass());
    frame_world_enable();
    const std::vector<std::string> steps = call_trace_get_steps();
    for (const char* world : {"tod_shadow_distance_update", "extra_characters_update", "frame_render_prepare",
                              "update_dynamic_water", "light_sets_submit_lights", "scene_set_lod_focus"}) {
        EXPECT_EQ(std::count(steps.begin(), steps.end(), world), 0) << world;
    }
    for (const char* always : {"interface_frame_hooks", "ui_documents_update", "water_view_constants_update"}) {
        EXPECT_EQ(std::count(steps.begin(), steps.end(), always), 1) << always;
    }
}

TEST_F(main_loop_null, two_hundred_frames_are_each_drawn_once_after_the_previous_one)
{
    call_trace_enable(false);  // 200 frames of steps would overflow it
    start();
    for (int32_t i = 0; i < 200; ++i) {
        ASSERT_TRUE(main_loop_pass());
    }
    stop();
    EXPECT_EQ(probe.frames.load(), 200);
    EXPECT_EQ(probe.handed_over, 200);
    EXPECT_EQ(probe.overlapped, 0) << "a frame was prepared while the render thread drew the previous one";
    EXPECT_EQ(probe.dirty_cursors.load(), 0) << "the cursors are 0 after every frame end";
}

// The state on top chooses the frame work after the hand-over; a video
// queued on top draws before it is entered.
TEST_F(main_loop_null, the_state_on_top_chooses_its_frame_work)
{
    struct frame_work_case {
        game_state_id top;
        game_state_id queued;
        const char* step;
    };
    const frame_work_case cases[] = {
        {GAME_STATE_TITLE, GAME_STATE_NONE, "title_render_ui"},
        {GAME_STATE_SESSION, GAME_STATE_NONE, "ui_render_frame"},
        {GAME_STATE_CITY_LOAD, GAME_STATE_NONE, "city_load_render_frame"},
        {GAME_STATE_VIDEO, GAME_STATE_NONE, "video_state_frame"},
        {GAME_STATE_TELEPORT, GAME_STATE_NONE, "async_teleport_frame"},
        {GAME_STATE_SYNCED_PAUSE, GAME_STATE_NONE, "synced_pause_frame"},
        {GAME_STATE_SESSION, GAME_STATE_VIDEO, "video_state_frame"},
    };
    const char* const every[] = {"title_render_ui",   "ui_render_frame",      "city_load_render_frame",
                                 "video_state_frame", "async_teleport_frame", "synced_pause_frame",
                                 "gameplay_frame"};
    for (const frame_work_case& c : cases) {
        SCOPED_TRACE(c.step);
        game_state_reset();
        game_state_register(c.top, game_state_callbacks{}, false);
        game_state_register(c.queued, game_state_callbacks{}, false);
        game_state_push(c.top);
        game_state_process(0);
        game_state_push(c.queued);
        call_trace_clear();
        run_frame();
        const std::vector<std::string> steps = call_trace_get_steps();
        for (const char* name : every) {
            EXPECT_EQ(std::count(steps.begin(), steps.end(), name), std::string(name) == c.step ? 1 : 0) << name;
        }
    }
}

TEST_F(main_loop_null, stopping_before_the_start_and_an_empty_stack_do_nothing)
{
    render_thread_stop();
    EXPECT_FALSE(render_thread_started());
    EXPECT_FALSE(frame_render_thread_running());
    // Nothing on the stack: the pass builds no frame.
    ASSERT_TRUE(main_loop_pass());
    const std::vector<std::string> steps = call_trace_get_steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "run_frame"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "render_wait_idle"), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "pump_messages"), 1);
}

TEST_F(main_loop_null, minimised_passes_sleep_half_a_second_and_still_pump)
{
    main_loop_hooks hooks;
    hooks.active = [] { return true; };
    hooks.minimized = [] { return true; };
    hooks.sleep_ms = [](uint32_t ms) { g_main_loop_sleeps.push_back(ms); };
    main_loop_set_hooks(hooks);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(main_loop_pass());
    }
    EXPECT_EQ(g_main_loop_sleeps, (std::vector<uint32_t>{500, 500, 500}));
    const std::vector<std::string> steps = call_trace_get_steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "pump_messages"), 3);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "input_update"), 0) << "no pads while minimised";

    // Shown again: no sleep, and the pads are read.
    hooks.minimized = [] { return false; };
    main_loop_set_hooks(hooks);
    call_trace_clear();
    ASSERT_TRUE(main_loop_pass());
    EXPECT_EQ(g_main_loop_sleeps.size(), 3u);
    const std::vector<std::string> shown = call_trace_get_steps();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "input_update"), 1);
}

TEST_F(main_loop_null, the_quit_state_on_top_ends_the_loop)
{
    game_state_register(GAME_STATE_QUIT, game_state_callbacks{}, false);
    start();
    ASSERT_TRUE(main_loop_pass());
    game_state_push(GAME_STATE_QUIT);
    main_loop_run();  // returns after the pass that put 10 on top
    EXPECT_EQ(game_state_get_current(), GAME_STATE_QUIT);
}

TEST_F(main_loop_null, a_requested_leave_goes_back_to_the_title_unless_a_teleport_runs)
{
    for (const game_state_id id : {GAME_STATE_BOOT, GAME_STATE_TITLE, GAME_STATE_IN_GAME, GAME_STATE_TELEPORT}) {
        game_state_register(id, game_state_callbacks{}, false);
    }
    game_state_push(GAME_STATE_BOOT);
    game_state_push(GAME_STATE_IN_GAME);
    game_state_push(GAME_STATE_TELEPORT);
    ASSERT_TRUE(main_loop_pass());
    game_request_leave(false);
    ASSERT_TRUE(game_leave_requested());
    // The teleport finishes first: nothing changes while it is on top.
    ASSERT_TRUE(main_loop_pass());
    EXPECT_EQ(game_state_get_current(), GAME_STATE_TELEPORT);
    EXPECT_TRUE(game_leave_requested());

    game_state_pop();
    ASSERT_TRUE(main_loop_pass());  // the pop applies after this pass's leave check
    EXPECT_EQ(game_state_get_current(), GAME_STATE_IN_GAME);
    ASSERT_TRUE(main_loop_pass());  // the in-game state on top: the leave starts
    EXPECT_EQ(game_state_get_current(), GAME_STATE_TITLE);
    EXPECT_EQ(game_state_depth(), 2) << "popped down to the boot state, then the title pushed";
    EXPECT_TRUE(game_leave_requested());
    ASSERT_TRUE(main_loop_pass());  // on the title the leave is complete
    EXPECT_FALSE(game_leave_requested());
    EXPECT_EQ(game_state_depth(), 2);
}

TEST_F(main_loop_null, only_a_tint_other_than_white_draws_its_rectangle)
{
    start();
    ASSERT_TRUE(main_loop_pass());
    scene_set_screen_tint({0.5f, 1.0f, 1.0f});
    ASSERT_TRUE(main_loop_pass());
    scene_set_screen_tint({1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(main_loop_pass());
    stop();
    const std::vector<std::string> steps = call_trace_get();
    // One tint, in the second frame, after its composition began.
    ASSERT_EQ(std::count(steps.begin(), steps.end(), "render_frame_tint"), 1);
    const auto tint = std::find(steps.begin(), steps.end(), "render_frame_tint");
    EXPECT_EQ(std::count(steps.begin(), tint, "render_frame_compose"), 2);
    EXPECT_FLOAT_EQ(game_scene_block().tint.x, 1.0f) << "the tint is reset after it is drawn";
}

// A black image adds nothing to the output's colour, so the final pass
// draws nothing for it; the tint rectangle does not depend on it.
TEST_F(main_loop_null, the_final_pass_draws_only_an_image_that_adds_colour)
{
    rl_generic_renderer* const generic = rl_generic_renderer_get();
    ASSERT_NE(generic, nullptr);
    struct final_pass_case {
        float clear[4];
        vector3 tint;
        size_t draws;  // tint rectangle and final pass, beyond the frame's own
    };
    const final_pass_case cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0}, {{0.2f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 1.0f, 1.0f}, 1}, {{0.2f, 0.4f, 0.6f, 1.0f}, {0.5f, 1.0f, 1.0f}, 2},
        {{0.2f, 0.4f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 1},
    };
    start();
    ASSERT_TRUE(main_loop_pass());  // the first frame clears the target once
    int32_t frames = 1;
    // The frame draws its own 2D layer: what a black, untinted frame draws
    // is the base the other cases add to.
    size_t base = 0;
    bool have_base = false;
    for (const final_pass_case& c : cases) {
        while (render_thread_frames_done() < frames) {
            std::this_thread::yield();
        }
        renderer.platform.clear_calls();
        std::copy(c.clear, c.clear + 4, generic->clear_color);
        scene_set_screen_tint(c.tint);
        ASSERT_TRUE(main_loop_pass());
        ++frames;
        while (render_thread_frames_done() < frames) {
            std::this_thread::yield();
        }
        const std::vector<gpu::NullCall> calls = renderer.platform.calls();
        const auto draws = size_t(std::count_if(calls.begin(), calls.end(), [](const gpu::NullCall& call) {
            return call.kind == gpu::NullCallKind::draw;
        }));
        if (!have_base) {
            ASSERT_EQ(c.draws, 0u);
            base = draws;
            have_base = true;
        }
        EXPECT_EQ(draws, base + c.draws) << c.clear[0] << " " << c.tint.x;
    }
}

TEST_F(main_loop_null, operations_after_the_hand_over_wait_for_the_next_frame)
{
    // Not deferring: flushing does nothing.
    scene_ops_flush();
    EXPECT_FALSE(rl_scene_ops_deferred());
    scene_ops_defer();
    EXPECT_TRUE(rl_scene_ops_deferred());
    rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, nullptr);
    scene_ops_defer();  // already deferring: nothing
    EXPECT_EQ(rl_scene_ops_queued(), 1u);
    scene_ops_flush();
    EXPECT_FALSE(rl_scene_ops_deferred());
    EXPECT_EQ(rl_scene_ops_queued(), 0u);

    start();
    ASSERT_TRUE(main_loop_pass());
    // After the hand-over: deferred.
    EXPECT_TRUE(rl_scene_ops_deferred());
    // The render thread's own frame queues operations too (releases while
    // deferred): count from what it left once it is done.
    while (render_thread_frames_done() < 1) {
        std::this_thread::yield();
    }
    const uint32_t before = rl_scene_ops_queued();
    rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, nullptr);
    EXPECT_EQ(rl_scene_ops_queued(), before + 1);
    // The next frame runs them before its state work, and defers again after.
    ASSERT_TRUE(main_loop_pass());
    EXPECT_EQ(g_main_loop_ops_in_frame, 0u);
    EXPECT_FALSE(g_main_loop_deferred_in_frame);
    EXPECT_TRUE(rl_scene_ops_deferred());
}

TEST_F(main_loop_null, the_overflowing_operation_waits_for_the_drawing_render_thread)
{
    start();
    probe.hold.store(true);
    ASSERT_TRUE(main_loop_pass());
    while (!probe.holding.load()) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(rl_scene_ops_deferred());
    // The render thread is let go from another thread a little later; by
    // then the main thread waits in the overflow handler.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        probe.hold.store(false);
    });
    while (rl_scene_ops_queued() < RL_SCENE_OP_CAPACITY) {
        rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, nullptr);
    }
    EXPECT_EQ(probe.frames.load(), 0) << "the queue filled while the frame was drawn";
    rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, nullptr);  // the 2,049th
    release.join();
    EXPECT_EQ(probe.frames.load(), 1) << "the frame was finished before the flush";
    EXPECT_FALSE(rl_scene_ops_deferred());
    EXPECT_EQ(rl_scene_ops_queued(), 0u);
    const std::vector<std::string> steps = call_trace_get();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "scene_ops_overflow"), 1);
}

TEST_F(main_loop_null, a_capture_skips_one_present)
{
    start();
    ASSERT_TRUE(main_loop_pass());
    render_thread_skip_present();
    ASSERT_TRUE(main_loop_pass());
    ASSERT_TRUE(main_loop_pass());
    stop();
    EXPECT_TRUE(render_thread_present_skipped());
    EXPECT_FALSE(render_thread_present_skipped()) << "read once";
    const std::vector<std::string> steps = call_trace_get();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "render_frame_end"), 2);
}

}  // namespace
