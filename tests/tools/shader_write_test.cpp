#include "content_write/shader_write.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/jolib/util/hash/checksum.h"

namespace {

template <class T>
T read(const std::vector<uint8_t>& bytes, size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

TEST(shader_write, header_tables_and_blobs_land_where_the_loader_looks)
{
    shader_write_file file;
    file.option_flags = 0x5;
    file.textures = {{"diffuse", 3}};
    file.constants = {{"tint", 2, 1, 4}, {"bones", 6, 3, 4}};
    file.vertex_programs = {shader_glsl_blob(1, "#version 450 core\nvoid main() {}\n")};
    file.pixel_programs = {shader_glsl_blob(2, "x"), {}};
    file.passes_by_kind[0] = {{0, -1, 0, ""}};
    file.passes_by_kind[8] = {{0, -1, -1, ""}};
    file.passes_by_kind[12] = {{0, -1, 0, "glow"}, {0, -1, 1, "mask"}};
    const std::vector<uint8_t> bytes = shader_write(file);

    EXPECT_EQ(read<uint32_t>(bytes, 0), 0x4B42A1EEu);
    EXPECT_EQ(read<int32_t>(bytes, 4), 14);
    EXPECT_EQ(read<uint32_t>(bytes, 8), (1u << 0) | (1u << 9) | (1u << 8));
    EXPECT_EQ(read<int16_t>(bytes, 12), 1);
    EXPECT_EQ(read<int16_t>(bytes, 14), 2);
    EXPECT_EQ(bytes[22], 1);
    EXPECT_EQ(bytes[23], 0);
    EXPECT_EQ(bytes[24], 2);
    // Passes numbered in kind order: kind 0, kind 8, then the named passes.
    EXPECT_EQ(read<int8_t>(bytes, 96), 0);
    EXPECT_EQ(read<int8_t>(bytes, 97), 1);
    EXPECT_EQ(read<int8_t>(bytes, 106), 2);
    EXPECT_EQ(read<int8_t>(bytes, 98), -1);
    EXPECT_EQ(read<int32_t>(bytes, 120), 4);
    EXPECT_EQ(read<uint32_t>(bytes, 124), 0x5u);

    // Tables from 128, each at the next multiple of 16: texture 128,
    // constants 144, constant2 and param3 and table5 empty at 160, vertex
    // 160, geometry 176, pixel 176, passes 192; image 256.
    EXPECT_EQ(read<uint32_t>(bytes, 128), checksum_stri_value("diffuse", 0));
    EXPECT_EQ(bytes[132], 3);
    EXPECT_EQ(read<uint32_t>(bytes, 152), checksum_stri_value("bones", 0));
    EXPECT_EQ(bytes[156], 6);
    EXPECT_EQ(bytes[158], 3);
    EXPECT_EQ(bytes[159], 4);
    EXPECT_EQ(read<uint64_t>(bytes, 160), file.vertex_programs[0].size());
    EXPECT_EQ(read<uint64_t>(bytes, 176), file.pixel_programs[0].size());
    EXPECT_EQ(read<uint64_t>(bytes, 184), 0u);
    EXPECT_EQ(read<int16_t>(bytes, 192 + 16 * 3 + 4), 1);
    EXPECT_EQ(read<uint32_t>(bytes, 192 + 16 * 3 + 8), checksum_stri_value("mask", 0));

    // Blobs after the 256-byte image, each 16-byte aligned.
    const size_t vertex_at = 256;
    EXPECT_EQ(std::memcmp(bytes.data() + vertex_at, "GLSL\x01\0\0\0", 8), 0);
    const size_t pixel_at = (vertex_at + file.vertex_programs[0].size() + 15) & ~size_t(15);
    EXPECT_EQ(std::memcmp(bytes.data() + pixel_at, "GLSL\x02\0\0\0x", 10), 0);
    EXPECT_EQ(bytes.size(), pixel_at + file.pixel_programs[0].size());
}

}  // namespace
