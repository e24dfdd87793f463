#include "game/gamewide/preload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "support/packfile_dir.h"

namespace {

struct seen_file {
    std::string kind;
    std::string name;
    std::string data;
};
std::vector<seen_file> g_seen;

template <int kind_tag>
bool record_file(const packfile_entry* file, void* data)
{
    static const char* const kinds[] = {"rig", "sim", "anim"};
    g_seen.push_back({kinds[kind_tag], file->name != nullptr ? file->name : "",
                      std::string(static_cast<const char*>(data), file->size)});
    return kind_tag != 1;  // the preload ignores what handlers answer
}

class preload : public packfile_dir_test {
protected:
    void SetUp() override
    {
        packfile_dir_test::SetUp();
        jolib_set_default_pool(&scratch);
        preload_handlers_clear();
        ASSERT_TRUE(preload_handler_register(".rig", record_file<0>));
        ASSERT_TRUE(preload_handler_register(".sim_pc", record_file<1>));
        ASSERT_TRUE(preload_handler_register(".anim", record_file<2>));
        g_seen.clear();
    }
    void TearDown() override
    {
        packfile_unmount_all_temporary();
        jolib_set_default_pool(nullptr);
        preload_handlers_clear();
        packfile_dir_test::TearDown();
    }

    void write_list(const std::string& name, const std::vector<packfile_write_entry>& entries,
                    const packfile_write_options& options = {}) const
    {
        write_archive("cache/" + name + ".qpf_pc", entries, options);
    }

    static packfile_write_entry entry(const std::string& name, const std::string& data)
    {
        return {name, {data.begin(), data.end()}};
    }

    fixed_mempool<256 * 1024> scratch{"scratch", 16};
    fixed_mempool<256 * 1024> pool{"preload", 16};
};

TEST_F(preload, handler_table_matches_prefixes_without_case)
{
    struct find_case {
        const char* extension;
        int32_t kind;
    };
    const find_case cases[] = {
        {".rig_pc", 0}, {".RIG", 0},  {".sim_pc", 1}, {".anim_pc", 2}, {".Anim", 2},
        {".ri", -1},    {".sim", -1}, {"rig", -1},    {"", -1},        {nullptr, -1},
    };
    for (const find_case& c : cases) {
        EXPECT_EQ(preload_handler_find(c.extension), c.kind) << (c.extension != nullptr ? c.extension : "null");
    }
    // A prefix that an entry already matches replaces its handler; a long
    // prefix is cut to ten characters.
    EXPECT_TRUE(preload_handler_register(".RIG_pc", record_file<2>));
    EXPECT_EQ(preload_handler_find(".rig"), 0);
    EXPECT_TRUE(preload_handler_register(".very_long_extension", record_file<0>));
    EXPECT_EQ(preload_handler_find(".very_long"), 3);
    EXPECT_EQ(preload_handler_find(".very_lon"), -1);
}

TEST_F(preload, list_hands_each_file_to_its_handler_in_directory_order)
{
    for (const bool condensed : {false, true}) {
        SCOPED_TRACE(condensed ? "condensed" : "plain");
        g_seen.clear();
        packfile_write_options options;
        options.condensed = condensed;
        options.compressed = condensed;
        write_list("preload_rigs",
                   {entry("male.rig_pc", "rig one"), entry("notes.txt", "skipped"), entry("cape.sim_pc", "cloth"),
                    entry("walk.anim_pc", std::string(5000, 'w')), entry("female.RIG_PC", "rig two")},
                   options);
        pool.release_all();
        ASSERT_TRUE(preload_list_load("preload_rigs", &pool));
        EXPECT_EQ(packfile_temporary_depth(), 1u);
        ASSERT_EQ(g_seen.size(), 4u);
        const seen_file expected[] = {{"rig", "male.rig_pc", "rig one"},
                                      {"sim", "cape.sim_pc", "cloth"},
                                      {"anim", "walk.anim_pc", std::string(5000, 'w')},
                                      {"rig", "female.RIG_PC", "rig two"}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(g_seen[i].kind, expected[i].kind) << i;
            EXPECT_EQ(g_seen[i].name, expected[i].name) << i;
            EXPECT_EQ(g_seen[i].data, expected[i].data) << i;
        }
        // The files stay in the pool after the archive is popped.
        EXPECT_GT(pool.used_bytes(), 5000u);
        packfile_unmount_top();
    }
    EXPECT_FALSE(preload_list_load("preload_anim", &pool));  // not written
    EXPECT_FALSE(preload_list_load("../preload_rigs", &pool));
    EXPECT_FALSE(preload_anims_load());
}

TEST_F(preload, file_load_reads_the_whole_file_into_the_pool)
{
    write_file("single.rig_pc", "a whole rig");
    ASSERT_TRUE(preload_file_load("single.rig_pc", &pool, 0));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].data, "a whole rig");
    EXPECT_TRUE(pool.owns(pool.last));

    EXPECT_FALSE(preload_file_load("missing.rig_pc", &pool, 0));
    EXPECT_FALSE(preload_file_load("single.rig_pc", &pool, 7));  // no such kind
    fixed_mempool<8> tiny("tiny", 1);
    EXPECT_FALSE(preload_file_load("single.rig_pc", &tiny, 0));
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(preload, rig_list_takes_rig_names_with_the_platform_extension)
{
    const std::string name_60 = std::string(56, 'r') + ".rig";  // 60 characters
    const std::string name_64 = std::string(60, 'q') + ".rig";  // 64 characters
    const std::string name_65 = std::string(61, 'x') + ".rig";
    write_file("preload_anim.tbl", "\"hero.rig\"\n\"walk.anim\"  \"Boss.rig\"\n\"" + name_60 + "\"\n\"" + name_64 +
                                       "\"\n\"" + name_65 + "\"\n\"npc.rigx\"\n#End\n\"after_end.rig\"\n");
    struct platform_case {
        int32_t platform;
        const char* hero;
        bool long_name_fits;  // 56 + ".rig_xbox2" is 66 characters
    };
    const platform_case cases[] = {{0, "hero.rig_pc", true}, {2, "hero.rig_ps3", true}, {4, "hero.rig_xbox2", false}};
    for (const platform_case& c : cases) {
        SCOPED_TRACE(c.platform);
        static fixed_mempool<64 * 1024> table_pool("rig list", 16);
        table_pool.release_all();
        string_hash_table list("rig list");
        ASSERT_TRUE(string_hash_table_init(&list, 8, &table_pool, 4096));
        fixed_mempool<4096> names("rig names", 1);
        const uint32_t added = rig_list_load(&list, &names, c.platform);
        EXPECT_EQ(string_hash_table_find_value(&list, c.hero), 1);
        EXPECT_EQ(string_hash_table_find_value(&list, "walk.anim"), -1);
        EXPECT_EQ(string_hash_table_find_value(&list, "after_end.rig_pc"), -1);
        // The 64-character name never fits with a longer extension; the
        // 60-character one fits unless the extension is long.
        const std::string long_60 = name_60.substr(0, name_60.size() - 3) + (c.platform == 0   ? "rig_pc"
                                                                             : c.platform == 2 ? "rig_ps3"
                                                                                               : "rig_xbox2");
        EXPECT_EQ(string_hash_table_find_value(&list, long_60.c_str()), c.long_name_fits ? 1 : -1);
        EXPECT_EQ(added, c.long_name_fits ? 3u : 2u);
    }
    string_hash_table list("rig list");
    fixed_mempool<4096> names("rig names", 1);
    EXPECT_EQ(rig_list_load(&list, &names, 7), 0u);
    std::filesystem::remove(root / "preload_anim.tbl");
    EXPECT_EQ(rig_list_load(&list, &names, 0), 0u);
}

}  // namespace
