#include "game/gamewide/coop_settings.h"

#include <gtest/gtest.h>

#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/gamewide/coop_test_session.h"
#include "game/gamewide/gameplay_state.h"
#include "game/level/level_settings.h"
#include "game/missions/missions_level.h"

namespace {

class coop_settings_test : public ::testing::Test {
protected:
    void SetUp() override { coop_settings_reset(); }
    void TearDown() override
    {
        coop.leave();
        coop_settings_reset();
    }

    coop_test_session coop;
};

TEST_F(coop_settings_test, the_join_type_maps_to_the_session_value_and_a_client_cannot_change_it)
{
    const int32_t session_values[][2] = {{0, 0}, {1, 1}, {2, 3}, {3, 0}, {-1, 0}};
    for (const auto& row : session_values) {
        EXPECT_EQ(coop_join_type_session_value(row[0]), row[1]) << row[0];
    }

    EXPECT_EQ(coop_join_type_get(), 1);
    coop_join_type_set(2);  // no session: this machine decides
    EXPECT_EQ(coop_join_type_get(), 2);

    coop.join(false);
    coop_join_type_set(0);
    coop_friendly_fire_set(2);
    EXPECT_EQ(coop_join_type_get(), 2);
    EXPECT_EQ(coop_friendly_fire_get(), 1);

    coop.join(true);
    coop_join_type_set(0);
    coop_friendly_fire_set(2);
    EXPECT_EQ(coop_join_type_get(), 0);
    EXPECT_EQ(coop_friendly_fire_get(), 2);
    EXPECT_EQ(coop.session.pending_settings.permission, coop_join_type_session_value(0));
}

TEST_F(coop_settings_test, the_start_flags_exclude_each_other_and_answer_the_two_queries)
{
    coop_starting_live_set(true);
    coop_starting_syslink_set(true);
    EXPECT_FALSE(coop_starting_live());
    EXPECT_TRUE(coop_starting_syslink());
    coop_starting_live_set(true);
    EXPECT_TRUE(coop_starting_live());
    EXPECT_FALSE(coop_starting_syslink());
    coop_starting_syslink_set(false);  // clearing one leaves the other
    EXPECT_TRUE(coop_starting_live());

    struct query_case {
        const char* name;
        int role;  // 0 no session, 1 host, 2 client
        bool starting;
        bool client_or_starting;
        bool host_idle;
    };
    const query_case cases[] = {
        {"no session", 0, false, false, false}, {"no session, starting", 0, true, true, false},
        {"host", 1, false, false, true},        {"host, starting", 1, true, true, false},
        {"client", 2, false, true, false},
    };
    for (const query_case& c : cases) {
        coop_settings_reset();
        coop.leave();
        if (c.role != 0) {
            coop.join(c.role == 1);
        }
        coop_starting_live_set(c.starting);
        EXPECT_EQ(coop_client_or_starting(), c.client_or_starting) << c.name;
        EXPECT_EQ(coop_host_idle(), c.host_idle) << c.name;
    }
}

TEST(game_is_in_opening, needs_the_city_no_horde_mode_a_new_or_restored_level_and_the_missions)
{
    struct opening_case {
        const char* world;
        bool horde;
        uint32_t flags;
        bool story;
        bool opening;
    };
    const opening_case cases[] = {
        {"kmz_city", false, LEVEL_SETTINGS_FLAG_NEW_GAME, true, true},
        {"KMZ_CITYx", false, LEVEL_SETTINGS_FLAG_RESTORE, true, true},
        {"kmz_cit", false, LEVEL_SETTINGS_FLAG_NEW_GAME, true, false},
        {"kmz_city", true, LEVEL_SETTINGS_FLAG_NEW_GAME, true, false},
        {"kmz_city", false, 0x02, true, false},
        {"kmz_city", false, LEVEL_SETTINGS_FLAG_NEW_GAME, false, false},
    };
    for (const opening_case& c : cases) {
        world_loaded_name_set(c.world);
        horde_mode_set_on(c.horde);
        level_settings_get()->flags = c.flags;
        mission_story_forced_set(c.story);
        EXPECT_EQ(game_is_in_opening(), c.opening) << c.world << " " << c.horde << " " << c.flags << " " << c.story;
    }
    world_loaded_name_set(nullptr);
    horde_mode_set_on(false);
    level_settings_get()->flags = 0;
    mission_story_forced_set(false);
}

}  // namespace
