#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lib/jolib/util/compress/compress.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_texture_ultracompress.h"
#include "platform/image/image.h"

namespace {

// A scratch pool over a heap block whose first allocation can run a hook
// (to start a second job while one runs).
class ultra_test_scratch : public mempool {
public:
    ultra_test_scratch() : mempool("ultracompress test"), m_block(48u << 20)
    {
        init(m_block.data(), m_block.size(), "ultracompress test", 16, 0);
    }
    void* alloc(uint64_t bytes, uint64_t align, const char* file, int line) override
    {
        if (hook) {
            const std::function<void()> once = std::move(hook);
            hook = nullptr;
            once();
        }
        return mempool::alloc(bytes, align, file, line);
    }

    std::function<void()> hook;

private:
    std::vector<uint8_t> m_block;
};

class ultra_test : public ::testing::Test {
protected:
    ultra_test() { rl_texture_ultracompress_set_context(&codec, &context, &scratch); }

    std::vector<uint8_t> encode(const std::vector<uint8_t>& input, int32_t kind, int32_t w, int32_t h)
    {
        std::vector<uint8_t> out(input.size() * 2 + 4096);
        const uint32_t bytes =
            rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(out.size()), input.data(), kind, w, h);
        EXPECT_GT(bytes, 0u) << "kind " << kind << " " << w << " x " << h;
        out.resize(bytes);
        EXPECT_EQ(scratch.used_bytes(), 0u);
        return out;
    }

    rl_texture_ultracompress codec;
    int context = 0;
    ultra_test_scratch scratch;
};

uint32_t ultra_test_random(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

std::vector<uint8_t> ultra_test_noise(uint64_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data) {
        b = static_cast<uint8_t>(ultra_test_random(&seed));
    }
    return data;
}

uint16_t ultra_test_565(int r5, int g6, int b5)
{
    return static_cast<uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

// BC1-style colour parts whose endpoints vary smoothly over the image (JPEG
// keeps them closely) and stay far apart (their order survives), with
// random index words.
void ultra_test_colour_part(uint8_t* part, int32_t bx, int32_t by, int32_t bw, int32_t bh, uint32_t* seed)
{
    const int r5 = 12 + bx * 16 / bw;
    const int g6 = 24 + by * 32 / bh;
    put_le16(part, ultra_test_565(r5, g6, 20));
    put_le16(part + 2, ultra_test_565(r5 - 10, g6 - 20, 8));
    put_le32(part + 4, ultra_test_random(seed) ^ (ultra_test_random(seed) << 16));
}

// An alpha-style half: the left half of the image in eight-value mode
// (alpha 0 above alpha 1), the right half in six-value mode.
void ultra_test_alpha_half(uint8_t* half, int32_t bx, int32_t by, int32_t bw, int32_t bh, uint32_t* seed)
{
    const int high = 150 + bx * 40 / bw + by * 20 / bh;
    const int low = high - 100;
    const bool eight_values = bx < bw / 2;
    half[0] = static_cast<uint8_t>(eight_values ? high : low);
    half[1] = static_cast<uint8_t>(eight_values ? low : high);
    for (int i = 2; i < 8; ++i) {
        half[i] = static_cast<uint8_t>(ultra_test_random(seed));
    }
}

std::vector<uint8_t> ultra_test_blocks(int32_t kind, int32_t w, int32_t h)
{
    const int32_t bw = w / 4;
    const int32_t bh = h / 4;
    const uint32_t block_bytes = kind == RL_ULTRACOMPRESS_BC1 ? 8 : 16;
    std::vector<uint8_t> data(size_t(bw) * size_t(bh) * block_bytes);
    uint32_t seed = 77;
    for (int32_t by = 0; by < bh; ++by) {
        for (int32_t bx = 0; bx < bw; ++bx) {
            uint8_t* const block = data.data() + (size_t(by) * size_t(bw) + size_t(bx)) * block_bytes;
            if (kind == RL_ULTRACOMPRESS_BC1) {
                ultra_test_colour_part(block, bx, by, bw, bh, &seed);
            } else if (kind == RL_ULTRACOMPRESS_BC3) {
                ultra_test_alpha_half(block, bx, by, bw, bh, &seed);
                ultra_test_colour_part(block + 8, bx, by, bw, bh, &seed);
            } else {
                ultra_test_alpha_half(block, bx, by, bw, bh, &seed);
                ultra_test_alpha_half(block + 8, bx, by, bw, bh, &seed);
            }
        }
    }
    return data;
}

std::vector<uint8_t> ultra_test_pixels(int32_t w, int32_t h)
{
    std::vector<uint8_t> data(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* const p = data.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = static_cast<uint8_t>(30 + x * 180 / w);
            p[1] = static_cast<uint8_t>(60 + y * 150 / h);
            p[2] = static_cast<uint8_t>(200 - x * 100 / w);
            p[3] = static_cast<uint8_t>(x ^ y);
        }
    }
    return data;
}

void ultra_expect_colour_near(const uint8_t* got, const uint8_t* want, const std::string& where)
{
    for (int e = 0; e < 2; ++e) {
        const uint16_t a = get_le16(got + 2 * e);
        const uint16_t b = get_le16(want + 2 * e);
        ASSERT_LE(std::abs((a >> 11) - (b >> 11)), 2) << where;
        ASSERT_LE(std::abs(((a >> 5) & 63) - ((b >> 5) & 63)), 3) << where;
        ASSERT_LE(std::abs((a & 31) - (b & 31)), 2) << where;
    }
    // Far-apart endpoints keep their index words exactly.
    ASSERT_EQ(get_le32(got + 4), get_le32(want + 4)) << where;
}

void ultra_expect_alpha_near(const uint8_t* got, const uint8_t* want, const std::string& where)
{
    ASSERT_LE(std::abs(got[0] - want[0]), 6) << where;
    ASSERT_LE(std::abs(got[1] - want[1]), 6) << where;
    ASSERT_EQ(got[0] >= got[1], want[0] >= want[1]) << where;  // the mode
    ASSERT_EQ(0, std::memcmp(got + 2, want + 2, 6)) << where;
}

TEST_F(ultra_test, small_images_round_trip_byte_for_byte)
{
    struct size_case {
        int32_t kind;
        int32_t w;
        int32_t h;
    };
    // 128 x 128 and 256 x 64 are 16,384 pixels: still lossless.
    const size_case cases[] = {{0, 128, 128}, {1, 256, 64}, {2, 64, 64}, {3, 128, 128}, {3, 5, 3}, {0, 4, 4}};
    for (const size_case& c : cases) {
        const std::vector<uint8_t> input =
            ultra_test_noise(rl_texture_ultracompress_data_size(c.kind, c.w, c.h), uint32_t(c.kind + c.w));
        const std::vector<uint8_t> encoded = encode(input, c.kind, c.w, c.h);
        // One chunk of the compressed stream.
        ASSERT_GE(encoded.size(), COMPRESS_HEADER_SIZE);
        EXPECT_EQ(compress_read_header(encoded.data()).magic, COMPRESS_BLOCK_MAGIC);
        std::vector<uint8_t> decoded(input.size());
        ASSERT_TRUE(rl_texture_ultracompress_decode(&codec, decoded.data(), c.kind, c.w, c.h, encoded.data(),
                                                    uint32_t(encoded.size())))
            << c.kind << " " << c.w;
        EXPECT_EQ(decoded, input) << c.kind << " " << c.w;
    }
}

TEST_F(ultra_test, large_block_images_keep_indices_and_modes_and_endpoints_within_tolerance)
{
    for (const int32_t kind : {0, 1, 2}) {
        const std::vector<uint8_t> input = ultra_test_blocks(kind, 256, 128);  // the smallest JPEG-path case
        const std::vector<uint8_t> encoded = encode(input, kind, 256, 128);
        // The endpoint images make the stream start with a JPEG.
        ASSERT_EQ(get_be16(encoded.data()), 0xFFD8);
        std::vector<uint8_t> decoded(input.size());
        ASSERT_TRUE(rl_texture_ultracompress_decode(&codec, decoded.data(), kind, 256, 128, encoded.data(),
                                                    uint32_t(encoded.size())));
        EXPECT_EQ(scratch.used_bytes(), 0u);
        const size_t block_bytes = kind == 0 ? 8 : 16;
        for (size_t i = 0; i < input.size() / block_bytes; ++i) {
            const uint8_t* const got = decoded.data() + i * block_bytes;
            const uint8_t* const want = input.data() + i * block_bytes;
            const std::string where = "kind " + std::to_string(kind) + " block " + std::to_string(i);
            if (kind == 0) {
                ultra_expect_colour_near(got, want, where);
            } else if (kind == 1) {
                ultra_expect_alpha_near(got, want, where);
                ultra_expect_colour_near(got + 8, want + 8, where);
            } else {
                ultra_expect_alpha_near(got, want, where);
                ultra_expect_alpha_near(got + 8, want + 8, where);
            }
        }
    }
}

TEST_F(ultra_test, large_rgba_image_keeps_the_fourth_bytes_of_the_output)
{
    // 129 x 129: a pixel count that is not a multiple of four.
    for (const auto& [w, h] : {std::pair{256, 128}, std::pair{129, 129}}) {
        const std::vector<uint8_t> input = ultra_test_pixels(w, h);
        const std::vector<uint8_t> encoded = encode(input, 3, w, h);
        std::vector<uint8_t> decoded(input.size(), 0x5A);
        ASSERT_TRUE(
            rl_texture_ultracompress_decode(&codec, decoded.data(), 3, w, h, encoded.data(), uint32_t(encoded.size())))
            << w;
        for (size_t i = 0; i < decoded.size(); ++i) {
            if (i % 4 == 3) {
                ASSERT_EQ(decoded[i], 0x5A) << w << " at " << i;
            } else {
                ASSERT_LE(std::abs(decoded[i] - input[i]), 6) << w << " at " << i;
            }
        }
    }
}

// The index words of a large BC1 stream, read past its two endpoint JPEGs.
std::vector<uint32_t> ultra_test_bc1_words(const std::vector<uint8_t>& encoded, int32_t w, int32_t h)
{
    const int32_t bw = w / 4;
    const int32_t bh = h / 4;
    std::vector<uint8_t> rgb(size_t(bw) * size_t(bh) * 3);
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        size_t consumed = 0;
        EXPECT_TRUE(
            image_jpeg_decode(encoded.data() + at, encoded.size() - at, bw, bh, 3, rgb.data(), rgb.size(), &consumed));
        at += consumed;
    }
    std::vector<uint8_t> bytes(size_t(bw) * size_t(bh) * 4);
    lz4_stream stream;
    uint64_t written = 0;
    uint64_t consumed = 0;
    EXPECT_EQ(
        stream.decompress(bytes.data(), bytes.size(), &written, encoded.data() + at, encoded.size() - at, &consumed),
        COMPRESS_OK);
    EXPECT_EQ(written, bytes.size());
    std::vector<uint32_t> words;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        words.push_back(get_be32(bytes.data() + i));
    }
    return words;
}

TEST_F(ultra_test, flat_and_nearly_flat_blocks_simplify_their_index_words)
{
    struct flat_case {
        uint16_t c0;
        uint16_t c1;
        uint32_t word;
    };
    const flat_case cases[] = {
        {0xF800, 0xF000, 0xE4E4E4E4},  // red differs by 8: two colours only
        {0xF800, 0xF800, 0xE4E4E4E4},  // flat: colour 0 everywhere
        {0xF800, 0xE800, 0xE4E4E4E4},  // red differs by 16: kept
        {0x07E0, 0x07A0, 0x1B1B1B1B},  // green differs by 8
    };
    const uint32_t expected[] = {0xE4E4E4E4 & 0x55555555, 0, 0xE4E4E4E4, 0x1B1B1B1B & 0x55555555};
    std::vector<uint8_t> input(size_t(64) * 32 * 8);
    for (size_t i = 0; i < input.size() / 8; ++i) {
        const flat_case& c = cases[i % 4];
        put_le16(&input[i * 8], c.c0);
        put_le16(&input[i * 8 + 2], c.c1);
        put_le32(&input[i * 8 + 4], c.word);
    }
    const std::vector<uint32_t> words = ultra_test_bc1_words(encode(input, 0, 256, 128), 256, 128);
    ASSERT_EQ(words.size(), input.size() / 8);
    for (size_t i = 0; i < words.size(); ++i) {
        ASSERT_EQ(words[i], expected[i % 4]) << i;
    }
}

TEST_F(ultra_test, a_second_large_job_is_refused_at_once)
{
    const std::vector<uint8_t> input = ultra_test_blocks(0, 256, 128);
    const std::vector<uint8_t> encoded = encode(input, 0, 256, 128);
    std::vector<uint8_t> out(input.size() * 2);
    uint32_t nested_encode = 1;
    bool nested_decode = true;
    bool nested_small = false;
    const std::vector<uint8_t> small = ultra_test_noise(64 * 64 / 2, 5);
    scratch.hook = [&] {
        // Inside the first large encode: the large jobs are refused, a small
        // one is not.
        nested_encode =
            rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(out.size()), input.data(), 0, 256, 128);
        nested_decode =
            rl_texture_ultracompress_decode(&codec, out.data(), 0, 256, 128, encoded.data(), uint32_t(encoded.size()));
        nested_small =
            rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(out.size()), small.data(), 0, 64, 64) > 0;
    };
    std::vector<uint8_t> first(input.size() * 2);
    EXPECT_GT(rl_texture_ultracompress_encode(&codec, first.data(), uint32_t(first.size()), input.data(), 0, 256, 128),
              0u);
    EXPECT_EQ(nested_encode, 0u);
    EXPECT_FALSE(nested_decode);
    EXPECT_TRUE(nested_small);
    // Once it is done the next large job runs.
    EXPECT_GT(rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(out.size()), input.data(), 0, 256, 128), 0u);
}

TEST_F(ultra_test, encoder_never_writes_past_its_capacity)
{
    for (const int32_t kind : {0, 1, 2, 3}) {
        const int32_t w = 256;
        const int32_t h = 128;
        const std::vector<uint8_t> input = kind == 3 ? ultra_test_pixels(w, h) : ultra_test_blocks(kind, w, h);
        const size_t full = encode(input, kind, w, h).size();
        for (const size_t capacity : {size_t(0), size_t(100), full / 2, full - 1}) {
            std::vector<uint8_t> out(full + 64, 0xC3);
            EXPECT_EQ(rl_texture_ultracompress_encode(&codec, out.data(), uint32_t(capacity), input.data(), kind, w, h),
                      0u)
                << kind << " " << capacity;
            for (size_t i = capacity; i < out.size(); ++i) {
                ASSERT_EQ(out[i], 0xC3) << kind << " " << capacity << " at " << i;
            }
        }
    }
    // Without a context or allocator nothing is done.
    rl_texture_ultracompress bare;
    const std::vector<uint8_t> input = ultra_test_noise(64, 1);
    std::vector<uint8_t> out(256);
    EXPECT_EQ(rl_texture_ultracompress_encode(&bare, out.data(), 256, input.data(), 0, 8, 8), 0u);
}

// The offsets where the parts of a large stream end, found by reading it
// the way the decoder does.
std::vector<size_t> ultra_test_part_ends(const std::vector<uint8_t>& encoded, int32_t kind, int32_t w, int32_t h)
{
    const int32_t bw = kind == 3 ? w : w / 4;
    const int32_t bh = kind == 3 ? h : h / 4;
    std::vector<uint8_t> pixels(size_t(bw) * size_t(bh) * 3);
    std::vector<size_t> ends;
    size_t at = 0;
    const std::vector<int32_t> jpegs = kind == 0   ? std::vector<int32_t>{3, 3}
                                       : kind == 1 ? std::vector<int32_t>{1, 1, 3, 3}
                                       : kind == 2 ? std::vector<int32_t>{1, 1, 1, 1}
                                                   : std::vector<int32_t>{3};
    for (const int32_t components : jpegs) {
        size_t consumed = 0;
        EXPECT_TRUE(image_jpeg_decode(encoded.data() + at, encoded.size() - at, bw, bh, components, pixels.data(),
                                      pixels.size(), &consumed));
        at += consumed;
        ends.push_back(at);
    }
    const int chunks = kind == 3 ? 0 : kind == 0 ? 1 : 2;
    for (int c = 0; c < chunks; ++c) {
        if (c == 0 && kind != 0) {
            at += 4;  // the big-endian length
            ends.push_back(at);
        }
        at += COMPRESS_HEADER_SIZE;
        ends.push_back(at);
        at += compress_read_header(encoded.data() + at - COMPRESS_HEADER_SIZE).compressed_size;
        ends.push_back(at);
    }
    EXPECT_EQ(at, encoded.size());
    return ends;
}

struct ultra_malformed {
    std::string what;
    int32_t kind;
    int32_t w;
    int32_t h;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> ultra_test_lz4(const std::vector<uint8_t>& source)
{
    std::vector<uint8_t> out(compress_stream_bound(source.size()));
    lz4_stream stream;
    uint64_t written = 0;
    uint64_t consumed = 0;
    EXPECT_TRUE(stream.begin_compression(nullptr));
    EXPECT_TRUE(stream.compress(out.data(), out.size(), &written, source.data(), source.size(), &consumed));
    out.resize(written);
    return out;
}

std::vector<uint8_t> ultra_test_jpeg(int32_t w, int32_t h, int32_t components, uint8_t value = 128)
{
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4 + 4096);
    const std::vector<uint8_t> pixels(size_t(w) * size_t(h) * size_t(components), value);
    EXPECT_TRUE(image_jpeg_begin_components(out.data(), out.size(), w, h, 90, components));
    for (int32_t y = 0; y < h; ++y) {
        image_jpeg_write_row(pixels.data() + size_t(y) * size_t(w) * size_t(components));
    }
    size_t used = 0;
    EXPECT_TRUE(image_jpeg_end(&used));
    out.resize(used);
    return out;
}

std::vector<uint8_t> ultra_concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b, size_t b_from = 0)
{
    a.insert(a.end(), b.begin() + std::ptrdiff_t(b_from), b.end());
    return a;
}

TEST_F(ultra_test, malformed_streams_are_refused_with_the_output_unchanged)
{
    std::vector<ultra_malformed> cases;
    std::vector<uint8_t> large[4];
    for (const int32_t kind : {0, 1, 2, 3}) {
        const std::vector<uint8_t> input = kind == 3 ? ultra_test_pixels(256, 128) : ultra_test_blocks(kind, 256, 128);
        large[kind] = encode(input, kind, 256, 128);
        const std::vector<size_t> ends = ultra_test_part_ends(large[kind], kind, 256, 128);
        for (const size_t end : ends) {
            for (const size_t cut : {end - 1, end, end + 1}) {
                if (cut < large[kind].size()) {
                    cases.push_back(
                        {"kind " + std::to_string(kind) + " cut at " + std::to_string(cut), kind, 256, 128,
                         std::vector<uint8_t>(large[kind].begin(), large[kind].begin() + std::ptrdiff_t(cut))});
                }
            }
        }
    }
    const size_t first_jpeg = ultra_test_part_ends(large[0], 0, 256, 128)[0];
    cases.push_back({"endpoint JPEG one block too wide", 0, 256, 128,
                     ultra_concat(ultra_test_jpeg(65, 32, 3), large[0], first_jpeg)});
    cases.push_back({"endpoint JPEG one block too short", 0, 256, 128,
                     ultra_concat(ultra_test_jpeg(64, 31, 3), large[0], first_jpeg)});
    cases.push_back({"gray JPEG for a colour endpoint", 0, 256, 128,
                     ultra_concat(ultra_test_jpeg(64, 32, 1), large[0], first_jpeg)});
    const size_t first_alpha = ultra_test_part_ends(large[1], 1, 256, 128)[0];
    cases.push_back({"colour JPEG for an alpha endpoint", 1, 256, 128,
                     ultra_concat(ultra_test_jpeg(64, 32, 3), large[1], first_alpha)});
    cases.push_back({"RGBA image of the wrong size", 3, 256, 128, ultra_test_jpeg(256, 64, 3)});
    for (const int32_t kind : {1, 2}) {
        const size_t length_at = ultra_test_part_ends(large[kind], kind, 256, 128)[3];
        std::vector<uint8_t> bad = large[kind];
        put_be32(&bad[length_at], uint32_t(bad.size() - length_at - 4 + 1));
        cases.push_back({"length past the end, kind " + std::to_string(kind), kind, 256, 128, bad});
        put_be32(&bad[length_at], 0xFFFFFFF0u);
        cases.push_back({"huge length, kind " + std::to_string(kind), kind, 256, 128, bad});
        put_be32(&bad[length_at], 10);
        cases.push_back({"length inside the block header, kind " + std::to_string(kind), kind, 256, 128, bad});
    }
    // Index chunks of the wrong size on the JPEG path.
    const size_t words_at = ultra_test_part_ends(large[0], 0, 256, 128)[1];
    const std::vector<uint8_t> head(large[0].begin(), large[0].begin() + std::ptrdiff_t(words_at));
    cases.push_back({"index chunk short", 0, 256, 128,
                     ultra_concat(head, ultra_test_lz4(std::vector<uint8_t>(64 * 32 * 4 - 4, 1)))});
    cases.push_back({"index chunk long", 0, 256, 128,
                     ultra_concat(head, ultra_test_lz4(std::vector<uint8_t>(64 * 32 * 4 + 4, 1)))});
    {
        std::vector<uint8_t> bad = large[0];
        bad[words_at] ^= 1;  // the block magic
        cases.push_back({"index chunk without its magic", 0, 256, 128, bad});
    }
    // The small path.
    const std::vector<uint8_t> small_input = ultra_test_noise(32 * 32 / 2, 9);
    const std::vector<uint8_t> small = encode(small_input, 0, 32, 32);
    cases.push_back({"small: trailing byte", 0, 32, 32, ultra_concat(small, {0})});
    cases.push_back({"small: second chunk", 0, 32, 32, ultra_concat(small, small)});
    cases.push_back(
        {"small: short output", 0, 32, 32, ultra_test_lz4(std::vector<uint8_t>(small_input.size() - 1, 3))});
    cases.push_back({"small: long output", 0, 32, 32, ultra_test_lz4(std::vector<uint8_t>(small_input.size() + 1, 3))});
    for (const size_t cut : {size_t(0), size_t(8), size_t(15), size_t(16), small.size() - 1}) {
        cases.push_back({"small: cut at " + std::to_string(cut), 0, 32, 32,
                         std::vector<uint8_t>(small.begin(), small.begin() + std::ptrdiff_t(cut))});
    }
    cases.push_back({"kind 4", 4, 32, 32, small});
    cases.push_back({"kind -1", -1, 32, 32, small});
    cases.push_back({"width 0", 0, 0, 32, small});
    cases.push_back({"height 0", 3, 32, 0, small});
    cases.push_back({"BC1 width of 6", 0, 6, 4, ultra_test_lz4(std::vector<uint8_t>(16, 1))});
    cases.push_back({"BC3 height of 130", 1, 256, 130, large[1]});

    std::vector<uint8_t> output(256 * 130 * 4 + 64);
    for (const ultra_malformed& c : cases) {
        std::fill(output.begin(), output.end(), 0x77);
        // A copy of exactly the case's size, so that a read past it is seen.
        const std::vector<uint8_t> data = c.data;
        EXPECT_FALSE(rl_texture_ultracompress_decode(&codec, output.data(), c.kind, c.w, c.h,
                                                     data.empty() ? output.data() : data.data(), uint32_t(data.size())))
            << c.what;
        for (size_t i = 0; i < output.size(); ++i) {
            ASSERT_EQ(output[i], 0x77) << c.what << " at " << i;
        }
        EXPECT_EQ(scratch.used_bytes(), 0u) << c.what;
    }
}

// Streams written by hand with flat endpoint images (which JPEG keeps
// exactly), so that the decoder's order corrections show.
TEST_F(ultra_test, decoder_puts_endpoints_back_in_the_order_of_their_mode)
{
    struct order_case {
        uint8_t e0;  // the endpoint images' value
        uint8_t e1;
        uint16_t c0;  // what the colour parts decode as
        uint16_t c1;
        uint32_t word;
    };
    const uint32_t sent = 0x12345678;
    const order_case colour_cases[] = {
        {255, 255, 0xFFFF, 0xFFFE, 0},                  // both white: one colour
        {130, 130, 0x8410 + 1, 0x8410, 0x55555555},     // equal: colour 1 everywhere
        {102, 165, 0xA534, 0x632C, sent ^ 0x55555555},  // reversed: swapped
        {165, 102, 0xA534, 0x632C, sent},               // in order: kept
    };
    for (const order_case& c : colour_cases) {
        // A BC1 image of 8 x 2052 pixels: 2 x 513 blocks, one word repeated.
        std::vector<uint8_t> word_bytes;
        for (int i = 0; i < 2 * 513; ++i) {
            word_bytes.insert(word_bytes.end(), {0x12, 0x34, 0x56, 0x78});
        }
        const std::vector<uint8_t> stream =
            ultra_concat(ultra_concat(ultra_test_jpeg(2, 513, 3, c.e0), ultra_test_jpeg(2, 513, 3, c.e1)),
                         ultra_test_lz4(word_bytes));
        std::vector<uint8_t> decoded(2 * 513 * 8);
        ASSERT_TRUE(
            rl_texture_ultracompress_decode(&codec, decoded.data(), 0, 8, 2052, stream.data(), uint32_t(stream.size())))
            << int(c.e0) << " " << int(c.e1);
        EXPECT_EQ(get_le16(&decoded[8 * 7]), c.c0) << int(c.e0) << " " << int(c.e1);
        EXPECT_EQ(get_le16(&decoded[8 * 7 + 2]), c.c1) << int(c.e0) << " " << int(c.e1);
        EXPECT_EQ(get_le32(&decoded[8 * 7 + 4]), c.word) << int(c.e0) << " " << int(c.e1);
        // Every block alike, the last ones (past a multiple of four) too.
        for (size_t at = 0; at < decoded.size(); at += 8) {
            ASSERT_EQ(0, std::memcmp(&decoded[at], &decoded[8 * 7], 8)) << "block " << at / 8;
        }
    }

    struct alpha_case {
        uint8_t e0;
        uint8_t e1;
        uint8_t mode;  // the mode bits sent
        uint8_t a0;
        uint8_t a1;
    };
    const alpha_case alpha_cases[] = {
        {100, 200, 0xFF, 200, 100},  // eight values but reversed: swapped
        {100, 200, 0x00, 100, 200},  // six values: kept
        {200, 100, 0x00, 100, 200},  // six values but reversed: swapped
        {150, 150, 0x00, 150, 151},  // six values, equal: alpha 1 one larger
        {255, 255, 0x00, 254, 255},  // six values, both 255: alpha 0 254
        {150, 150, 0xFF, 150, 150},  // eight values, equal: kept
    };
    for (const alpha_case& c : alpha_cases) {
        const uint64_t n = 2 * 513;
        std::vector<uint8_t> section(n * 6, 0);
        for (uint64_t i = 0; i < n; ++i) {
            section[i * 6] = 0xAB;      // w0's high byte
            section[i * 6 + 5] = 0xCD;  // w2's low byte
        }
        section.resize(n * 6 + (n + 7) / 8, c.mode);
        const std::vector<uint8_t> first = ultra_test_lz4(section);
        std::vector<uint8_t> length(4);
        put_be32(length.data(), uint32_t(first.size()));
        std::vector<uint8_t> stream;
        for (int i = 0; i < 4; ++i) {
            stream = ultra_concat(stream, ultra_test_jpeg(2, 513, 1, i % 2 == 0 ? c.e0 : c.e1));
        }
        stream = ultra_concat(ultra_concat(ultra_concat(stream, length), first), ultra_test_lz4(section));
        std::vector<uint8_t> decoded(n * 16);
        ASSERT_TRUE(
            rl_texture_ultracompress_decode(&codec, decoded.data(), 2, 8, 2052, stream.data(), uint32_t(stream.size())))
            << int(c.e0) << " " << int(c.e1);
        for (const size_t half : {size_t(0), size_t(8)}) {
            const uint8_t* const a = &decoded[16 * 9 + half];
            EXPECT_EQ(a[0], c.a0) << int(c.e0) << " " << int(c.e1) << " " << int(c.mode);
            EXPECT_EQ(a[1], c.a1) << int(c.e0) << " " << int(c.e1) << " " << int(c.mode);
            EXPECT_EQ(get_le16(a + 2), 0xAB00);  // each word is sent high byte first
            EXPECT_EQ(get_le16(a + 6), 0x00CD);
        }
    }
}

}  // namespace
