#include "game/gamewide/packfile_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "game/gamewide/game_state.h"
#include "game/level/memory_locks.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "support/packfile_dir.h"

namespace {

class packfile_table : public packfile_dir_test {
protected:
    void SetUp() override
    {
        packfile_dir_test::SetUp();
        game_state_reset();
        game_quit_clear();
    }
    void TearDown() override
    {
        while (packfile_table_push_depth() > 0) {
            packfile_table_pop();
        }
        packfile_table_pop_final();
        packfile_dir_test::TearDown();
        game_quit_clear();
    }

    // An archive named like the table entry, holding "<name>.txt".
    void write_archive(const std::string& name) const
    {
        const std::string text = "contents of " + name;
        packfile_dir_test::write_archive("cache/" + name + ".qpf_pc", {{name + ".txt", {text.begin(), text.end()}}});
    }

    void write_all_archives() const
    {
        for (uint32_t i = 0; i < PACKFILE_TABLE_COUNT; ++i) {
            write_archive(packfile_table_entries()[i].name);
        }
    }

    static bool mounted(const std::string& name)
    {
        return packfile_find_by_name((name + ".qpf_pc").c_str()) != nullptr;
    }

    static bool readable(const std::string& name) { return cfile_exists((name + ".txt").c_str()); }
};

TEST_F(packfile_table, names_paths_and_marks)
{
    char path[PACKFILE_TABLE_PATH_SIZE];
    ASSERT_TRUE(packfile_table_file_name(path, "misc"));
    EXPECT_STREQ(path, "cache\\misc.qpf_pc");
    // The longest name that fits: 6 + name + 7 characters in 255.
    EXPECT_TRUE(packfile_table_file_name(path, std::string(242, 'a').c_str()));
    EXPECT_FALSE(packfile_table_file_name(path, std::string(243, 'a').c_str()));
    EXPECT_STREQ(path, "");
    for (const char* bad : {"", "../misc", "/etc/misc"}) {
        EXPECT_FALSE(packfile_table_file_name(path, bad)) << bad;
    }
    EXPECT_FALSE(packfile_table_file_name(path, nullptr));

    struct mark_case {
        const char* name;
        bool mark;
    };
    for (const mark_case& c :
         {mark_case{"STARTUP", true}, mark_case{"Kmz_City_Missions", true}, mark_case{"cutscene_tables", true},
          mark_case{"voices", false}, mark_case{"not_in_table", false}}) {
        EXPECT_EQ(packfile_table_mark_flag(c.name), c.mark) << c.name;
    }
}

TEST_F(packfile_table, three_groups_mount_their_archives_in_order)
{
    write_all_archives();
    struct group {
        bool (*mount)();
        uint8_t bit;
    };
    std::set<std::string> expected;
    for (const group& g : {group{packfile_table_mount_startup, PACKFILE_TABLE_STARTUP},
                           group{packfile_table_mount_boot, PACKFILE_TABLE_BOOT},
                           group{packfile_table_mount_gameplay, PACKFILE_TABLE_GAMEPLAY}}) {
        ASSERT_TRUE(g.mount());
        for (uint32_t i = 0; i < PACKFILE_TABLE_COUNT; ++i) {
            const packfile_table_entry& e = packfile_table_entries()[i];
            if ((e.flags & g.bit) != 0 && (e.flags & PACKFILE_TABLE_PATCH) == 0) {
                expected.insert(e.name);
            }
        }
        for (uint32_t i = 0; i < PACKFILE_TABLE_COUNT; ++i) {
            const std::string name = packfile_table_entries()[i].name;
            EXPECT_EQ(mounted(name), expected.count(name) == 1) << name;
        }
    }
    EXPECT_FALSE(game_quit_requested());
    EXPECT_EQ(expected.size(), 24u);
    EXPECT_TRUE(readable("voices"));
    EXPECT_FALSE(readable("patch_compressed"));
    EXPECT_FALSE(readable("soundboot"));
    // Marked archives carry the mark.
    EXPECT_NE(packfile_find_by_name("startup.qpf_pc")->flags & PACKFILE_MARK_400, 0u);
    EXPECT_NE(packfile_find_by_name("cutscenes.qpf_pc")->flags & PACKFILE_MARK_400, 0u);
    EXPECT_EQ(packfile_find_by_name("voices.qpf_pc")->flags & PACKFILE_MARK_400, 0u);
    // Mounting again succeeds.
    EXPECT_TRUE(packfile_table_mount_startup());
}

TEST_F(packfile_table, first_missing_archive_stops_the_group_and_requests_the_quit)
{
    game_state_push(GAME_STATE_BOOT);
    game_state_process(0);
    // Boot group: misc_tables, misc, interface_startup, interface.
    write_archive("misc_tables");
    write_archive("interface_startup");
    write_archive("interface");
    EXPECT_FALSE(packfile_table_mount_boot());
    EXPECT_TRUE(game_quit_requested());
    EXPECT_EQ(game_state_get_queued_top(), GAME_STATE_QUIT);
    EXPECT_TRUE(mounted("misc_tables"));
    EXPECT_FALSE(mounted("interface_startup"));
    EXPECT_FALSE(mounted("interface"));
    game_state_reset();
}

TEST_F(packfile_table, pushes_and_pops)
{
    const char* names[] = {"preload_effects", "preload_rigs", "preload_items", "player_morph",
                           "preload_anim",    "da_tables",    "kmz_city",      "cubemaps_0"};
    for (const char* name : names) {
        write_archive(name);
    }
    packfile_table_pop();                              // nothing pushed: nothing happens
    EXPECT_FALSE(packfile_table_push("high_mips_0"));  // no such file
    EXPECT_EQ(packfile_table_push_depth(), 0);

    for (int i = 0; i < PACKFILE_TABLE_PUSH_MAX; ++i) {
        ASSERT_TRUE(packfile_table_push(names[i])) << names[i];
        EXPECT_TRUE(readable(names[i]));
    }
    EXPECT_EQ(packfile_temporary_depth(), 7u);
    // The eighth fails although its archive exists.
    EXPECT_FALSE(packfile_table_push(names[7]));
    EXPECT_EQ(packfile_temporary_depth(), 7u);

    packfile_table_pop();
    EXPECT_FALSE(readable(names[6]));
    EXPECT_TRUE(readable(names[5]));
    while (packfile_table_push_depth() > 0) {
        packfile_table_pop();
    }
    EXPECT_FALSE(readable(names[0]));
    EXPECT_EQ(packfile_temporary_depth(), 0u);
}

TEST_F(packfile_table, pushing_an_archive_twice_keeps_it_until_the_second_pop)
{
    write_archive("preload_items");
    ASSERT_TRUE(packfile_table_push("preload_items"));
    ASSERT_TRUE(packfile_table_push("PRELOAD_ITEMS"));
    EXPECT_EQ(packfile_temporary_depth(), 1u);
    packfile_table_pop();
    EXPECT_TRUE(readable("preload_items"));
    packfile_table_pop();
    EXPECT_FALSE(readable("preload_items"));
}

TEST_F(packfile_table, named_mounts_open_and_exists)
{
    write_archive("player_morph");
    write_archive("kmz_city_missions");
    write_archive("preload_anim");
    EXPECT_TRUE(packfile_table_exists("player_morph"));
    EXPECT_FALSE(packfile_table_exists("high_mips_1"));

    ASSERT_TRUE(packfile_table_mount_named("player_morph", nullptr, true, nullptr, nullptr));
    EXPECT_EQ(packfile_temporary_depth(), 1u);
    EXPECT_TRUE(readable("player_morph"));
    packfile_table_unmount_temporary();
    EXPECT_EQ(packfile_temporary_depth(), 0u);

    ASSERT_TRUE(packfile_table_mount_named("kmz_city_missions", nullptr, false, nullptr, nullptr));
    EXPECT_NE(packfile_find_by_name("kmz_city_missions.qpf_pc")->flags & PACKFILE_MARK_400, 0u);
    EXPECT_FALSE(packfile_table_mount_named("high_mips_1", nullptr, false, nullptr, nullptr));

    virtual_mempool* pool = common_page_pool()->pool_manager_get_pool("preload test", 1 << 20);
    ASSERT_NE(pool, nullptr);
    packfile_record* record = nullptr;
    ASSERT_TRUE(packfile_table_open("preload_anim", pool, &record));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->entry_count, 1u);
    EXPECT_NE(record->data, nullptr);
    packfile_unmount_top();
    common_page_pool()->pool_manager_release_pool(pool);
}

TEST_F(packfile_table, sound_boot_bank_that_fails_to_load_gives_its_pool_back)
{
    write_all_archives();
    ASSERT_TRUE(packfile_table_mount_gameplay());
    EXPECT_FALSE(packfile_table_soundboot_held());
    EXPECT_EQ(pregame_memory_depth(), 0);
    packfile_table_pop_final();
    EXPECT_EQ(pregame_memory_depth(), 0);
}

}  // namespace
