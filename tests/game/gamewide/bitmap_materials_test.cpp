#include "game/gamewide/bitmap_materials.h"

#include <gtest/gtest.h>

#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "support/content_dir.h"

namespace {

class bitmap_materials_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        xml_table_set_pool_manager(common_page_pool());
    }
    void TearDown() override
    {
        xml_table_set_pool_manager(nullptr);
        content_dir_test::TearDown();
    }
    fixed_mempool<4096> permanent{"permanent", 4};
};

TEST_F(bitmap_materials_test, names_are_found_without_regard_to_case)
{
    EXPECT_EQ(bitmap_material_find("GLASS - HEAVY"), 8);
    EXPECT_EQ(bitmap_material_find("wrestling mat"), 32);
    EXPECT_EQ(bitmap_material_find("lava"), BITMAP_MATERIAL_NOT_SET);
    EXPECT_EQ(bitmap_material_find(nullptr), BITMAP_MATERIAL_NOT_SET);
    EXPECT_STREQ(bitmap_material_name(31), "not set");
    EXPECT_EQ(bitmap_material_get(33), nullptr);
}

TEST_F(bitmap_materials_test, rows_fill_their_material_and_later_rows_win)
{
    write_file(BITMAP_MATERIALS_TABLE, std::string_view(R"(<root><Table>
  <Bitmap_Material><Name>Metal - Solid</Name><MaterialProperties><Suffix>ms_long</Suffix></MaterialProperties>
    <Bullet_Decals><Bullet_Decal>hole_a</Bullet_Decal><Bullet_Decal>hole_b</Bullet_Decal></Bullet_Decals>
    <Blast_Decal>scorch</Blast_Decal><Audio_Occlusion>300</Audio_Occlusion></Bitmap_Material>
  <Bitmap_Material><Name>wood</Name><MaterialProperties><Suffix>wd</Suffix></MaterialProperties>
    <Audio_Occlusion>7</Audio_Occlusion></Bitmap_Material>
  <Bitmap_Material><Name>wood</Name><MaterialProperties><Suffix>w2</Suffix></MaterialProperties></Bitmap_Material>
  <Bitmap_Material><Name>unobtainium</Name><MaterialProperties><Suffix>un</Suffix></MaterialProperties></Bitmap_Material>
</Table></root>)"));
    ASSERT_TRUE(bitmap_materials_load(&permanent));

    const bitmap_material* const metal = bitmap_material_get(15);
    EXPECT_STREQ(metal->suffix, "ms");  // two characters at most
    ASSERT_EQ(metal->bullet_decal_count, 2);
    ASSERT_NE(metal->bullet_decals, nullptr);
    EXPECT_EQ(metal->bullet_decals[0], -1);  // the decal table knows no names yet
    EXPECT_EQ(metal->blast_decal, -1);
    EXPECT_EQ(metal->crash_decal, -1);
    EXPECT_EQ(metal->audio_occlusion, 300 & 0xFF);

    const bitmap_material* const wood = bitmap_material_get(21);
    EXPECT_STREQ(wood->suffix, "w2");
    EXPECT_EQ(wood->bullet_decal_count, 0);
    EXPECT_EQ(wood->bullet_decals, nullptr);
    EXPECT_EQ(wood->audio_occlusion, 0);
    EXPECT_STREQ(bitmap_material_get(BITMAP_MATERIAL_NOT_SET)->suffix, "un");
    EXPECT_EQ(permanent.used_bytes(), 2 * sizeof(int32_t));
}

TEST_F(bitmap_materials_test, a_missing_table_is_reported)
{
    EXPECT_FALSE(bitmap_materials_load(&permanent));
}

}  // namespace
