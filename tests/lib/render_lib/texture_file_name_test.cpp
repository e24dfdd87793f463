#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/render_lib/rl_texture_file_name.h"

namespace {

std::string texture_file_name(const char* name, size_t size = RL_TEXTURE_FILE_NAME_SIZE)
{
    char out[RL_TEXTURE_FILE_NAME_SIZE + 8];
    std::memset(out, '#', sizeof out);
    rl_texture_file_name(name, out, size);
    return out;
}

struct texture_name_case {
    const char* name;
    const char* file;
};

TEST(texture_file_name, maps_normal_map_references)
{
    const texture_name_case cases[] = {
        {"wall_01.tga", "wall_01.tga"},
        {"Wall_01_NRM.tgn", "Wall_01_n.tga"},
        {"wall_01.tgn", "wall_01_n.tga"},
        {"wall_01.TGN", "wall_01.TGN"},  // the last-character test is case-sensitive
        {"WHITE_FLAT.tgn", "WHITE_FLAT.tga"},
        {"rock_nmp.tgn", "rock_n.tga"},  // "_nmp.tgn" comes before "nmp.tgn"
        {"rocknmp.tgn", "rock_n.tga"},
        {"stone_normal.tgn", "stone_n.tga"},
        {"", ""},
        {"tgn", "tgn_n.tga"},  // shorter than four characters: kept whole
        {"a.bn", "_n.tga"},
    };
    for (const texture_name_case& c : cases) {
        EXPECT_EQ(texture_file_name(c.name), c.file) << c.name;
    }
}

TEST(texture_file_name, result_that_does_not_fit_is_empty)
{
    const std::string long_name = std::string(250, 'a') + ".tgn";  // 254 characters
    EXPECT_EQ(texture_file_name(long_name.c_str()), "");           // 250 + 6 does not fit in 256
    EXPECT_EQ(texture_file_name("wall_01.tgn", 13), "");
    EXPECT_EQ(texture_file_name("wall_01.tgn", 14), "wall_01_n.tga");
    EXPECT_EQ(texture_file_name("wall_01.tga", 11), "");
}

}  // namespace
