// The rig compiler's source reader: what a source says, and where it stops
// on what it cannot take.
#include "rigc/rigc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(rigc_source, reads_rigs_with_their_defaults)
{
    const char* source =
        "# two rigs\n"
        "rig first\n"
        "bone root - 0 0 0 word 7\n"
        "bone Arm root 1 2 3 value -4   # a comment\n"
        "tag grip arm 0.5 0 0\n"
        "tag grip ROOT 0 0 1 rot 0 1 0 1 0 0 0 0 1 group 5\n"
        "rig second header 1 -2 3 flags 0xF\n";
    std::vector<rigc_rig> rigs;
    std::string error;
    // Hexadecimal is not part of the grammar: decimal only.
    EXPECT_FALSE(rigc_parse(source, &rigs, &error));
    EXPECT_NE(error.find("line 7"), std::string::npos) << error;
    EXPECT_NE(error.find("\"0xF\""), std::string::npos) << error;

    std::string fixed = source;
    fixed.replace(fixed.find("0xF"), 3, "15");
    ASSERT_TRUE(rigc_parse(fixed, &rigs, &error)) << error;
    ASSERT_EQ(rigs.size(), 2u);
    const rigc_rig& a = rigs[0];
    EXPECT_EQ(a.name, "first");
    EXPECT_EQ(a.flags, 0u);
    EXPECT_EQ(a.header[0], 0);
    ASSERT_EQ(a.bones.size(), 2u);
    EXPECT_EQ(a.bones[0].parent, -1);
    EXPECT_EQ(a.bones[0].word, 7);
    EXPECT_EQ(a.bones[1].parent, 0);
    EXPECT_EQ(a.bones[1].value, -4);
    EXPECT_EQ(a.bones[1].bind, (vector3{1, 2, 3}));
    ASSERT_EQ(a.tags.size(), 2u);
    EXPECT_EQ(a.tags[0].parent, 1);
    EXPECT_EQ(a.tags[0].group, -1);
    EXPECT_EQ(a.tags[0].rows.uvec, matrix33_identity.uvec);
    EXPECT_EQ(a.tags[1].rows.rvec, (vector3{0, 1, 0}));
    EXPECT_EQ(a.tags[1].group, 5);
    EXPECT_EQ(rigs[1].flags, 15u);
    EXPECT_EQ(rigs[1].header[1], -2);
    EXPECT_EQ(rigc_file_name(rigs[1]), "second.rig_pc");
}

TEST(rigc_source, stops_at_the_word_it_cannot_take)
{
    std::string many = "rig many\nbone b0 - 0 0 0\n";
    for (int b = 1; b <= 128; ++b) {
        many += "bone b" + std::to_string(b) + " b0 0 0 0\n";
    }
    const struct {
        std::string source;
        std::string where;
    } cases[] = {
        {"rig r\nbone a b 0 0 0\nbone b - 0 0 0\n", "line 2: a bone named earlier in the rig expected at \"b\""},
        {"rig r\nbone a a 0 0 0\n", "at \"a\""},
        {"rig r\nbone a - 0 0 0\nbone a2 nobody 0 0 0\n", "at \"nobody\""},
        {"rig r\nbone a - 0 0 0\nbone A a 0 0 0\n", "line 3: a bone of that name exists already at \"A\""},
        {many, "line 130: more than 128 bones"},
        {"rig r" + std::string(31, 'x') + "\n", "at \"r" + std::string(31, 'x') + "\""},
        {"rig r\nbone a - 0 nan 0\n", "at \"nan\""},
        {"rig r\nbone a - 0 1e39 0\n", "at \"1e39\""},
        {"rig r\nbone a - 0 0 0\ntag t a 0 0 0 rot 1 0 0 0 1 0 0 0 inf\n", "at \"inf\""},
        {"rig r\ntag t - 0 0 0\n", "at \"-\""},
        {"bone a - 0 0 0\n", "\"rig\" expected"},
        {"rig ../up\n", "at \"../up\""},
        {"rig r\nbone a - 0 0\n", "at the end of the source"},
        {"rig r\nheader 1 2 4294967296\n", "at \"4294967296\""},
        {"rig r\nbone a - 0 0 0 word x\n", "at \"x\""},
        {"rig r\nbones a - 0 0 0\n", "at \"bones\""},
    };
    for (const auto& c : cases) {
        std::vector<rigc_rig> rigs;
        std::string error;
        EXPECT_FALSE(rigc_parse(c.source, &rigs, &error)) << c.where;
        EXPECT_NE(error.find(c.where), std::string::npos) << error;
        EXPECT_TRUE(rigs.empty());
    }
}

TEST(rigc_write, refuses_what_the_format_cannot_hold)
{
    rigc_rig rig;
    rig.name = "ok";
    rig.bones.push_back({"root", -1, {0, 0, 0}, 0, 0});
    std::vector<uint8_t> block;
    std::string error;
    ASSERT_TRUE(rigc_write(rig, &block, &error)) << error;

    rigc_rig long_name = rig;
    long_name.name = std::string(32, 'n');
    rigc_rig own_parent = rig;
    own_parent.bones[0].parent = 0;
    rigc_rig stray_tag = rig;
    stray_tag.tags.push_back({"t", 1, matrix33_identity, {0, 0, 0}, -1});
    rigc_rig too_many = rig;
    too_many.bones.resize(129);
    for (const rigc_rig* bad : {&long_name, &own_parent, &stray_tag, &too_many}) {
        std::vector<uint8_t> out;
        EXPECT_FALSE(rigc_write(*bad, &out, &error)) << bad->name;
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
