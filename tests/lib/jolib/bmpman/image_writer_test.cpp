// Image writers: BMP files read back by a small reader of their own header,
// JPEG images decoded by the compression library's own decoder.
#include "lib/jolib/bmpman/image_writer.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/content_dir.h"

// After <cstdio>: the library's header uses size_t and FILE undeclared.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace {

class image_writer_test : public content_dir_test {
protected:
    std::vector<uint8_t> read_back(const char* name) const
    {
        std::ifstream in(root / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

uint32_t get_u32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t get_u16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint8_t red_of(int x, int y)
{
    return static_cast<uint8_t>(10 + x * 40 + y);
}

uint8_t green_of(int x, int y)
{
    return static_cast<uint8_t>(20 + y * 50 + x);
}

TEST_F(image_writer_test, bmp_header_rows_and_length)
{
    struct bmp_case {
        int32_t w, h;
        uint32_t file_size;
    };
    // A width of 1 pads each row to 4 bytes; 3 pixels make 9 bytes, padded
    // to 12; 4 pixels fill 12 bytes exactly.
    for (const bmp_case c : {bmp_case{1, 1, 58}, bmp_case{3, 2, 78}, bmp_case{4, 1, 66}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        {
            bitmap_writer writer;
            ASSERT_TRUE(writer.begin("shot.bmp", c.w, c.h));
            EXPECT_TRUE(writer.is_open());
            EXPECT_EQ(writer.file_size(), c.file_size);
            std::vector<uint8_t> row(static_cast<size_t>(c.w) * 3);
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    writer.pack_pixel(&row[x * 3u], red_of(x, y), green_of(x, y), 7);
                }
                writer.write(0, y, c.w, row.data());
            }
            EXPECT_TRUE(writer.finish());
            EXPECT_FALSE(writer.is_open());
        }
        const std::vector<uint8_t> f = read_back("shot.bmp");
        ASSERT_GE(f.size(), 54u);
        EXPECT_EQ(f[0], 'B');
        EXPECT_EQ(f[1], 'M');
        EXPECT_EQ(get_u32(f, 2), c.file_size);
        EXPECT_EQ(f.size(), get_u32(f, 2));
        EXPECT_EQ(get_u32(f, 6), 0u);
        EXPECT_EQ(get_u32(f, 10), 54u);
        EXPECT_EQ(get_u32(f, 14), 40u);
        EXPECT_EQ(get_u32(f, 18), static_cast<uint32_t>(c.w));
        EXPECT_EQ(get_u32(f, 22), static_cast<uint32_t>(c.h));
        EXPECT_EQ(get_u16(f, 26), 1u);
        EXPECT_EQ(get_u16(f, 28), 24u);
        for (size_t at = 30; at < 54; at += 4) {
            EXPECT_EQ(get_u32(f, at), 0u) << at;
        }
        // Rows are stored bottom-up: row 0 is the last one in the file.
        const size_t stride = (static_cast<size_t>(c.w) * 3 + 3) & ~size_t{3};
        for (int y = 0; y < c.h; ++y) {
            const size_t start = 54 + static_cast<size_t>(c.h - 1 - y) * stride;
            for (int x = 0; x < c.w; ++x) {
                EXPECT_EQ(f[start + x * 3u + 0], 7) << x << "," << y;
                EXPECT_EQ(f[start + x * 3u + 1], green_of(x, y)) << x << "," << y;
                EXPECT_EQ(f[start + x * 3u + 2], red_of(x, y)) << x << "," << y;
            }
            for (size_t pad = c.w * 3u; pad < stride; ++pad) {
                EXPECT_EQ(f[start + pad], 0) << "padding of row " << y;
            }
        }
    }
}

TEST_F(image_writer_test, bmp_refuses_bad_opens_and_stray_writes)
{
    write_file("taken", std::string_view("a file, not a folder"));
    bitmap_writer writer;
    EXPECT_FALSE(writer.begin("taken/shot.bmp", 2, 2));
    EXPECT_FALSE(writer.is_open());
    EXPECT_FALSE(writer.begin("zero.bmp", 0, 2));
    // A name longer than the writer keeps must not be cut to another file.
    std::string long_name;
    for (int i = 0; i < 125; ++i) {
        long_name += "./";
    }
    long_name += "truncated.bmp";
    EXPECT_FALSE(writer.begin(long_name.c_str(), 2, 2));
    const uint8_t pixels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    writer.write(0, 0, 1, pixels);  // not open: nothing happens

    // A run that leaves its row or an out-of-range row writes nothing, so
    // neighbouring rows and the header stay intact.
    ASSERT_TRUE(writer.begin("stray.bmp", 2, 2));
    writer.write(1, 0, 2, pixels);
    writer.write(-1, 0, 1, pixels);
    writer.write(0, 2, 1, pixels);
    writer.write(0, -1, 1, pixels);
    writer.write(1, 1, 1, pixels);
    writer.close();
    const std::vector<uint8_t> f = read_back("stray.bmp");
    ASSERT_EQ(f.size(), 54u + 2 * 8);
    const std::vector<uint8_t> expected = {0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 54, f.end()), expected);
}

TEST(image_writer, pixel_orders_are_reversed)
{
    bitmap_writer bmp;
    uint8_t buffer[16] = {};
    jpeg_memory_writer jpeg(buffer, sizeof(buffer), nullptr, 90);
    uint8_t a[3];
    uint8_t b[3];
    bmp.pack_pixel(a, 1, 2, 3);
    jpeg.pack_pixel(b, 1, 2, 3);
    EXPECT_EQ(a[0], 3);
    EXPECT_EQ(a[2], 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a[i], b[2 - i]);
    }
}

struct decode_error {
    jpeg_error_mgr base;
    jmp_buf where;
};

void decode_error_exit(j_common_ptr info)
{
    longjmp(reinterpret_cast<decode_error*>(info->err)->where, 1);
}

struct decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
};

decoded decode_jpeg(const uint8_t* data, size_t size)
{
    decoded out;
    jpeg_decompress_struct info;
    decode_error error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = decode_error_exit;
    if (setjmp(error.where)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.components = info.output_components;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &out.pixels[static_cast<size_t>(info.output_scanline) * out.width * out.components];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

std::vector<uint8_t> gradient_row(const jpeg_memory_writer& writer, int y)
{
    std::vector<uint8_t> row(8 * 3);
    for (int x = 0; x < 8; ++x) {
        writer.pack_pixel(&row[x * 3u], static_cast<uint8_t>(x * 32), static_cast<uint8_t>(y * 32), 128);
    }
    return row;
}

TEST(image_writer, jpeg_round_trips_through_the_decoder)
{
    std::vector<uint8_t> buffer(4096);
    jpeg_memory_writer writer(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 95);
    ASSERT_TRUE(writer.begin("unused", 8, 8));
    EXPECT_TRUE(writer.is_open());
    EXPECT_FALSE(writer.is_streaming());
    for (int y = 0; y < 8; ++y) {
        writer.write(0, y, 8, gradient_row(writer, y).data());
    }
    ASSERT_TRUE(writer.finish());
    EXPECT_FALSE(writer.is_open());
    ASSERT_GT(writer.compressed_size(), 0u);
    ASSERT_LE(writer.compressed_size(), buffer.size());

    const decoded image = decode_jpeg(buffer.data(), writer.compressed_size());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 8);
    ASSERT_EQ(image.components, 3);
    double error = 0;
    for (int y = 0; y < 8; ++y) {
        const std::vector<uint8_t> row = gradient_row(writer, y);
        for (size_t i = 0; i < row.size(); ++i) {
            error += std::abs(static_cast<int>(image.pixels[y * row.size() + i]) - row[i]);
        }
    }
    EXPECT_LT(error / (8 * 8 * 3), 6.0);
}

TEST(image_writer, jpeg_full_buffer_fails_without_ending_the_process)
{
    // The compressor's own error path would end the process; the writer
    // must report the full buffer as a failure and leave the compressor
    // free for the next image.
    std::vector<uint8_t> small(100);
    {
        jpeg_memory_writer writer(small.data(), static_cast<int32_t>(small.size()), nullptr, 95);
        // The tables are only produced with the first row, so the open
        // succeeds and the rows or the finish find the buffer full.
        ASSERT_TRUE(writer.begin("unused", 8, 8));
        for (int y = 0; y < 8; ++y) {
            writer.write(0, y, 8, gradient_row(writer, y).data());
        }
        EXPECT_FALSE(writer.finish());
        EXPECT_FALSE(writer.is_open());
        EXPECT_EQ(writer.compressed_size(), 0u);
    }

    // Missing rows fail too, and one compression at a time: a second writer
    // cannot begin while the first is open.
    std::vector<uint8_t> buffer(4096);
    jpeg_memory_writer first(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 75);
    jpeg_memory_writer second(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 75);
    ASSERT_TRUE(first.begin("unused", 8, 8));
    EXPECT_FALSE(second.begin("unused", 8, 8));
    EXPECT_FALSE(second.is_open());
    first.write(0, 0, 8, gradient_row(first, 0).data());
    EXPECT_FALSE(first.finish());

    // After both failures the compressor works again.
    ASSERT_TRUE(second.begin("unused", 8, 8));
    for (int y = 0; y < 8; ++y) {
        second.write(0, y, 8, gradient_row(second, y).data());
    }
    ASSERT_TRUE(second.finish());
    EXPECT_TRUE(decode_jpeg(buffer.data(), second.compressed_size()).ok);
}

TEST(image_writer, jpeg_refuses_bad_sizes)
{
    std::vector<uint8_t> buffer(4096);
    jpeg_memory_writer writer(buffer.data(), static_cast<int32_t>(buffer.size()), nullptr, 75);
    EXPECT_FALSE(writer.begin("unused", 0, 8));
    EXPECT_FALSE(writer.begin("unused", 8, -1));
    jpeg_memory_writer empty(nullptr, 0, nullptr, 75);
    EXPECT_FALSE(empty.begin("unused", 8, 8));
    EXPECT_FALSE(empty.finish());
}

}  // namespace
