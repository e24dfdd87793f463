// The game's view and render-thread frame on the null device, in one
// process:
//   - view_box_in_planes and view_sphere_is_visible on 100,000 random boxes
//     and spheres, against the renderer's own frustum tests on the same
//     frustum (target 1.2 or less);
//   - 1,000 frames of the render thread's steps with no world, against the
//     renderer's begin_frame, bind_back_buffer and end_frame called directly
//     (target 1.1 or less).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench_game_scene.h"
#include "bench_ratio.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_view.h"
#include "game/gamewide/render_frame.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_frustum.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"
#include "render_lib_pc/bench_renderer.h"

namespace {

constexpr int32_t k_view_items = 100000;
constexpr int32_t k_frames = 1000;

struct view_bench_items {
    std::vector<vector3> lo;
    std::vector<vector3> hi;
    std::vector<vector4> spheres;
};

view_bench_items& items()
{
    static view_bench_items made = [] {
        view_bench_items v;
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> where(-500.0f, 500.0f);
        std::uniform_real_distribution<float> size(0.5f, 40.0f);
        for (int32_t i = 0; i < k_view_items; ++i) {
            const vector3 lo{where(rng), where(rng) * 0.2f, where(rng)};
            v.lo.push_back(lo);
            v.hi.push_back({lo.x + size(rng), lo.y + size(rng), lo.z + size(rng)});
            v.spheres.push_back({where(rng), where(rng) * 0.2f, where(rng), size(rng)});
        }
        return v;
    }();
    return made;
}

void bm_view_queries(benchmark::State& state)
{
    const view_bench_items& v = items();
    for (auto _ : state) {
        int32_t seen = 0;
        for (int32_t i = 0; i < k_view_items; ++i) {
            seen += view_box_in_planes(v.lo[size_t(i)], v.hi[size_t(i)], true) ? 1 : 0;
            const vector4& s = v.spheres[size_t(i)];
            seen += view_sphere_is_visible({s.x, s.y, s.z}, s.w) ? 1 : 0;
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(bm_view_queries);

void bm_frustum_queries(benchmark::State& state)
{
    const view_bench_items& v = items();
    const rl_frustum* const frustum = view_get_frustum();
    for (auto _ : state) {
        int32_t seen = 0;
        for (int32_t i = 0; i < k_view_items; ++i) {
            seen += frustum_box_outside(frustum, v.lo[size_t(i)], v.hi[size_t(i)]) ? 0 : 1;
            seen += frustum_sphere_outside(frustum, v.spheres[size_t(i)]) ? 0 : 1;
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(bm_frustum_queries);

// The null device logs every draw for tests to read; both frame loops empty
// the log each frame so that neither pays for its growth.
gpu::NullPlatform* g_view_frame_platform = nullptr;

void bm_render_thread_steps(benchmark::State& state)
{
    for (auto _ : state) {
        rl_take_immediate_context();
        for (int32_t i = 0; i < k_frames; ++i) {
            render_frame_begin(false);
            render_frame_draw(false);
            render_end_drawing();
            render_frame_end();
            g_view_frame_platform->clear_calls();
        }
        rl_release_immediate_context();
    }
}
BENCHMARK(bm_render_thread_steps)->Unit(benchmark::kMillisecond);

void bm_renderer_frames(benchmark::State& state)
{
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    for (auto _ : state) {
        rl_take_immediate_context();
        for (int32_t i = 0; i < k_frames; ++i) {
            renderer->begin_frame();
            renderer->bind_back_buffer();
            renderer->end_frame();
            g_view_frame_platform->clear_calls();
        }
        rl_release_immediate_context();
    }
}
BENCHMARK(bm_renderer_frames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    gpu::NullPlatform platform;
    g_view_frame_platform = &platform;
    if (!bench_start_game_scene(&platform)) {
        return 0;
    }
    rl_camera* const camera = game_scene_camera();
    camera->transform = {matrix33_identity, {10.0f, 5.0f, -30.0f}};
    camera->fov = 60.0f;
    camera->near_distance = 0.15f;
    camera->far_distance = 400.0f;
    view_update(camera, 1280, 720);

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-44s view/frustum time = %.3f (target 1.2)\n", "100,000 boxes and spheres",
                     "bm_view_queries", "bm_frustum_queries");
    print_time_ratio(reporter, "%-44s steps/renderer time = %.3f (target 1.1)\n", "1,000 frames, no world",
                     "bm_render_thread_steps", "bm_renderer_frames");
    bench_stop_game_scene();
    return 0;
}
