// The render-thread frame on the null device through the harness: the
// steps of every frame in order with the dynamic buffers reset, the tint,
// the scene-operation bracket and its overflow while the render thread is
// still drawing, and the wrappers (scissor, UI scene entity, release).
#include "game/gamewide/render_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/render_targets.h"
#include "game/gamewide/render_thread_harness.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_mesh_instance.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_parameter_block.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

namespace {

struct render_frame_probe {
    std::atomic<int32_t> frames{0};
    std::atomic<int32_t> dirty_cursors{0};
    std::atomic<bool> hold{false};  // keeps the render thread inside its frame
    std::atomic<bool> holding{false};
};

void render_frame_after_end(void* context, int32_t)
{
    auto* const probe = static_cast<render_frame_probe*>(context);
    if (game_vertex_used() != 0 || game_index_used() != 0) {
        probe->dirty_cursors.fetch_add(1);
    }
    probe->frames.fetch_add(1);
}

void render_frame_after_drawing(void* context, int32_t)
{
    auto* const probe = static_cast<render_frame_probe*>(context);
    while (probe->hold.load()) {
        probe->holding.store(true);
        std::this_thread::yield();
    }
    probe->holding.store(false);
}

// Some of the frame's 2D content, and a use of the dynamic buffers.
void render_frame_draw_2d(void*)
{
    uint32_t offset = 0;
    game_vertex_alloc(64, &offset);
    game_index_alloc(6, &offset);
    draw_set_color_components(255, 0, 0, 255);
    draw_rect(10, 10, 40, 20, 0u);
}

rl_test_options render_frame_renderer_options(uint32_t width, uint32_t height)
{
    rl_test_options o;
    o.start = false;
    o.game_capacities = true;
    o.width = width;
    o.height = height;
    return o;
}

// A small window keeps the null device's clears quick; the scissor test
// takes a full-HD one.
class render_frame_null : public ::testing::Test {
protected:
    explicit render_frame_null(int32_t w = 320, int32_t h = 180)
        : width(w), height(h), renderer(render_frame_renderer_options(uint32_t(w), uint32_t(h)))
    {
    }
    void SetUp() override
    {
        render_settings_reset();
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(renderer, width, height)));
        ASSERT_TRUE(game_scene_create());
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        render_harness_stop();
        call_trace_enable(false);
        call_trace_clear();
        game_scene_destroy();
        graphics_device_shutdown();
    }
    void start()
    {
        render_harness_options options;
        options.after_frame_end = render_frame_after_end;
        options.after_drawing = render_frame_after_drawing;
        options.context = &probe;
        options.step_frame_timer = true;
        ASSERT_TRUE(render_harness_start(options));
    }

    int32_t width;
    int32_t height;
    rl_test_renderer renderer;
    render_frame_probe probe;
};

class render_frame_full_hd : public render_frame_null {
protected:
    render_frame_full_hd() : render_frame_null(1920, 1080) {}
};

TEST_F(render_frame_null, a_hundred_frames_take_their_steps_in_order)
{
    start();
    for (int32_t i = 0; i < 100; ++i) {
        render_harness_frame(render_frame_draw_2d, nullptr);
    }
    render_harness_stop();
    EXPECT_EQ(probe.frames.load(), 100);
    EXPECT_EQ(probe.dirty_cursors.load(), 0) << "the cursors are 0 after every frame end";
    // Other services append their own names to the trace; only the frame
    // steps are compared.
    const std::vector<std::string> one = {"render_frame_begin", "render_frame_draw", "render_frame_compose",
                                          "render_end_drawing", "render_frame_end"};
    std::vector<std::string> steps;
    for (const std::string& name : call_trace_get()) {
        if (std::find(one.begin(), one.end(), name) != one.end()) {
            steps.push_back(name);
        }
    }
    ASSERT_EQ(steps.size(), one.size() * 100);
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(steps[i], one[i % one.size()]) << i;
    }
}

TEST_F(render_frame_null, only_a_tint_other_than_white_draws_its_rectangle)
{
    start();
    render_harness_frame(nullptr, nullptr);
    scene_set_screen_tint({0.5f, 1.0f, 1.0f});
    render_harness_frame(nullptr, nullptr);
    scene_set_screen_tint({1.0f, 1.0f, 1.0f});
    render_harness_frame(nullptr, nullptr);
    render_harness_stop();
    const std::vector<std::string> steps = call_trace_get();
    // One tint, in the second frame, after its composition began.
    ASSERT_EQ(std::count(steps.begin(), steps.end(), "render_frame_tint"), 1);
    const auto tint = std::find(steps.begin(), steps.end(), "render_frame_tint");
    EXPECT_EQ(std::count(steps.begin(), tint, "render_frame_compose"), 2);
    EXPECT_FLOAT_EQ(game_scene_block().tint.x, 1.0f) << "the tint is reset after it is drawn";
}

// A black image adds nothing to the output's colour, so the final pass
// draws nothing for it; the tint rectangle does not depend on it.
TEST_F(render_frame_null, the_final_pass_draws_only_an_image_that_adds_colour)
{
    rl_generic_renderer* const generic = rl_generic_renderer_get();
    ASSERT_NE(generic, nullptr);
    struct final_pass_case {
        float clear[4];
        vector3 tint;
        size_t draws;  // tint rectangle and final pass
    };
    const final_pass_case cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0}, {{0.2f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1},
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.5f, 1.0f, 1.0f}, 1}, {{0.2f, 0.4f, 0.6f, 1.0f}, {0.5f, 1.0f, 1.0f}, 2},
        {{0.2f, 0.4f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, 1},
    };
    start();
    for (const final_pass_case& c : cases) {
        std::copy(c.clear, c.clear + 4, generic->clear_color);
        scene_set_screen_tint(c.tint);
        render_harness_frame(nullptr, nullptr);
        render_harness_between_frames();
        const std::vector<gpu::NullCall> calls = renderer.platform.calls();
        const auto draws = size_t(std::count_if(calls.begin(), calls.end(), [](const gpu::NullCall& call) {
            return call.kind == gpu::NullCallKind::draw;
        }));
        EXPECT_EQ(draws, c.draws) << c.clear[0] << " " << c.tint.x;
        renderer.platform.clear_calls();
    }
}

TEST_F(render_frame_null, operations_after_the_hand_over_wait_for_the_next_frame)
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

    // The render thread's own frame queues the same operations each frame
    // (releases while deferred): compare with what it left once it is done.
    const auto frame_drawn = [](int32_t frames) {
        while (render_harness_frames_done() < frames) {
            std::this_thread::yield();
        }
    };
    start();
    render_harness_frame(nullptr, nullptr);
    // After the hand-over: deferred.
    EXPECT_TRUE(rl_scene_ops_deferred());
    frame_drawn(1);
    const uint32_t render_thread_ops = rl_scene_ops_queued();
    rl_scene_op_queue(RL_SCENE_OP_RESET_DRAW_CACHE, nullptr);
    EXPECT_EQ(rl_scene_ops_queued(), render_thread_ops + 1);
    render_harness_frame(nullptr, nullptr);  // flushed at its start, deferred again after
    frame_drawn(2);
    EXPECT_EQ(rl_scene_ops_queued(), render_thread_ops);
}

TEST_F(render_frame_null, the_overflowing_operation_waits_for_the_drawing_render_thread)
{
    start();
    probe.hold.store(true);
    render_harness_frame(nullptr, nullptr);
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

TEST_F(render_frame_full_hd, scissor_rectangles_clamp_to_the_target)
{
    rl_state_manager* const manager = rl_get_state_manager();
    ASSERT_NE(manager, nullptr);
    render_set_scissor_rect(-5, 10, 5000, 20, true);
    const rl_rect r = rl_state_manager_get_scissor_rect(manager);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 10);
    EXPECT_EQ(r.x1, 1920);
    EXPECT_EQ(r.y1, 20);
    // Right below left and bottom above top collapse onto them.
    render_set_scissor_rect(50, 40, 10, 5, false);
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    render_get_scissor_rect(&left, &top, &right, &bottom);
    EXPECT_EQ(right, 50);
    EXPECT_EQ(bottom, 40);
    // A thread without a render state gets zeros.
    std::thread([] {
        int32_t v[4] = {1, 1, 1, 1};
        render_get_scissor_rect(&v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(v[0] | v[1] | v[2] | v[3], 0);
    }).join();
}

TEST_F(render_frame_null, the_ui_scene_keeps_one_instance_and_releases_it)
{
    renderable_release(nullptr);
    ui_scene_pass_enable(true);
    EXPECT_TRUE(ui_scene_pass_has_instance());
    ui_scene_pass_enable(true);
    EXPECT_TRUE(ui_scene_pass_has_instance());
    ui_scene_pass_enable(false);
    EXPECT_FALSE(ui_scene_pass_has_instance());
    EXPECT_FALSE(ui_scene_pass_enabled());
    // Both entries are free again: two more instances can be had in a row.
    ui_scene_pass_enable(true);
    ui_scene_pass_enable(true);
    EXPECT_TRUE(ui_scene_pass_has_instance());
    ui_scene_pass_enable(false);
}

TEST_F(render_frame_full_hd, unknown_target_ids_answer_nothing)
{
    uint8_t bytes[16] = {};
    uint32_t count = sizeof bytes;
    EXPECT_EQ(render_target_width(5000), 0);
    EXPECT_EQ(render_target_height(-3), 0);
    EXPECT_EQ(render_target_read(5000, bytes, &count), 0);
    EXPECT_EQ(render_target_bind(5000), 0);
    EXPECT_EQ(render_target_lock(5000), nullptr);
    EXPECT_EQ(render_target_width(3), 1920);
    EXPECT_EQ(render_target_height(76), 1080);
    rl_mesh_instance* const mesh = game_mesh_instance_alloc();
    EXPECT_NE(mesh, nullptr);
    renderable_release(mesh);
}

}  // namespace
