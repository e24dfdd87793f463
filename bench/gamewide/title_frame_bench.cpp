// The title screen's main-loop pass on the null device, in one process: a
// pass with the render thread drawing and presenting the frame handed over
// (the title's picture recorded after the hand-over and replayed), against
// a clear and a present through the renderer on one thread. The ratio is
// what the pass and the hand-over cost over the least a frame needs
// (target 1.25 or less).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_game_scene.h"
#include "bench_ratio.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/main_loop.h"
#include "game/gamewide/render_frame.h"
#include "game/interface/title_state.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"
#include "render_lib_pc/bench_renderer.h"

namespace {

// The null device logs every call for tests to read; both loops empty the
// log each frame, on the thread that drew it, so that neither pays for its
// growth.
gpu::NullPlatform* g_title_bench_platform = nullptr;

void title_bench_clear_log(void*, int32_t)
{
    g_title_bench_platform->clear_calls();
}

void bm_title_passes(benchmark::State& state)
{
    game_state_reset();
    title_state_register();
    game_state_push(GAME_STATE_TITLE);
    render_thread_hooks hooks;
    hooks.after_frame_end = title_bench_clear_log;
    render_thread_set_hooks(hooks);
    // The frame timer holds a pass to 1/120 s at least; without that floor
    // the pass's own cost shows.
    frame_timer_set_clamp(0.0f, 0.05f);
    rl_take_immediate_context();
    start_render_thread();
    for (auto _ : state) {
        main_loop_pass();
    }
    rl_take_immediate_context();
    render_thread_stop();
    rl_release_immediate_context();
    render_thread_set_hooks(render_thread_hooks{});
    game_state_reset();
}
BENCHMARK(bm_title_passes)->UseRealTime()->Unit(benchmark::kMillisecond);

void bm_clear_and_present(benchmark::State& state)
{
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    for (auto _ : state) {
        rl_take_immediate_context();
        renderer->begin_frame();
        renderer->bind_back_buffer();
        render_clear_black();
        renderer->end_frame();
        g_title_bench_platform->clear_calls();
        rl_release_immediate_context();
    }
}
BENCHMARK(bm_clear_and_present)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    gpu::NullPlatform platform;
    g_title_bench_platform = &platform;
    if (!bench_start_game_scene(&platform)) {
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-44s pass/clear-and-present time = %.3f (target 1.25)\n", "title frame",
                     "bm_title_passes/real_time", "bm_clear_and_present/real_time", bench_clock::real);
    bench_stop_game_scene();
    return 0;
}
