#include "game/level/resident_bitmaps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class resident_bitmaps_test : public ::testing::Test {
protected:
    void SetUp() override { resident_bitmaps_reset(); }
    void TearDown() override { resident_bitmaps_reset(); }
};

TEST_F(resident_bitmaps_test, references_count_up_and_the_last_release_removes_the_name)
{
    preload_names_add("road01.peg");
    EXPECT_TRUE(resident_bitmap_contains("ROAD01.cvbm_pc"));
    EXPECT_TRUE(resident_bitmap_contains("road01.tga"));
    EXPECT_NE(resident_bitmap_find("road01"), RESIDENT_BITMAP_NONE);

    // Added once, released twice: gone at the first release.
    resident_bitmap_release("road01.cvbm_pc");
    EXPECT_FALSE(resident_bitmap_contains("road01.cvbm_pc"));
    EXPECT_EQ(resident_bitmap_find("road01"), RESIDENT_BITMAP_NONE);
    resident_bitmap_release("road01.cvbm_pc");  // not listed: nothing
    resident_bitmap_release(nullptr);

    preload_names_add("sign.tga");
    preload_names_add("sign.tga");
    resident_bitmap_release("sign.tga");
    EXPECT_EQ(resident_bitmap_references("sign.tga"), 1u);
    EXPECT_TRUE(resident_bitmap_contains("sign.tga"));
}

TEST_F(resident_bitmaps_test, a_count_stops_at_255_and_then_stays_for_the_run)
{
    for (int add = 0; add < 300; ++add) {
        preload_names_add("lamp.tga");
    }
    EXPECT_EQ(resident_bitmap_references("lamp.tga"), 255u);
    for (int release = 0; release < 300; ++release) {
        resident_bitmap_release("lamp.tga");
    }
    EXPECT_TRUE(resident_bitmap_contains("lamp.tga"));
}

TEST_F(resident_bitmaps_test, the_set_holds_8192_names_and_long_names_keep_63_characters)
{
    for (uint32_t at = 0; at < RESIDENT_BITMAP_SLOTS; ++at) {
        preload_names_add(("bitmap" + std::to_string(at) + ".tga").c_str());
    }
    EXPECT_TRUE(resident_bitmap_contains("bitmap8191.tga"));
    preload_names_add("one_too_many.tga");
    EXPECT_FALSE(resident_bitmap_contains("one_too_many.tga"));

    resident_bitmaps_reset();
    const std::string long_stem(70, 'x');
    preload_names_add((long_stem + "a.tga").c_str());
    EXPECT_TRUE(resident_bitmap_contains((long_stem + "b.tga").c_str()));  // same first 63
}

}  // namespace
