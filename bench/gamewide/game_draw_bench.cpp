// The game's draw API on the null device, in one process:
//   - a frame of 2,000 bitmap quads and 200 strings of 40 characters recorded
//     in queued mode through the draw API and replayed by a render thread,
//     against the same quad vertices written through the primitive renderer
//     and the same strings through rl_draw_text (target 1.10 or less);
//   - a 64-character transformed text on a cache hit against the same call
//     on a miss (target 0.5 or less).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_font.h"
#include "bench_ratio.h"
#include "game/gamewide/font_slots.h"
#include "game/gamewide/game_draw.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"
#include "render_lib_pc/bench_renderer.h"

namespace {

constexpr int32_t k_quads = 2000;
constexpr int32_t k_strings = 200;
constexpr uint32_t k_word = 5;
int32_t g_font = -1;
int32_t g_bitmap = -1;

const std::string& string_40()
{
    static const std::string text(40, 'W');
    return text;
}

template <class Frame>
void queued_frames(benchmark::State& state, Frame frame)
{
    rl_primitive_renderer* const primitives = rl_primitive_renderer::instance();
    rl_set_thread_deferred(true);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    bench_replay_thread render;
    render.start();
    int32_t frames = 0;
    for (auto _ : state) {
        primitives->begin_frame();
        render.asked.store(++frames);
        frame();
        primitives->end_frame();
        while (render.done.load() != frames) {
            std::this_thread::yield();
        }
    }
    render.finish();
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    rl_set_thread_deferred(false);
}

void bm_draw_api_frame(benchmark::State& state)
{
    queued_frames(state, [] {
        draw_set_color_components(255, 255, 255, 255);
        for (int32_t i = 0; i < k_quads; ++i) {
            draw_bitmap_quad(g_bitmap, float(i % 64) * 20.0f, float(i / 64) * 20.0f, 16.0f, 8.0f, 0.0f, 0.0f, 16.0f,
                             8.0f, false, false, float(i) * 0.01f, k_word);
        }
        for (int32_t i = 0; i < k_strings; ++i) {
            draw_string(0, i * 3, string_40().c_str(), g_font, k_word);
        }
    });
}
BENCHMARK(bm_draw_api_frame)->UseRealTime();

// The same vertices straight into the primitive renderer, the strings
// straight through the immediate drawing.
void bm_renderer_frame(benchmark::State& state)
{
    rl_draw* const draw = rl_draw::instance();
    queued_frames(state, [draw] {
        rl_set_draw_color(draw, 1.0f, 1.0f, 1.0f, 1.0f);
        rl_set_texture(draw, g_bitmap);
        for (int32_t i = 0; i < k_quads; ++i) {
            const float cx = float(i % 64) * 20.0f;
            const float cy = float(i / 64) * 20.0f;
            const float s = std::sin(float(i) * 0.01f);
            const float c = std::cos(float(i) * 0.01f);
            const float offsets[4][2] = {{8, -4}, {8, 4}, {-8, -4}, {-8, 4}};
            const float uvs[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
            rl_primitive_renderer_begin(9, &k_word);
            if (uint8_t* const at = rl_primitive_renderer_reserve(4)) {
                for (int32_t k = 0; k < 4; ++k) {
                    draw_put_vertex_2d(at + k * RL_PRIMITIVE_VERTEX_2D, cx + c * offsets[k][0] - s * offsets[k][1],
                                       cy + s * offsets[k][0] + c * offsets[k][1], uvs[k][0], uvs[k][1], 0xFFFFFFFFu);
                }
            }
            rl_primitive_renderer_end();
        }
        rl_set_texture(draw, -1);
        for (int32_t i = 0; i < k_strings; ++i) {
            rl_draw_text(draw, 0.0f, float(i * 3), string_40().c_str(), false, g_font, &k_word);
        }
    });
}
BENCHMARK(bm_renderer_frame)->UseRealTime();

const float k_row0[3] = {0.8f, -0.6f, 0.0f};
const float k_row1[3] = {0.6f, 0.8f, 0.0f};
const std::u16string& text_64()
{
    static const std::u16string text(64, u'W');
    return text;
}

void bm_text_cache_hit(benchmark::State& state)
{
    text_transform_cache_clear();
    text_draw_transformed_font(10.0f, 10.0f, text_64().c_str(), 64, k_row0, k_row1, g_font, k_word, 0);
    float x = 0.0f;
    for (auto _ : state) {
        x += 1.0f;
        text_draw_transformed_font(x, 10.0f, text_64().c_str(), 64, k_row0, k_row1, g_font, k_word, 0);
    }
}
BENCHMARK(bm_text_cache_hit);

void bm_text_cache_miss(benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state) {
        x += 1.0f;
        text_transform_cache_clear();
        text_draw_transformed_font(x, 10.0f, text_64().c_str(), 64, k_row0, k_row1, g_font, k_word, 0);
    }
}
BENCHMARK(bm_text_cache_miss);

}  // namespace

int main(int argc, char** argv)
{
    static std::vector<uint8_t> block(4 << 20);
    static mempool pool(block.data(), block.size(), "game draw bench", 16, 0);
    gpu::NullPlatform platform;
    g_font = bench_register_font(SKYLINE_MONO8_SOURCE, &pool);
    if (g_font < 0 || !bench_start_renderer(&platform)) {
        std::fprintf(stderr, "game_draw_bench: the font or the renderer did not start\n");
        return 1;
    }
    g_bitmap = font_get(g_font)->bitmap_handle;
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-44s draw API/renderer time = %.3f (target 1.10)\n",
                     "2,000 quads + 200 strings, queued", "bm_draw_api_frame/real_time", "bm_renderer_frame/real_time",
                     bench_clock::real);
    print_time_ratio(reporter, "%-44s hit/miss time = %.3f (target 0.5)\n", "64-character transformed text",
                     "bm_text_cache_hit", "bm_text_cache_miss");
    bench_stop_renderer();
    return 0;
}
