// The packfile writer's layout, checked against a header written by hand,
// and the lister reading it back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"

namespace {

uint64_t u64_at(const std::vector<uint8_t>& b, size_t at)
{
    uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

TEST(packfile_writer, header_and_directory_layout)
{
    std::vector<uint8_t> image;
    std::string error;
    packfile_write_options o;
    o.version = 5;
    ASSERT_TRUE(packfile_write({{"a.xtbl", std::vector<uint8_t>(10, 'a')}, {"b.bin", std::vector<uint8_t>(5000, 'b')}},
                               o, &image, &error));
    const uint8_t header[] = {0xCE, 0x0A, 0x89, 0x51, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.data(), header, sizeof(header)), 0);
    EXPECT_EQ(u64_at(image, 344), 2u);       // entries
    EXPECT_EQ(u64_at(image, 360), 96u);      // directory bytes
    EXPECT_EQ(u64_at(image, 368), 13u);      // "a.xtbl\0b.bin\0"
    EXPECT_EQ(u64_at(image, 4096 + 0), 0u);  // name offsets
    EXPECT_EQ(u64_at(image, 4096 + 48), 7u);
    EXPECT_EQ(u64_at(image, 4096 + 8), 3u);  // start blocks
    EXPECT_EQ(u64_at(image, 4096 + 56), 4u);
    EXPECT_EQ(u64_at(image, 4096 + 72), 5000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 2 * 4096), "a.xtbl");

    packfile_list_result listed;
    ASSERT_TRUE(packfile_list(image.data(), image.size(), &listed, &error)) << error;
    ASSERT_EQ(listed.entries.size(), 2u);
    EXPECT_EQ(listed.entries[1].name, "b.bin");
    EXPECT_EQ(listed.entries[1].offset, 4u * 4096);

    image.resize(300);
    EXPECT_FALSE(packfile_list(image.data(), image.size(), &listed, &error));
}

TEST(packfile_writer, refuses_what_the_reader_cannot_find)
{
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_FALSE(packfile_write({{std::string(64, 'n'), {}}}, {}, &image, &error));
    packfile_write_options v7;
    v7.version = 7;
    EXPECT_FALSE(packfile_write({}, v7, &image, &error));
    // An archive of no entries is its header block alone.
    ASSERT_TRUE(packfile_write({}, {}, &image, &error));
    EXPECT_EQ(image.size(), 4096u);
}

}  // namespace
