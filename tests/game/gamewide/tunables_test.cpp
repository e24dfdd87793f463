#include "game/gamewide/tunables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/level/package_manager.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "support/content_dir.h"

namespace {

bool t_flag = false;
bool t_flag_text = false;
float t_speed = 1.0f;
int32_t t_half = 7;
int32_t t_negative = 7;
int32_t t_untouched = 42;
float t_vector[4] = {};
bool t_second_owner = false;

tweak_var v_flag, v_flag_text, v_speed, v_half, v_negative, v_untouched, v_vector, v_duplicate;
[[maybe_unused]] const bool tunables_registered = [] {
    tweak_register_bool(&v_flag, "Test_flag", &t_flag);
    tweak_register_bool(&v_flag_text, "Test_flag_text", &t_flag_text);
    tweak_register_float(&v_speed, "Test_speed", &t_speed);
    tweak_register_int(&v_half, "Test_half", &t_half);
    tweak_register_int(&v_negative, "Test_negative", &t_negative);
    tweak_register_int(&v_untouched, "Test_untouched", &t_untouched);
    tweak_register_vector(&v_vector, "Test_vector", t_vector);
    // A second variable under a taken name is never written.
    tweak_register_bool(&v_duplicate, "TEST_FLAG", &t_second_owner);
    return true;
}();

std::string row(const char* name, const char* value, const char* framework = nullptr)
{
    std::string s = "<Tweak_Table_Entry><Name>" + std::string(name) + "</Name><Value>" + value + "</Value>";
    if (framework) {
        s += "<Framework>" + std::string(framework) + "</Framework>";
    }
    return s + "</Tweak_Table_Entry>\n";
}

std::string table(const std::string& rows)
{
    return "<root><Table>\n" + rows + "</Table></root>\n";
}

class tunables : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        xml_table_set_pool_manager(common_page_pool());
        t_flag = false;
        t_flag_text = false;
        t_speed = 1.0f;
        t_half = 7;
        t_negative = 7;
        t_untouched = 42;
        std::memset(t_vector, 0, sizeof(t_vector));
        t_second_owner = false;
        Busted_cost = 0.0f;
    }
    void TearDown() override
    {
        xml_table_set_pool_manager(nullptr);
        content_dir_test::TearDown();
    }
};

TEST_F(tunables, registration_and_case_insensitive_lookup)
{
    EXPECT_GE(tweak_find("busted_cost"), 0);
    EXPECT_GE(tweak_find("DEATH_COST"), 0);
    EXPECT_EQ(tweak_find("test_flag"), tweak_find("Test_Flag"));
    EXPECT_EQ(tweak_find("no_such_tunable"), -1);
    EXPECT_EQ(tweak_find(nullptr), -1);
    EXPECT_EQ(tweak_registry_get()->vars[tweak_find("test_flag")], &v_flag);
    // The duplicate record was filled but not added.
    EXPECT_STREQ(v_duplicate.name, "TEST_FLAG");
}

TEST_F(tunables, game_table_overrides_by_name_with_the_conversions)
{
    write_file("tweak_table.xtbl",
               table(row("busted_COST", "250") + row("test_flag", "0.5") + row("Test_flag_text", "yes") +
                     row("Test_speed", "-3.25", "main") + row("Test_half", "0.5") + row("Test_negative", "-2.7") +
                     row("Test_vector", "1.5") + row("Unknown_tunable", "9") +
                     row("Test_untouched", "5", "other_framework") + row("Test_speed", "2.5", "MAIN")));
    tweak_table_load();
    EXPECT_EQ(Busted_cost, 250.0f);
    EXPECT_TRUE(t_flag);
    EXPECT_FALSE(t_second_owner);
    EXPECT_TRUE(t_flag_text);  // not a number: set
    EXPECT_EQ(t_speed, 2.5f);  // the later row wins
    EXPECT_EQ(t_half, 0);
    EXPECT_EQ(t_negative, -2);
    for (const float lane : t_vector) {
        EXPECT_EQ(lane, 1.5f);
    }
    EXPECT_EQ(t_untouched, 42);  // another framework's row

    // Zero clears a bool; a missing table changes nothing.
    write_file("tweak_table.xtbl", table(row("Test_flag", "0")));
    tweak_table_load();
    EXPECT_FALSE(t_flag);
    std::filesystem::remove(root / "tweak_table.xtbl");
    tweak_table_load();
    EXPECT_EQ(t_half, 0);
}

TEST_F(tunables, null_framework_accepts_every_row)
{
    std::string text = table(row("Test_half", "3", "anything") + row("Test_negative", "4"));
    xml_element* parsed = xml_table_parse_from_memory(text.data(), text.size(), nullptr);
    ASSERT_NE(parsed, nullptr);
    tweak_table_apply(parsed, nullptr);
    xml_table_release(parsed);
    EXPECT_EQ(t_half, 3);
    EXPECT_EQ(t_negative, 4);
    tweak_table_apply(nullptr, "main");
}

TEST_F(tunables, package_tables_apply_their_own_framework_only)
{
    // A package's table: rows of its own framework apply, "main" rows and
    // rows without a framework do not.
    write_file("dlc1_tweak_table.xtbl",
               table(row("Test_half", "11", "DLC1") + row("Test_negative", "12") + row("Test_speed", "13", "main")));
    write_file("dlc2_tweak_table.xtbl", table(row("Test_untouched", "99", "dlc2")));
    dlc_package installed{};
    std::strcpy(installed.prefix, "dlc1");
    installed.id = 1;
    installed.flags = PACKAGE_FLAG_INSTALLED | PACKAGE_FLAG_MOUNTED;
    dlc_package not_installed = installed;
    std::strcpy(not_installed.prefix, "dlc2");
    not_installed.id = 2;
    not_installed.flags = PACKAGE_FLAG_MOUNTED;
    dlc_package base_id = installed;
    std::strcpy(base_id.prefix, "dlc2");
    base_id.id = 255;
    dlc_package* list[] = {&installed, &not_installed, &base_id, nullptr};
    tweak_tables_load_dlc(list, 4);
    EXPECT_EQ(t_half, 11);
    EXPECT_EQ(t_negative, 7);
    EXPECT_EQ(t_speed, 1.0f);
    EXPECT_EQ(t_untouched, 42);
}

TEST(tunables_registry, registration_beyond_640_is_dropped)
{
    // Fills the process-wide registry: done in a child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static tweak_var records[TWEAK_MAX + 1];
            static char names[TWEAK_MAX + 1][16];
            static int32_t values[TWEAK_MAX + 1];
            int n = 0;
            while (tweak_registry_get()->count < TWEAK_MAX) {
                std::snprintf(names[n], sizeof(names[n]), "fill_%d", n);
                tweak_register_int(&records[n], names[n], &values[n]);
                ++n;
            }
            const bool last_in = tweak_find(names[n - 1]) >= 0;
            std::snprintf(names[n], sizeof(names[n]), "fill_%d", n);
            tweak_register_int(&records[n], names[n], &values[n]);
            const bool dropped = tweak_find(names[n]) < 0 && tweak_registry_get()->count == TWEAK_MAX;
            std::exit(last_in && dropped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
