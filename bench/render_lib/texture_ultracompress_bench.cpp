// The texture codec against the same JPEG and LZ4 calls made directly on
// the same planes, in the same process; the ratios (codec / direct calls
// time, below 1 is faster) are printed at the end:
// - encode and decode of a 512 x 512 BC1 texture (two 128 x 128 colour
//   JPEGs and one LZ4 chunk of the index words);
// - encode and decode of a 256 x 256 RGBA image (one colour JPEG).
// What the codec adds is building and splitting the planes, the index
// simplification and the checks of the decoder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/util/compress/compress.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_texture_ultracompress.h"
#include "platform/image/image.h"

namespace {

constexpr int32_t k_bc1_side = 512;
constexpr int32_t k_rgba_side = 256;
constexpr int32_t k_quality = 95;

struct codec_bench_state {
    std::vector<uint8_t> block = std::vector<uint8_t>(32u << 20);
    mempool scratch{"bench scratch"};
    rl_texture_ultracompress codec;
    std::vector<uint8_t> bc1;
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> bc1_stream;
    std::vector<uint8_t> rgba_stream;
    // The planes the direct calls compress, and what they make.
    std::vector<uint8_t> colour0, colour1, words, rgb;
    std::vector<uint8_t> jpeg0, jpeg1, lz4_words, rgb_jpeg;

    codec_bench_state()
    {
        scratch.init(block.data(), block.size(), "bench scratch", 16, 0);
        rl_texture_ultracompress_set_context(&codec, &codec, &scratch);
        const int32_t blocks = (k_bc1_side / 4) * (k_bc1_side / 4);
        bc1.resize(size_t(blocks) * 8);
        colour0.resize(size_t(blocks) * 3);
        colour1.resize(size_t(blocks) * 3);
        words.resize(size_t(blocks) * 4);
        uint32_t seed = 1;
        for (int32_t i = 0; i < blocks; ++i) {
            const int32_t x = i % (k_bc1_side / 4);
            const int32_t y = i / (k_bc1_side / 4);
            const uint16_t c0 = static_cast<uint16_t>(((10 + x / 8) << 11) | ((20 + y / 4) << 5) | 20);
            const uint16_t c1 = static_cast<uint16_t>(((x / 8) << 11) | ((y / 4) << 5) | 4);
            seed = seed * 1664525u + 1013904223u;
            put_le16(&bc1[size_t(i) * 8], c0);
            put_le16(&bc1[size_t(i) * 8 + 2], c1);
            put_le32(&bc1[size_t(i) * 8 + 4], seed);
            const uint16_t cs[2] = {c0, c1};
            std::vector<uint8_t>* const planes[2] = {&colour0, &colour1};
            for (int e = 0; e < 2; ++e) {
                uint8_t* const p = planes[e]->data() + size_t(i) * 3;
                p[0] = static_cast<uint8_t>((cs[e] >> 11) << 3);
                p[1] = static_cast<uint8_t>(((cs[e] >> 5) & 63) << 2);
                p[2] = static_cast<uint8_t>((cs[e] & 31) << 3);
            }
            put_be32(&words[size_t(i) * 4], seed);
        }
        rgba.resize(size_t(k_rgba_side) * k_rgba_side * 4);
        rgb.resize(size_t(k_rgba_side) * k_rgba_side * 3);
        for (size_t i = 0; i < size_t(k_rgba_side) * k_rgba_side; ++i) {
            const uint8_t v[4] = {static_cast<uint8_t>(i % 251), static_cast<uint8_t>(i / 301),
                                  static_cast<uint8_t>(200 - i % 97), 255};
            std::copy(v, v + 4, &rgba[i * 4]);
            std::copy(v, v + 3, &rgb[i * 3]);
        }
        bc1_stream = encode(bc1, RL_ULTRACOMPRESS_BC1, k_bc1_side);
        rgba_stream = encode(rgba, RL_ULTRACOMPRESS_RGBA, k_rgba_side);
        jpeg0 = jpeg(colour0, k_bc1_side / 4);
        jpeg1 = jpeg(colour1, k_bc1_side / 4);
        rgb_jpeg = jpeg(rgb, k_rgba_side);
        lz4_words = lz4(words);
    }

    std::vector<uint8_t> encode(const std::vector<uint8_t>& input, int32_t kind, int32_t side)
    {
        std::vector<uint8_t> out(input.size() * 2);
        out.resize(
            rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(out.size()), input.data(), kind, side, side));
        return out;
    }
    static std::vector<uint8_t> jpeg(const std::vector<uint8_t>& rgb_plane, int32_t side)
    {
        std::vector<uint8_t> out(rgb_plane.size() + 4096);
        size_t used = 0;
        if (image_jpeg_begin(out.data(), out.size(), side, side, k_quality)) {
            for (int32_t y = 0; y < side; ++y) {
                image_jpeg_write_row(rgb_plane.data() + size_t(y) * size_t(side) * 3);
            }
            image_jpeg_end(&used);
        }
        out.resize(used);
        return out;
    }
    std::vector<uint8_t> lz4(const std::vector<uint8_t>& source)
    {
        std::vector<uint8_t> out(compress_stream_bound(source.size()));
        lz4_stream stream;
        uint64_t written = 0;
        uint64_t consumed = 0;
        stream.begin_compression(&scratch);
        stream.compress(out.data(), out.size(), &written, source.data(), source.size(), &consumed);
        stream.end_compression();
        out.resize(written);
        return out;
    }
};

codec_bench_state& bench_state()
{
    static codec_bench_state state;
    return state;
}

void codec_encode_bc1(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    std::vector<uint8_t> out(s.bc1.size() * 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rl_texture_ultracompress_encode(
            &s.codec, out.data(), uint32_t(out.size()), s.bc1.data(), RL_ULTRACOMPRESS_BC1, k_bc1_side, k_bc1_side));
    }
}
BENCHMARK(codec_encode_bc1);

void direct_encode_bc1(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec_bench_state::jpeg(s.colour0, k_bc1_side / 4).size());
        benchmark::DoNotOptimize(codec_bench_state::jpeg(s.colour1, k_bc1_side / 4).size());
        benchmark::DoNotOptimize(s.lz4(s.words).size());
    }
}
BENCHMARK(direct_encode_bc1);

void codec_decode_bc1(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    std::vector<uint8_t> out(s.bc1.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rl_texture_ultracompress_decode(&s.codec, out.data(), RL_ULTRACOMPRESS_BC1, k_bc1_side,
                                                                 k_bc1_side, s.bc1_stream.data(),
                                                                 uint32_t(s.bc1_stream.size())));
    }
}
BENCHMARK(codec_decode_bc1);

void direct_decode_bc1(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    std::vector<uint8_t> plane(s.colour0.size());
    std::vector<uint8_t> words(s.words.size());
    lz4_stream stream;
    for (auto _ : state) {
        size_t consumed = 0;
        for (const std::vector<uint8_t>* jpeg : {&s.jpeg0, &s.jpeg1}) {
            benchmark::DoNotOptimize(image_jpeg_decode(jpeg->data(), jpeg->size(), k_bc1_side / 4, k_bc1_side / 4, 3,
                                                       plane.data(), plane.size(), &consumed));
        }
        uint64_t written = 0;
        uint64_t taken = 0;
        benchmark::DoNotOptimize(
            stream.decompress(words.data(), words.size(), &written, s.lz4_words.data(), s.lz4_words.size(), &taken));
    }
}
BENCHMARK(direct_decode_bc1);

void codec_encode_rgba(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    std::vector<uint8_t> out(s.rgba.size() * 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rl_texture_ultracompress_encode(&s.codec, out.data(), uint32_t(out.size()),
                                                                 s.rgba.data(), RL_ULTRACOMPRESS_RGBA, k_rgba_side,
                                                                 k_rgba_side));
    }
}
BENCHMARK(codec_encode_rgba);

void direct_encode_rgba(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec_bench_state::jpeg(s.rgb, k_rgba_side).size());
    }
}
BENCHMARK(direct_encode_rgba);

void codec_decode_rgba(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    std::vector<uint8_t> out(s.rgba.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(rl_texture_ultracompress_decode(&s.codec, out.data(), RL_ULTRACOMPRESS_RGBA,
                                                                 k_rgba_side, k_rgba_side, s.rgba_stream.data(),
                                                                 uint32_t(s.rgba_stream.size())));
    }
}
BENCHMARK(codec_decode_rgba);

void direct_decode_rgba(benchmark::State& state)
{
    codec_bench_state& s = bench_state();
    std::vector<uint8_t> plane(s.rgb.size());
    for (auto _ : state) {
        size_t consumed = 0;
        benchmark::DoNotOptimize(image_jpeg_decode(s.rgb_jpeg.data(), s.rgb_jpeg.size(), k_rgba_side, k_rgba_side, 3,
                                                   plane.data(), plane.size(), &consumed));
    }
}
BENCHMARK(direct_decode_rgba);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (codec / direct JPEG and LZ4 calls; below 1 is faster):\n");
    const char* const format = "%-58s %6.3f\n";
    print_time_ratio(reporter, format, "encode 512 x 512 BC1 (target <= 1.15)", "codec_encode_bc1",
                     "direct_encode_bc1");
    print_time_ratio(reporter, format, "decode 512 x 512 BC1 (target <= 1.15)", "codec_decode_bc1",
                     "direct_decode_bc1");
    print_time_ratio(reporter, format, "encode 256 x 256 RGBA (target <= 1.15)", "codec_encode_rgba",
                     "direct_encode_rgba");
    print_time_ratio(reporter, format, "decode 256 x 256 RGBA (target <= 1.15)", "codec_decode_rgba",
                     "direct_decode_rgba");
    benchmark::Shutdown();
    return 0;
}
