#include "game/gamewide/gameplay_nags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameplay/notoriety/notoriety.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/missions/mission_queries.h"
#include "game/tutorials/tutorials.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/time/clocks.h"
#include "support/content_dir.h"

namespace {

constexpr int32_t TUTORIAL_TAUNTING = 95;
constexpr int32_t TUTORIAL_CITY_TAKEOVER = 180;
constexpr int32_t TUTORIAL_NOTORIETY = 151;

struct nag_row {
    std::string name;
    std::string nag_time;
    std::string increment = "1";
};

class gameplay_nags_test : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        xml_table_set_pool_manager(common_page_pool());
        tutorials_reset_record();
        notoriety_set_max_level(0);
        mission_set_current_id(MISSION_NONE);
        mission_set_completed(nullptr);
        cutscene_set_playback_state(false, false);
    }
    void TearDown() override
    {
        xml_table_set_pool_manager(nullptr);
        content_dir_test::TearDown();
    }

    void write_tables(const std::vector<nag_row>& rows, const std::string& globals = "")
    {
        std::string text = "<root><Table>";
        for (const nag_row& r : rows) {
            text += "<Nag_Data><Name>" + r.name + "</Name><Nag_Time>" + r.nag_time + "</Nag_Time><Increment>" +
                    r.increment + "</Increment></Nag_Data>";
        }
        write_file(GAMEPLAY_NAGS_TABLE, text + "</Table></root>");
        write_file(GAMEPLAY_NAG_GLOBALS_TABLE, "<root><Table><Nag_Data>" + globals + "</Nag_Data></Table></root>");
    }

    // Every nag far away (1,000 s) except those given.
    void load_with(const std::vector<nag_row>& overrides, const std::string& globals = "")
    {
        static const char* const names[] = {"human_shield",    "cruise_control",  "power_attacks",  "taunting",
                                            "fine_aim",        "sprinting",       "change_clothes", "grenades",
                                            "grenades_pc",     "city_takeover",   "hitman",         "chop_shop",
                                            "weapon_upgraded", "gang_customize",  "cell_rewards",   "crib_stash",
                                            "radio_controls",  "sprint_recharge", "low_ammo",       "notoriety"};
        std::vector<nag_row> rows;
        for (const char* name : names) {
            nag_row row{name, "1000"};
            bool skip = false;
            for (const nag_row& o : overrides) {
                if (o.name == name) {
                    row = o;
                    skip = o.nag_time.empty();
                }
            }
            if (!skip) {
                rows.push_back(row);
            }
        }
        write_tables(rows, globals);
        gameplay_nags_load();
    }

    static std::vector<int32_t> triggered()
    {
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < tutorial_trigger_count(); ++i) {
            ids.push_back(tutorial_trigger_at(i).id);
        }
        return ids;
    }
};

TEST_F(gameplay_nags_test, a_nag_missing_from_the_table_fires_as_soon_as_it_may)
{
    load_with({{"taunting", ""}});
    EXPECT_FALSE(gameplay_nag_get(NAG_TAUNTING).loaded);
    EXPECT_EQ(gameplay_nag_get(NAG_TAUNTING).nag_time_ms, 0);
    gameplay_nags_update(0.033f);
    EXPECT_EQ(triggered(), std::vector<int32_t>{TUTORIAL_TAUNTING});
    EXPECT_EQ(tutorial_trigger_at(0).repeatable, 1);
}

TEST_F(gameplay_nags_test, a_row_that_names_no_nag_ends_the_table)
{
    write_tables({{"HUMAN_SHIELD", "10", "2.5"}, {"bogus", "5"}, {"cruise_control", "20"}});
    gameplay_nags_load();
    EXPECT_TRUE(gameplay_nag_get(NAG_HUMAN_SHIELD).loaded);
    EXPECT_EQ(gameplay_nag_get(NAG_HUMAN_SHIELD).nag_time_ms, 10000);
    EXPECT_EQ(gameplay_nag_get(NAG_HUMAN_SHIELD).increment_ms, 2500);
    EXPECT_FALSE(gameplay_nag_get(NAG_CRUISE_CONTROL).loaded);
}

TEST_F(gameplay_nags_test, huge_table_times_are_clamped_to_the_int_range)
{
    load_with({{"fine_aim", "1000000000.0", "-1000000000.0"}});
    EXPECT_EQ(gameplay_nag_get(NAG_FINE_AIM).nag_time_ms, 2147483647);
    EXPECT_EQ(gameplay_nag_get(NAG_FINE_AIM).increment_ms, -2147483647 - 1);
}

TEST_F(gameplay_nags_test, notoriety_nag_needs_sixty_seconds_of_being_wanted)
{
    load_with({{"notoriety", "100"}});
    EXPECT_EQ(gameplay_nag_get(NAG_NOTORIETY).counter_ms, 40000u);
    for (int i = 0; i < 200; ++i) {  // not wanted: the last minute is held back
        gameplay_nags_update(1.0f);
    }
    EXPECT_EQ(gameplay_nag_get(NAG_NOTORIETY).counter_ms, 40000u);
    EXPECT_TRUE(triggered().empty());

    notoriety_set_max_level(2);
    for (int i = 0; i < 59; ++i) {
        gameplay_nags_update(1.0f);
    }
    EXPECT_TRUE(triggered().empty());
    gameplay_nags_update(1.0f);
    EXPECT_EQ(triggered(), std::vector<int32_t>{TUTORIAL_NOTORIETY});
}

TEST_F(gameplay_nags_test, no_nag_but_notoriety_shows_while_wanted)
{
    load_with({{"city_takeover", "1"}});
    notoriety_set_max_level(1);
    gameplay_nags_update(2.0f);
    EXPECT_TRUE(triggered().empty());
    // It stays one second short of due while it cannot show.
    EXPECT_EQ(gameplay_nag_get(NAG_CITY_TAKEOVER).counter_ms, 0u);
    notoriety_set_max_level(0);
    gameplay_nags_update(1.0f);
    EXPECT_EQ(triggered(), std::vector<int32_t>{TUTORIAL_CITY_TAKEOVER});
}

TEST_F(gameplay_nags_test, a_negative_counter_is_due_at_once)
{
    load_with({{"notoriety", "30"}});
    EXPECT_EQ(static_cast<int32_t>(gameplay_nag_get(NAG_NOTORIETY).counter_ms), -30000);
    gameplay_nags_update(0.01f);
    EXPECT_EQ(triggered(), std::vector<int32_t>{TUTORIAL_NOTORIETY});
}

TEST_F(gameplay_nags_test, one_nag_at_a_time_and_none_while_a_mission_or_cutscene_runs)
{
    load_with({{"taunting", "0.5"}, {"fine_aim", "0.5"}}, "<Nag_display_postpone_s>10</Nag_display_postpone_s>");
    gameplay_nag_add_time(NAG_TAUNTING, 1.0f);
    gameplay_nag_add_time(NAG_FINE_AIM, 1.0f);
    cutscene_set_playback_state(true, true);
    gameplay_nags_update(0.01f);
    cutscene_set_playback_state(false, false);
    EXPECT_TRUE(triggered().empty());

    mission_set_current_id(3);
    gameplay_nags_update(0.01f);
    mission_set_current_id(MISSION_NONE);
    EXPECT_TRUE(gameplay_nags_postponed());
    clocks_advance(30000.0f);
    EXPECT_FALSE(gameplay_nags_postponed());

    gameplay_nags_update(0.01f);
    EXPECT_EQ(triggered(), std::vector<int32_t>{TUTORIAL_TAUNTING});
    gameplay_nags_update(0.01f);
    EXPECT_EQ(triggered().size(), 1u);
    clocks_advance(10000.0f);
    gameplay_nags_update(0.01f);
    EXPECT_EQ(triggered(), (std::vector<int32_t>{TUTORIAL_TAUNTING, 80}));
}

TEST_F(gameplay_nags_test, an_increment_counts_once_per_period)
{
    load_with({{"sprinting", "1000", "5"}});
    gameplay_nag_add_time(NAG_SPRINTING, 0.0f);
    gameplay_nag_add_time(NAG_SPRINTING, -1.0f);
    EXPECT_EQ(gameplay_nag_get(NAG_SPRINTING).counter_ms, 5000u);
    clocks_advance(5000.0f);
    gameplay_nag_add_time(NAG_SPRINTING, 0.0f);
    EXPECT_EQ(gameplay_nag_get(NAG_SPRINTING).counter_ms, 10000u);
    gameplay_nag_add_time(NAG_SPRINTING, 0.25f);
    EXPECT_EQ(gameplay_nag_get(NAG_SPRINTING).counter_ms, 10250u);
    gameplay_nag_reset(NAG_SPRINTING);
    EXPECT_EQ(gameplay_nag_get(NAG_SPRINTING).counter_ms, 0u);
}

TEST_F(gameplay_nags_test, counters_save_and_restore_in_table_order)
{
    load_with({});
    uint32_t saved[GAMEPLAY_NAG_COUNT];
    for (int32_t i = 0; i < GAMEPLAY_NAG_COUNT; ++i) {
        saved[i] = 0xFFFF0000u + static_cast<uint32_t>(i);
    }
    gameplay_nags_restore_counters(saved);
    uint32_t back[GAMEPLAY_NAG_COUNT] = {};
    gameplay_nags_save_counters(back);
    for (int32_t i = 0; i < GAMEPLAY_NAG_COUNT; ++i) {
        EXPECT_EQ(back[i], saved[i]);
        EXPECT_EQ(gameplay_nag_get(i).counter_ms, saved[i]);
    }
}

TEST_F(gameplay_nags_test, missing_tables_leave_every_nag_at_zero)
{
    gameplay_nags_load();
    EXPECT_FALSE(gameplay_nag_get(NAG_HUMAN_SHIELD).loaded);
    EXPECT_EQ(static_cast<int32_t>(gameplay_nag_get(NAG_NOTORIETY).counter_ms), -60000);
    EXPECT_EQ(static_cast<int32_t>(gameplay_nag_get(NAG_LOW_AMMO).counter_ms), -1000);
}

}  // namespace
