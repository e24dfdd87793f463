// The peg builder's image readers, its mip chain and the peg it writes.
#include "content_write/peg_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "content_write/image_read.h"
#include "content_write/packfile_write.h"

namespace {

std::vector<uint8_t> tga(uint8_t type, uint8_t bits, uint16_t w, uint16_t h, uint8_t descriptor,
                         const std::vector<uint8_t>& data, uint8_t id_length = 0)
{
    std::vector<uint8_t> b(18, 0);
    b[0] = id_length;
    b[2] = type;
    b[12] = static_cast<uint8_t>(w);
    b[13] = static_cast<uint8_t>(w >> 8);
    b[14] = static_cast<uint8_t>(h);
    b[15] = static_cast<uint8_t>(h >> 8);
    b[16] = bits;
    b[17] = descriptor;
    b.insert(b.end(), id_length, 'x');
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(image_read, tga_rows_and_channels_come_out_as_top_down_bgra)
{
    struct row {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint8_t> expected;  // 2x2, rows from the top
    };
    const std::vector<uint8_t> top_down = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const row rows[] = {
        // Bottom-up (the default): the first stored row is the bottom one.
        {"24-bit bottom-up",
         tga(2, 24, 2, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
        {"32-bit top-down", tga(2, 32, 2, 2, 0x20, top_down), top_down},
        {"32-bit right-to-left after an id",
         tga(2, 32, 2, 2, 0x30, top_down, 3),
         {5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16, 9, 10, 11, 12}},
        {"8-bit grey",
         tga(3, 8, 2, 2, 0x20, {0, 50, 100, 255}),
         {0, 0, 0, 255, 50, 50, 50, 255, 100, 100, 100, 255, 255, 255, 255, 255}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        bgra_image image;
        std::string error;
        ASSERT_TRUE(image_read_tga(r.file.data(), r.file.size(), &image, &error)) << error;
        EXPECT_EQ(image.width, 2u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.pixels, r.expected);
    }
}

TEST(image_read, malformed_tga_is_refused_with_a_reason)
{
    std::vector<uint8_t> colour_mapped = tga(2, 24, 1, 1, 0, {1, 2, 3});
    colour_mapped[1] = 1;
    std::vector<uint8_t> long_id = tga(2, 24, 1, 1, 0, {1, 2, 3});
    long_id[0] = 200;
    const std::vector<uint8_t> cases[] = {
        std::vector<uint8_t>(10, 0),           // shorter than the header
        tga(10, 24, 1, 1, 0, {1, 2, 3}),       // run-length encoded
        tga(2, 16, 1, 1, 0, {1, 2}),           // 16-bit colour
        colour_mapped,                         // colour map
        tga(2, 24, 0, 1, 0, {}),               // no width
        tga(2, 24, 2, 2, 0, {1, 2, 3, 4, 5}),  // pixels cut short
        long_id,                               // id runs past the end
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        bgra_image image;
        std::string error;
        EXPECT_FALSE(image_read_tga(cases[i].data(), cases[i].size(), &image, &error)) << i;
        EXPECT_FALSE(error.empty()) << i;
    }
}

TEST(image_read, text_image_scales_to_bytes_and_checks_its_values)
{
    bgra_image image;
    std::string error;
    ASSERT_TRUE(image_read_ppm_text("P3 # comment\n2 1\n15\n15 0 3   0 15 0 # end\n", &image, &error)) << error;
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{51, 0, 255, 255, 0, 255, 0, 255}));

    for (const char* bad : {"P6 1 1 255 0 0 0", "P3 1 1 255 0 0", "P3 1 1 255 0 0 256", "P3 1 1 255 0 0 0 7",
                            "P3 0 1 255", "P3 1 1 0 0 0 0", "P3 99999 1 255", "P3 1 1 255 0 x 0"}) {
        EXPECT_FALSE(image_read_ppm_text(bad, &image, &error)) << bad;
    }
}

TEST(peg_build, mips_are_box_filtered_down_to_one_pixel)
{
    // 4x2 with blue values 0, 10, 20, 30 / 40, 50, 60, 71; other channels 0.
    bgra_image image{4, 2, std::vector<uint8_t>(32, 0)};
    const uint8_t blue[] = {0, 10, 20, 30, 40, 50, 60, 71};
    for (size_t i = 0; i < 8; ++i) {
        image.pixels[i * 4] = blue[i];
    }
    uint8_t mips = 0;
    const std::vector<uint8_t> chain = peg_build_mips(image, &mips);
    EXPECT_EQ(mips, 3);
    ASSERT_EQ(chain.size(), (8u + 2 + 1) * 4);
    EXPECT_EQ(chain[32], 25);     // (0 + 10 + 40 + 50) / 4
    EXPECT_EQ(chain[36], 45);     // (20 + 30 + 60 + 71) / 4 = 45.25
    EXPECT_EQ(chain[40], 35);     // (25 + 45) / 2
    EXPECT_EQ(chain[40 + 3], 0);  // alpha averaged like the rest

    bgra_image odd{3, 1, std::vector<uint8_t>(12, 9)};
    EXPECT_EQ(peg_build_mips(odd, &mips).size(), (3u + 1) * 4);
    EXPECT_EQ(mips, 2);
}

// The written peg read back by hand, field by field.
TEST(peg_build, writes_format_407_with_mips_in_one_or_two_files)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("skyline_peg_build_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    bgra_image image{8, 4, std::vector<uint8_t>(8 * 4 * 4)};
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(i * 5);
    }
    uint8_t mips = 0;
    const std::vector<uint8_t> chain = peg_build_mips(image, &mips);
    ASSERT_EQ(mips, 4);  // 8x4, 4x2, 2x1, 1x1
    const std::vector<peg_build_input> inputs = {{"misc-static.tga", image}};

    for (const bool one_file : {true, false}) {
        SCOPED_TRACE(one_file ? "one file" : "two files");
        const std::string cpu = (dir / "out.cpeg_pc").string();
        const std::string gpu = one_file ? std::string() : (dir / "out.gpeg_pc").string();
        std::string error;
        ASSERT_TRUE(peg_build(inputs, cpu, gpu, &error)) << error;
        std::vector<uint8_t> head;
        ASSERT_TRUE(read_file(cpu, &head));
        auto u16 = [&](size_t at) { return uint16_t(head[at] | head[at + 1] << 8); };
        auto u32 = [&](size_t at) { return uint32_t(u16(at) | uint32_t(u16(at + 2)) << 16); };
        const uint32_t header_size = 24 + 72 + sizeof "misc-static.tga";  // 112: already a multiple of 16
        const uint32_t data_size = (static_cast<uint32_t>(chain.size()) + 15) / 16 * 16;
        EXPECT_EQ(u32(0), 0x564B4547u);
        EXPECT_EQ(u16(4), 13);
        EXPECT_EQ(u32(8), header_size);
        EXPECT_EQ(u32(12), data_size);
        EXPECT_EQ(u16(16), 1);  // groups
        EXPECT_EQ(u16(20), 1);  // entries
        EXPECT_EQ(u16(22), 16);
        EXPECT_EQ(u32(24), one_file ? header_size : 0u);  // data offset
        EXPECT_EQ(u16(32), 8);
        EXPECT_EQ(u16(34), 4);
        EXPECT_EQ(u16(36), 407);
        EXPECT_EQ(u16(44), 1);   // frames
        EXPECT_EQ(head[59], 4);  // mips
        EXPECT_EQ(u32(60), chain.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(head.data()) + 96), "misc-static.tga");
        std::vector<uint8_t> data;
        if (one_file) {
            ASSERT_EQ(head.size(), header_size + data_size);
            data.assign(head.begin() + header_size, head.end());
        } else {
            ASSERT_EQ(head.size(), header_size);
            ASSERT_TRUE(read_file(gpu, &data));
            ASSERT_EQ(data.size(), data_size);
        }
        EXPECT_TRUE(std::equal(chain.begin(), chain.end(), data.begin()));
    }

    std::string error;
    EXPECT_FALSE(peg_build({{"a.tga", image}, {"A.TGA", image}}, (dir / "x.cpeg_pc").string(), "", &error));
    EXPECT_NE(error.find("twice"), std::string::npos);
    EXPECT_FALSE(peg_build({{"", image}}, (dir / "x.cpeg_pc").string(), "", &error));
    std::filesystem::remove_all(dir);
}

}  // namespace
