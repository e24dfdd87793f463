#include "game/level/resident_bitmaps.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "content_write/peg_build.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/content_dir.h"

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

namespace {

// The three resident pegs written by the peg builder: "startup" loaded and
// registered, the other two only on disk.
class resident_pegs_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        resident_bitmaps_reset();
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, nullptr, 64, nullptr));
        write_peg("startup", {"Misc-Static.tga"});
        write_peg("always_loaded", {"road01.tga", "lamp.tga"});
        write_peg("always_loaded_veh", {"car_paint.tga"});
        ASSERT_TRUE(peg_load("startup.cpeg_pc", &pool, true));
    }
    void TearDown() override
    {
        resident_bitmaps_reset();
        bmpman_shutdown();
        content_dir_test::TearDown();
    }
    void write_peg(const std::string& name, const std::vector<std::string>& bitmaps)
    {
        std::vector<peg_build_input> inputs;
        for (const std::string& b : bitmaps) {
            inputs.push_back({b, bgra_image{4, 4, std::vector<uint8_t>(64, 9)}});
        }
        std::string error;
        ASSERT_TRUE(peg_build(inputs, (root / (name + ".cpeg_pc")).string(), "", &error)) << error;
    }

    fixed_mempool<16384> pool{"startup", 16};
};

TEST_F(resident_pegs_test, the_list_is_built_once_from_the_resident_pegs)
{
    EXPECT_TRUE(resident_bitmap_contains("misc-static.CVBM_PC"));
    EXPECT_TRUE(resident_bitmap_contains("ROAD01.tga"));
    EXPECT_TRUE(resident_bitmap_contains("car_paint.cvbm_pc"));
    EXPECT_FALSE(resident_bitmap_contains("road02.cvbm_pc"));
    write_peg("always_loaded", {"road02.tga"});
    EXPECT_FALSE(resident_bitmap_contains("road02.cvbm_pc")) << "built once";
}

TEST_F(resident_pegs_test, the_filter_clears_the_load_mark_of_listed_bitmap_files_only)
{
    struct row {
        const char* name;
        uint8_t type;
        bool marked;
        bool marked_after;
    };
    const row rows[] = {
        {"road01.cvbm_pc", RESIDENT_BITMAP_CLASS, true, false},
        {"ROAD01.gvbm_pc", RESIDENT_BITMAP_PAIR_CLASS, true, false},
        {"road02.cvbm_pc", RESIDENT_BITMAP_CLASS, true, true},  // not listed
        {"road01.cpeg_pc", 18, true, true},                     // another class
        {"lamp.cvbm_pc", RESIDENT_BITMAP_CLASS, false, false},  // not marked
    };
    std::vector<stream2_prim> prims(std::size(rows));
    std::vector<uintptr_t> tagged;
    for (size_t i = 0; i < std::size(rows); ++i) {
        prims[i].name = rows[i].name;
        prims[i].prim_type = rows[i].type;
        tagged.push_back(reinterpret_cast<uintptr_t>(&prims[i]) | (rows[i].marked ? 1 : 0));
    }
    stream2_container container{};
    container.prims = tagged.data();
    container.prim_count = static_cast<int16_t>(tagged.size());
    ASSERT_TRUE(resident_bitmaps_filter(&container));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(stream2_container_prim_enabled(&container, static_cast<int32_t>(i)), rows[i].marked_after)
            << rows[i].name;
    }
}

TEST(resident_bitmaps_filter, is_false_without_a_list)
{
    resident_bitmaps_reset();
    stream2_container container{};
    EXPECT_FALSE(resident_bitmaps_filter(&container));
    resident_bitmaps_reset();
}

}  // namespace
