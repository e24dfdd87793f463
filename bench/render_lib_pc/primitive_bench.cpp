// Immediate drawing on the null device, in one process:
//   - 10,000 glyphs of mono8 through rl_draw_text_scaled in direct mode
//     against a plain loop that writes the same strip vertices and issues
//     them through the device layer with one map and one draw per 16,128
//     bytes (target 1.5x or less);
//   - the same glyphs recorded in queued mode on the main thread and
//     replayed by a render thread, against direct mode (target 2x or less).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_font.h"
#include "bench_ratio.h"
#include "bench_renderer.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib_pc/rl_device_resources.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"

namespace {

constexpr int32_t k_lines = 100;
constexpr int32_t k_line_glyphs = 100;  // 10,000 glyphs a frame
constexpr uint32_t k_word = 5;

// The null device logs every draw; each iteration starts the log over so
// that its growth lands on no run (clearing keeps the log's memory).
gpu::NullPlatform* g_platform = nullptr;

void start_iteration()
{
    g_platform->clear_calls();
}

std::string line_text()
{
    std::string text;
    for (int32_t i = 0; i < k_line_glyphs; ++i) {
        text += char('A' + i % 26);
    }
    return text;
}

void draw_glyphs(rl_draw* draw, const std::string& text)
{
    for (int32_t line = 0; line < k_lines; ++line) {
        rl_draw_text_scaled(draw, 0.0f, float(line * 10), text.c_str(), 1.0f, false, FONT_DEFAULT, &k_word);
    }
}

void bm_glyphs_direct(benchmark::State& state)
{
    rl_draw* const draw = rl_draw::instance();
    const std::string text = line_text();
    for (auto _ : state) {
        start_iteration();
        draw_glyphs(draw, text);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * k_lines * k_line_glyphs);
}
BENCHMARK(bm_glyphs_direct);

// The same quads with the same strip joins, written into a CPU block and
// issued through the layer: one no-overwrite map (a discard one at the
// buffer's start), one copy and one draw per 16,128 bytes.
void bm_glyphs_plain(benchmark::State& state)
{
    const font* const f = font_get(FONT_DEFAULT);
    uint16_t width = 0;
    uint16_t height = 0;
    bmpman_get_size(f->bitmap_handle, &width, &height);
    const std::string text = line_text();
    gpu::Buffer* buffer = nullptr;
    rl_create_vertex_buffer(&buffer, RL_PRIMITIVE_DIRECT_BYTES, nullptr, true);
    gpu::DeviceContext* const context = rl_get_immediate_context();
    std::vector<rl_prim_vertex_2d> block(RL_PRIMITIVE_BATCH_BYTES / sizeof(rl_prim_vertex_2d));
    uint32_t position = 0;
    const auto issue = [&](size_t count) {
        const uint32_t bytes = uint32_t(count * sizeof(rl_prim_vertex_2d));
        const bool discard = position == 0 || position + bytes > RL_PRIMITIVE_DIRECT_BYTES;
        position = discard ? 0 : position;
        gpu::MappedSubresource mapped{};
        context->Map(buffer, 0, discard ? gpu::D3D11_MAP_WRITE_DISCARD : gpu::D3D11_MAP_WRITE_NO_OVERWRITE, 0, &mapped);
        std::memcpy(static_cast<uint8_t*>(mapped.data) + position, block.data(), bytes);
        context->Unmap(buffer, 0);
        const uint32_t stride = sizeof(rl_prim_vertex_2d);
        context->IASetVertexBuffers(0, 1, &buffer, &stride, &position);
        context->Draw(uint32_t(count), 0);
        position += bytes;
    };
    const float w = float(width);
    const float h = float(height);
    for (auto _ : state) {
        start_iteration();
        for (int32_t line = 0; line < k_lines; ++line) {
            size_t n = 0;
            float pen = float(f->origin_x);
            const float top = float(line * 10 + f->origin_y);
            for (size_t i = 0; i < text.size(); ++i) {
                int32_t glyph_width = 0;
                int32_t advance = 0;
                const int32_t glyph = font_get_char_metrics(uint8_t(text[i]), i + 1 < text.size() ? text[i + 1] : 0,
                                                            &glyph_width, &advance, FONT_DEFAULT);
                if (n + 6 > block.size()) {
                    issue(n);
                    n = 0;
                }
                const float gx = float(f->x_positions[glyph]);
                const float gy = float(f->y_positions[glyph]);
                const float right = pen + float(glyph_width);
                const float bottom = top + float(f->cell_height);
                const rl_prim_vertex_2d quad[4] = {
                    {right, top, 0, 0, (gx + float(glyph_width)) / w, gy / h + 0.5f / h, {255, 255, 255, 255}},
                    {right, bottom, 0, 0, (gx + float(glyph_width)) / w, (gy + 8) / h, {255, 255, 255, 255}},
                    {pen, top, 0, 0, gx / w + 0.5f / w, gy / h + 0.5f / h, {255, 255, 255, 255}},
                    {pen, bottom, 0, 0, gx / w + 0.5f / w, (gy + 8) / h, {255, 255, 255, 255}}};
                if (n > 0) {
                    block[n] = block[n - 1];
                    block[n + 1] = quad[0];
                    n += 2;
                }
                std::memcpy(&block[n], quad, sizeof(quad));
                n += 4;
                pen += float(advance);
            }
            issue(n);
        }
    }
    com_release(&buffer);
    state.SetItemsProcessed(int64_t(state.iterations()) * k_lines * k_line_glyphs);
}
BENCHMARK(bm_glyphs_plain);

void bm_glyphs_queued(benchmark::State& state)
{
    rl_draw* const draw = rl_draw::instance();
    rl_primitive_renderer* const primitives = rl_primitive_renderer::instance();
    const std::string text = line_text();
    rl_set_thread_deferred(true);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    bench_replay_thread render;
    render.start();
    int32_t frames = 0;
    for (auto _ : state) {
        start_iteration();
        primitives->begin_frame();
        render.asked.store(++frames);
        draw_glyphs(draw, text);
        primitives->end_frame();
        while (render.done.load() != frames) {
            std::this_thread::yield();
        }
    }
    render.finish();
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    rl_set_thread_deferred(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * k_lines * k_line_glyphs);
}
BENCHMARK(bm_glyphs_queued)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    static std::vector<uint8_t> block(4 << 20);
    static mempool pool(block.data(), block.size(), "primitive bench", 16, 0);
    gpu::NullPlatform platform;
    g_platform = &platform;
    if (bench_register_font(SKYLINE_MONO8_SOURCE, &pool) != 0 || !bench_start_renderer(&platform)) {
        std::fprintf(stderr, "primitive_bench: the font or the renderer did not start\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-40s engine/comparator time = %.3f (target 1.5)\n",
                     "10,000 glyphs direct / plain loop", "bm_glyphs_direct", "bm_glyphs_plain");
    print_time_ratio(reporter, "%-40s queued/direct time = %.3f (target 2)\n", "10,000 glyphs queued / direct",
                     "bm_glyphs_queued/real_time", "bm_glyphs_direct", bench_clock::real);
    bench_stop_renderer();
    return 0;
}
