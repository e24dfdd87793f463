#include <gtest/gtest.h>

#include "game/gamewide/game_state.h"
#include "game/interface/city_load_state.h"
#include "game/interface/display_settings.h"
#include "game/interface/hud/async_teleport.h"
#include "game/interface/ingame/ingame_menu_state.h"
#include "game/interface/logo_videos.h"
#include "game/interface/synced_pause_state.h"
#include "game/interface/ui_host_tables.h"
#include "game/interface/ui_project.h"
#include "game/interface/video_state.h"
#include "game/multi/multi_game/session_state.h"
#include "lib/interfacelib/kael_host.h"
#include "lib/interfacelib/kael_system.h"

namespace {

TEST(boot_services, start_up_registers_each_state_as_a_plain_state)
{
    const struct {
        void (*reg)();
        game_state_id id;
    } cases[] = {
        {session_state_register, GAME_STATE_SESSION},         {city_load_state_register, GAME_STATE_CITY_LOAD},
        {ingame_menu_state_register, GAME_STATE_INGAME_MENU}, {video_state_register, GAME_STATE_VIDEO},
        {async_teleport_register, GAME_STATE_TELEPORT},       {synced_pause_state_register, GAME_STATE_SYNCED_PAUSE},
    };
    for (const auto& c : cases) {
        c.reg();
        EXPECT_TRUE(game_state_is_registered(c.id)) << c.id;
        EXPECT_FALSE(game_state_is_overlay(c.id)) << c.id;
    }
}

TEST(boot_services, ui_functions_keep_the_last_value_of_known_names_only)
{
    ui_function_calls_clear();
    float value = -1.0f;
    EXPECT_FALSE(ui_function_last_value("Main_menu_gameboot_complete", &value));
    EXPECT_TRUE(ui_function_call("Main_menu_gameboot_complete", 0.25f));
    EXPECT_TRUE(ui_function_call("Main_menu_gameboot_complete", 0.5f));
    EXPECT_TRUE(ui_function_last_value("Main_menu_gameboot_complete", &value));
    EXPECT_EQ(value, 0.5f);
    EXPECT_FALSE(ui_function_call("Some_other_function", 1.0f));
    EXPECT_FALSE(ui_function_last_value("Some_other_function", &value));
    ui_function_calls_clear();
}

TEST(boot_services, the_ui_starts_with_the_games_host_tables)
{
    ui_project_init();
    EXPECT_TRUE(kael_host_tables_ready());
    EXPECT_TRUE(kael_is_initialized());
    // What the game serves so far, through the UI's own entry points.
    EXPECT_EQ(kael_text_by_key("NO_SUCH_TAG"), nullptr);  // no string tables loaded
    EXPECT_EQ(kael_text_by_hash(0xDEADBEEFu), nullptr);
    const kael_resource_table* resources = kael_resources();
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(resources->load_bitmap, nullptr);
    EXPECT_EQ(resources->load_bitmap(""), -1);
    EXPECT_EQ(resources->load_bitmap("no_such_bitmap"), -1);
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_NE(resources->bitmap_size, nullptr);
    EXPECT_TRUE(resources->bitmap_size(&width, &height, -1));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 10);
    const kael_audio_table* audio = kael_audio();
    ASSERT_NE(audio, nullptr);
    uint32_t playing = 7;
    EXPECT_FALSE(audio->play(1234u, &playing));  // no audio library running
    EXPECT_EQ(playing, 7u);
    ASSERT_NE(kael_strings(), nullptr);
    EXPECT_EQ(kael_strings()->allocate, ui_host_string_alloc);
}

TEST(boot_services, logo_sequence_is_done_at_once_with_or_without_the_skip_setting)
{
    for (const bool skip : {true, false}) {
        display_settings_set_skip_intro_video(skip);
        logo_videos_start();
        EXPECT_TRUE(logo_videos_done()) << skip;
        logo_videos_stop();
    }
}

}  // namespace
