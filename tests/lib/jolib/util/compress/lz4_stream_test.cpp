// The compressed block stream: the compressor's blocks, the decoder's
// results, and scatter reads from memory and from disk.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "content_write/compress_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/compress/compress.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

constexpr uint64_t MiB = 1024 * 1024;

std::vector<uint8_t> make(uint64_t n, bool random)
{
    std::vector<uint8_t> b(n);
    std::mt19937_64 rng(n);
    for (uint64_t i = 0; i < n; i += 8) {
        const uint64_t v = random ? rng() : (i / 4096) * 0x0101010101010101ull;
        std::memcpy(b.data() + i, &v, n - i < 8 ? n - i : 8);
    }
    return b;
}

// The decompressed sizes of the stream's blocks, walking the headers.
std::vector<uint32_t> block_sizes(const std::vector<uint8_t>& stream)
{
    std::vector<uint32_t> sizes;
    for (size_t at = 0; at + COMPRESS_HEADER_SIZE <= stream.size();) {
        const compress_block_header h = compress_read_header(stream.data() + at);
        EXPECT_EQ(h.magic, COMPRESS_BLOCK_MAGIC);
        sizes.push_back(h.decompressed_size);
        at += COMPRESS_HEADER_SIZE + h.compressed_size;
    }
    return sizes;
}

class compress_stream_test : public content_dir_test {};

TEST_F(compress_stream_test, round_trip_through_memory_and_disk)
{
    const struct {
        uint64_t size;
        bool random;
        size_t blocks;
    } cases[] = {
        {0, false, 0},
        {1, false, 1},
        {4095, true, 1},
        {4096, false, 1},
        {32 * MiB - 1, false, 1},
        {32 * MiB, true, 1},  // incompressible: the largest block there is
        {32 * MiB + 1, false, 2},
        {40 * MiB, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.random ? " random" : " pattern"));
        const std::vector<uint8_t> data = make(c.size, c.random);
        std::vector<uint8_t> stream;
        ASSERT_TRUE(compress_stream_write(data.data(), data.size(), &stream));
        const std::vector<uint32_t> sizes = block_sizes(stream);
        ASSERT_EQ(sizes.size(), c.blocks);
        if (c.size == 1) {
            EXPECT_EQ(stream.size(), 18u);
        }
        if (c.size == 40 * MiB) {
            EXPECT_EQ(sizes, (std::vector<uint32_t>{33554432, 8388608}));
        }
        write_file("stream.bin", stream);
        for (int from_disk = 0; from_disk < 2; ++from_disk) {
            cfile_handle* h =
                from_disk ? cfile_open("stream.bin", "rb") : cfile_open_memory(stream.data(), stream.size(), "rb");
            ASSERT_NE(h, nullptr);
            std::vector<uint8_t> back(c.size);
            EXPECT_EQ(cfile_read_compressed(back.data(), 0, h, back.size()), c.size);
            EXPECT_EQ(cfile_error(h), CFILE_ERROR_NONE);
            EXPECT_TRUE(back == data);
            cfile_close(h);
        }
    }
}

TEST_F(compress_stream_test, scatter_skips_null_and_empty_destinations)
{
    const std::vector<std::vector<uint8_t>> parts = {make(3000, true), make(5000, false), make(7000, true)};
    std::vector<uint8_t> stream;
    ASSERT_TRUE(compress_stream_write_parts(parts, &stream));
    // Canaries around each destination catch a byte written outside it.
    std::vector<uint8_t> first(3000 + 32, 0xCD);
    std::vector<uint8_t> last(7000 + 32, 0xCD);
    uint8_t empty[16];
    std::memset(empty, 0xCD, sizeof(empty));
    void* dst[] = {first.data() + 16, empty + 8, nullptr, last.data() + 16};
    const uint64_t sizes[] = {3000, 0, 5000, 7000};
    cfile_handle* h = cfile_open_memory(stream.data(), stream.size(), "rb");
    EXPECT_EQ(cfile_read_scatter(dst, h, sizes, 4), 15000u);
    EXPECT_EQ(cfile_error(h), CFILE_ERROR_NONE);
    cfile_close(h);
    EXPECT_EQ(std::memcmp(first.data() + 16, parts[0].data(), 3000), 0);
    EXPECT_EQ(std::memcmp(last.data() + 16, parts[2].data(), 7000), 0);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(empty[i], 0xCD);
        EXPECT_EQ(first[i], 0xCD);
        EXPECT_EQ(first[3016 + i], 0xCD);
        EXPECT_EQ(last[i], 0xCD);
        EXPECT_EQ(last[7016 + i], 0xCD);
    }
}

TEST_F(compress_stream_test, bad_streams_fail_cleanly)
{
    const std::vector<uint8_t> data = make(10000, false);
    std::vector<uint8_t> good;
    ASSERT_TRUE(compress_stream_write(data.data(), data.size(), &good));

    lz4_stream decoder;
    std::vector<uint8_t> out(10000);
    uint64_t written = 0;
    uint64_t consumed = 0;
    EXPECT_EQ(decoder.decompress(out.data(), out.size(), &written, good.data(), good.size(), &consumed), COMPRESS_OK);
    EXPECT_EQ(written, 10000u);
    EXPECT_EQ(consumed, good.size());
    EXPECT_EQ(decoder.decompress(out.data(), 9999, &written, good.data(), good.size(), &consumed), COMPRESS_TOO_SMALL);
    EXPECT_EQ(decoder.decompress(nullptr, 10000, &written, good.data(), good.size(), &consumed), COMPRESS_BAD_DATA);
    std::vector<uint8_t> corrupt = good;
    corrupt[COMPRESS_HEADER_SIZE] = 0xFF;  // a literal run longer than the block
    EXPECT_EQ(decoder.decompress(out.data(), out.size(), &written, corrupt.data(), corrupt.size(), &consumed),
              COMPRESS_BAD_DATA);

    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    struct bad_stream {
        std::vector<uint8_t> bytes;
        const char* refusal;
    };
    const std::vector<bad_stream> bad = {
        {std::vector<uint8_t>(good.begin(), good.end() - 1), "compressed size runs past the end of the stream"},
        {std::vector<uint8_t>(good.begin(), good.begin() + 10), "ends before the data asked for"},
        {patched(8, 0xFFFFFFF0u), "compressed size runs past the end of the stream"},
        {patched(12, 20000), "block decompresses past the room asked for"},
        {patched(12, 9999), "does not decompress to its stated size"},
        {patched(12, 0), "decompressed size out of range"},
        {corrupt, "does not decompress to its stated size"},
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        for (int from_disk = 0; from_disk < 2; ++from_disk) {
            write_file("bad.bin", bad[i].bytes);
            cfile_handle* h = from_disk ? cfile_open("bad.bin", "rb")
                                        : cfile_open_memory(const_cast<uint8_t*>(bad[i].bytes.data()),
                                                            bad[i].bytes.size(), "rb", 0, "bad memory");
            ASSERT_NE(h, nullptr);
            std::vector<uint8_t> back(10000);
            debug_error_capture capture;
            cfile_read_compressed(back.data(), 0, h, back.size());
            EXPECT_TRUE(capture.refused_once(from_disk ? "bad.bin" : "bad memory", bad[i].refusal))
                << i << " " << from_disk;
            EXPECT_EQ(cfile_error(h), CFILE_ERROR_EOF) << i << " " << from_disk;
            cfile_close(h);
        }
    }
}

TEST(compress_stream, compressor_contract)
{
    lz4_stream s("test");
    ASSERT_TRUE(s.begin_compression(nullptr));
    uint8_t out[64];
    uint64_t written = 1;
    uint64_t consumed = 1;
    const uint8_t one = 0;
    EXPECT_TRUE(s.compress(out, sizeof(out), &written, &one, 0, &consumed));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(consumed, 0u);
    EXPECT_TRUE(s.compress(out, sizeof(out), &written, nullptr, 100, &consumed));
    EXPECT_EQ(written, 0u);
    // No room for the block: the call fails instead of writing past the end.
    const std::vector<uint8_t> random = make(4096, true);
    EXPECT_FALSE(s.compress(out, sizeof(out), &written, random.data(), random.size(), &consumed));
    s.end_compression();
    EXPECT_FALSE(s.compress(out, sizeof(out), &written, random.data(), random.size(), &consumed));
}

}  // namespace
