#include "game/gamewide/render_thread_harness.h"

#include <atomic>
#include <thread>

#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/render_frame.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"

namespace {

constexpr uint32_t k_harness_wait_ms = 5;

struct render_harness {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<int32_t> frames{0};
    render_harness_options options;
};

render_harness g_harness;

void render_harness_thread()
{
    render_thread_init();
    while (!g_harness.stop.load(std::memory_order_acquire)) {
        if (!frame_render_wait_ready(k_harness_wait_ms)) {
            continue;
        }
        const int32_t frame = g_harness.frames.load(std::memory_order_relaxed);
        const bool world = frame_world_enabled();
        rl_take_immediate_context();
        frame_render_taken();
        render_frame_begin(world);
        render_frame_draw(world);
        render_end_drawing();
        if (g_harness.options.after_drawing != nullptr) {
            g_harness.options.after_drawing(g_harness.options.context, frame);
        }
        render_frame_end();
        if (g_harness.options.after_frame_end != nullptr) {
            g_harness.options.after_frame_end(g_harness.options.context, frame);
        }
        rl_release_immediate_context();
        g_harness.frames.fetch_add(1, std::memory_order_release);
        frame_render_done();
    }
    render_thread_shutdown();
}

// Back to the immediate render state with the scene operations run.
void render_harness_main_immediate()
{
    render_wait_idle(false);
    rl_set_thread_deferred(false);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    scene_ops_flush();
}

}  // namespace

bool render_harness_start(const render_harness_options& options)
{
    if (g_harness.running.load()) {
        return false;
    }
    scene_ops_set_main_thread();
    g_harness.options = options;
    g_harness.stop.store(false);
    g_harness.frames.store(0);
    g_harness.running.store(true);
    g_harness.thread = std::thread(render_harness_thread);
    return true;
}

void render_harness_frame(void (*draw_2d)(void* context), void* context)
{
    render_harness_main_immediate();
    frame_building_begin();
    if (g_harness.options.step_frame_timer) {
        frame_timer_update(false, 0.0f, 0.0f, 16);
    }
    rl_take_immediate_context();
    const uint8_t black[4] = {0, 0, 0, 255};
    rl_primitive_renderer_clear(black, 0xFFFFFFFFu);
    rl_release_immediate_context();
    scene_params_update();
    if (frame_world_enabled()) {
        frame_render_prepare();
    }
    rl_set_thread_deferred(true);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    rl_primitive_renderer* const primitives = rl_primitive_renderer::instance();
    if (primitives != nullptr) {
        primitives->begin_frame();
    }
    scene_ops_defer();
    frame_signal_ready();
    frame_wait_taken();
    frame_clear_taken();
    view_begin();
    if (draw_2d != nullptr) {
        draw_2d(context);
    }
    if (primitives != nullptr) {
        primitives->end_frame();
    }
    game_render_tasks_run();
    view_end();
}

void render_harness_between_frames()
{
    render_harness_main_immediate();
}

void render_harness_stop()
{
    if (!g_harness.running.load()) {
        return;
    }
    render_harness_main_immediate();
    g_harness.stop.store(true, std::memory_order_release);
    g_harness.thread.join();
    g_harness.running.store(false);
    render_harness_main_immediate();
}

bool render_harness_running()
{
    return g_harness.running.load();
}

int32_t render_harness_frames_done()
{
    return g_harness.frames.load(std::memory_order_acquire);
}
