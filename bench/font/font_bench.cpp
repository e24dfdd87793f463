// font_wrap_text over a 10 KiB paragraph in an 8-pixel monospace font,
// against a greedy wrapper that adds each character's advance once (the same
// metrics, the same break rules for spaces). Both keep a running width; the
// engine's also follows kerning, markup, tabs and line feeds, which this text
// does not use.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "bench_ratio.h"
#include "content_write/vf3_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr int32_t MAX_LINES = 512;

std::string paragraph()
{
    std::mt19937 random(7);
    std::string text;
    while (text.size() < 10 * 1024) {
        const int length = 2 + static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i) {
            text += static_cast<char>('a' + random() % 26);
        }
        text += ' ';
    }
    text.resize(10 * 1024);
    return text;
}

// Greedy wrap by running sums: a line ends at the last space before the
// width is reached, or before the character that reaches it.
int32_t running_sum_wrap(int32_t* lengths, int32_t* starts, const std::string& text, int32_t max_width,
                         int32_t max_lines)
{
    const auto n = static_cast<int32_t>(text.size());
    int32_t pos = 0;
    int32_t lines = 0;
    while (pos < n && lines < max_lines) {
        while (pos < n && text[static_cast<size_t>(pos)] == ' ') {
            ++pos;
        }
        if (pos >= n) {
            break;
        }
        const int32_t start = pos;
        int32_t end = n;
        int32_t last_space = -1;
        int32_t width = 0;
        for (int32_t i = start; i < n; ++i) {
            const auto c = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
            if (c == ' ' && i > start) {
                last_space = i;
            }
            int32_t advance = 0;
            const uint8_t next = i + 1 < n ? static_cast<uint8_t>(text[static_cast<size_t>(i + 1)]) : 0;
            font_get_char_metrics_8bit(c, next, nullptr, &advance, FONT_DEFAULT);
            width += advance;
            if (width >= max_width) {
                end = last_space > start ? last_space : (i > start ? i : i + 1);
                break;
            }
        }
        starts[lines] = start;
        lengths[lines] = end - start;
        ++lines;
        pos = end;
    }
    return lines;
}

void bm_font_wrap_text(benchmark::State& state)
{
    const std::string text = paragraph();
    std::vector<int32_t> lengths(MAX_LINES);
    std::vector<int32_t> starts(MAX_LINES);
    const auto width = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            font_wrap_text(lengths.data(), starts.data(), text.c_str(), width, MAX_LINES, '$', FONT_DEFAULT, 1.0f));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void bm_running_sum_wrap(benchmark::State& state)
{
    const std::string text = paragraph();
    std::vector<int32_t> lengths(MAX_LINES);
    std::vector<int32_t> starts(MAX_LINES);
    const auto width = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(running_sum_wrap(lengths.data(), starts.data(), text, width, MAX_LINES));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(bm_font_wrap_text)->Arg(320)->Arg(640)->Arg(1280);
BENCHMARK(bm_running_sum_wrap)->Arg(320)->Arg(640)->Arg(1280);

}  // namespace

int main(int argc, char** argv)
{
    // The font is written to a temporary content folder and registered as the
    // game would: 95 glyphs of advance 8.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("skyline_font_bench_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    vf3_font_desc desc;
    desc.first_code = 32;
    desc.line_height = 10;
    desc.streamed_bitmap_name = "bench.tga";
    desc.glyphs.assign(95, {8, 8, 0, 0});
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vf3_write_memory(desc, &bytes, &error)) {
        std::fprintf(stderr, "font_bench: %s\n", error.c_str());
        return 1;
    }
    std::ofstream(dir / "bench.vf3_pc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    cfile_init(nullptr, nullptr);
    cfile_clear_search_paths();
    cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
    cfile_set_content_root(dir.c_str());
    std::vector<uint8_t> block(1 << 16);
    mempool pool(block.data(), block.size(), "font bench", 16, 0);
    const bool registered = font_register("bench", &pool, -1) == 0;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    if (!registered) {
        std::fprintf(stderr, "font_bench: the font did not register\n");
        return 1;
    }

    // Both wrappers must agree on the lines, or the ratio compares different work.
    for (const int32_t width : {320, 640, 1280}) {
        const std::string text = paragraph();
        std::vector<int32_t> lengths[2] = {std::vector<int32_t>(MAX_LINES), std::vector<int32_t>(MAX_LINES)};
        std::vector<int32_t> starts[2] = {std::vector<int32_t>(MAX_LINES), std::vector<int32_t>(MAX_LINES)};
        const int32_t a = font_wrap_text(lengths[0].data(), starts[0].data(), text.c_str(), width, MAX_LINES, '$',
                                         FONT_DEFAULT, 1.0f);
        const int32_t b = running_sum_wrap(lengths[1].data(), starts[1].data(), text, width, MAX_LINES);
        if (a != b || lengths[0] != lengths[1] || starts[0] != starts[1]) {
            std::fprintf(stderr, "font_bench: the wrappers disagree at %d px (%d and %d lines)\n", width, a, b);
            return 1;
        }
        std::printf("10 KiB paragraph at %d px: %d lines\n", width, a);
    }

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* width : {"320", "640", "1280"}) {
        print_time_ratio(reporter, "%-40s engine/comparator time = %.2f\n",
                         std::string("wrap 10 KiB, width ") + width + " px", std::string("bm_font_wrap_text/") + width,
                         std::string("bm_running_sum_wrap/") + width);
    }
    font_unload_all();
    cfile_shutdown();
    return 0;
}
