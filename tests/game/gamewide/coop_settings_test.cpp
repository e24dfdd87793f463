#include "game/gamewide/coop_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/gameplay/notoriety/lockdown.h"
#include "game/gamewide/coop_test_session.h"
#include "game/gamewide/gameplay_state.h"
#include "game/interface/hud/friendly_fire_hud.h"
#include "game/interface/hud/hud_messages.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/level/level_settings.h"
#include "game/missions/missions_level.h"
#include "game/multi/multi_core/multi_core_global_sync.h"
#include "game/multi/multi_core/multi_session_support.h"
#include "game/multi/multi_game/coop_dialog.h"
#include "lib/jolib/util/hash/checksum.h"

namespace {

class coop_settings_test : public ::testing::Test {
protected:
    void SetUp() override { coop_settings_reset(); }
    void TearDown() override
    {
        coop.leave();
        coop_settings_reset();
        lockdown_reset();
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

TEST_F(coop_settings_test, grisk_notoriety_locks_the_city_down_on_the_host_only)
{
    gameplay_grisk_notoriety_set(3);  // no session: this machine decides
    EXPECT_TRUE(lockdown_is_on());
    gameplay_grisk_notoriety_set(0);
    EXPECT_FALSE(lockdown_is_on());

    coop.join(true);
    gameplay_grisk_notoriety_set(255);
    EXPECT_TRUE(lockdown_is_on());
    gameplay_grisk_notoriety_set(0);

    coop.join(false);
    gameplay_grisk_notoriety_set(2);
    EXPECT_EQ(gameplay_grisk_notoriety_get(), 2);
    EXPECT_FALSE(lockdown_is_on());
}

TEST_F(coop_settings_test, the_coop_dialog_is_present_while_its_box_is_open)
{
    EXPECT_FALSE(game_dialog_present());
    dialog_box* const box = dialog_box_create_message("title", "text", nullptr, nullptr, false);
    ASSERT_NE(box, nullptr);
    coop_dialog_set(box);
    EXPECT_TRUE(game_dialog_present());
    // Closed by someone else: its record may already serve another box.
    dialog_box_close(box, true);
    dialog_box* const other = dialog_box_create_message("other", "text", nullptr, nullptr, false);
    EXPECT_FALSE(game_dialog_present());
    dialog_box_close(other, true);

    dialog_box* const again = dialog_box_create_message("title", "text", nullptr, nullptr, false);
    coop_dialog_set(again);
    coop_dialog_close();
    EXPECT_FALSE(game_dialog_present());
    EXPECT_EQ(dialog_box_from_handle(again->handle), nullptr);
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
        {"kmz_city", false, LEVEL_SETTINGS_FLAG_RESUME, true, true},
        {"KMZ_CITYx", false, LEVEL_SETTINGS_FLAG_SAVE_GAME, true, true},
        {"kmz_cit", false, LEVEL_SETTINGS_FLAG_RESUME, true, false},
        {"kmz_city", true, LEVEL_SETTINGS_FLAG_RESUME, true, false},
        {"kmz_city", false, 0x02, true, false},
        {"kmz_city", false, LEVEL_SETTINGS_FLAG_RESUME, false, false},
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

namespace {

// This machine is a client of a session that the member with index 1
// hosts, which owns the synced settings and has started "synced_resource".
class coop_synced_settings_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        coop_settings_reset();
        session = host_session();
        host = add_member(session, 1, 5001);
        start_global_sync_with(host);
        session->host = host;
        gameplay_synced_settings_register();
        hud_messages_clear(0);
    }
    void TearDown() override
    {
        global_sync_shutdown();
        coop_settings_reset();
        hud_messages_clear(0);
        session_fixture::TearDown();
    }

    // The host announces the block anew with these bytes (a "global"
    // message: kind 2, the per-byte flag, one changed-bit per byte against
    // zeros, the id, the length and the changed bytes), written by hand.
    void host_announces(const char* name, const std::vector<uint8_t>& block)
    {
        const uint16_t id = static_cast<uint16_t>(checksum_str(name).value & 0xFFFFu);
        uint8_t first = 0x0A;
        std::vector<uint8_t> changed;
        for (size_t i = 0; i < block.size(); ++i) {
            if (block[i] != 0) {
                first = static_cast<uint8_t>(first | (0x10 << i));
                changed.push_back(block[i]);
            }
        }
        multi_test::bytes body = {first, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                                  static_cast<uint8_t>(block.size())};
        body.insert(body.end(), changed.begin(), changed.end());
        multi_test::bytes message = {MULTI_TYPE_GLOBAL, static_cast<uint8_t>(body.size() + 2), 0, 0, 0};
        message.insert(message.end(), body.begin(), body.end());
        multi_test::reader r(message);
        multi_sender sender{&host->address, host};
        global_sync_handle_message(&r.packet, &sender);
    }

    multi_session* session = nullptr;
    multi_connection* host = nullptr;
};

TEST_F(coop_synced_settings_test, a_partners_friendly_fire_is_taken_only_from_0_to_2_and_shows_its_message)
{
    friendly_fire_hud_show();  // the lobby is open
    EXPECT_EQ(friendly_fire_hud_value(), 1);
    host_announces("murrow_pell", {2, 0, 0, 0});
    EXPECT_EQ(friendly_fire_hud_value(), 1);
    EXPECT_EQ(coop_friendly_fire_get(), 2);
    ASSERT_EQ(hud_message_count(), 1u);
    EXPECT_EQ(std::u16string(hud_message_at(0)->text),
              u"Friendly fire light turned on!\nYou can now deal some damage to your partner.");

    host_announces("murrow_pell", {3, 0, 0, 0});
    EXPECT_EQ(coop_friendly_fire_get(), 2);
    host_announces("murrow_pell", {0, 0, 0, 0x80});  // negative
    EXPECT_EQ(coop_friendly_fire_get(), 2);
    EXPECT_EQ(hud_message_count(), 1u);
    EXPECT_EQ(friendly_fire_hud_value(), 1);

    host_announces("murrow_pell", {0, 0, 0, 0});
    EXPECT_EQ(coop_friendly_fire_get(), 0);
    EXPECT_EQ(friendly_fire_hud_value(), 2);
    host_announces("murrow_pell", {1, 0, 0, 0});
    EXPECT_EQ(friendly_fire_hud_value(), 0);
    friendly_fire_hud_hide();
    host_announces("murrow_pell", {2, 0, 0, 0});
    EXPECT_EQ(friendly_fire_hud_value(), -1);
    ASSERT_EQ(hud_message_count(), 4u);
    EXPECT_EQ(std::u16string(hud_message_at(1)->text),
              u"Friendly fire turned off!\nYou can no longer damage your partner.");
    EXPECT_STREQ(coop_friendly_fire_text_id(1), "COOP_FREINDLY_FIRE_ON");
}

TEST_F(coop_synced_settings_test, a_partners_flags_read_as_0_or_1_and_the_notoriety_is_handed_on)
{
    host_announces("grisk_active", {0x7F});
    host_announces("quellers_hated", {0xFF});
    host_announces("grisk_notoriety", {4});
    EXPECT_EQ(gameplay_grisk_active_get(), 1);
    EXPECT_EQ(gameplay_quellers_hated_get(), 1);
    EXPECT_EQ(gameplay_grisk_notoriety_get(), 4);
    EXPECT_FALSE(lockdown_is_on());  // only the host locks the city down
    host_announces("grisk_active", {0});
    EXPECT_EQ(gameplay_grisk_active_get(), 0);
}

}  // namespace
