// The game's audio start-up and shutdown on a machine without a sound card:
// the library starts on SDL's dummy driver and its shutdown leaves no thread,
// no device and no memory behind; the sound follows the window's focus and
// size; a library that cannot start leaves the game silent with one warning.
#include "game/audio/game_audio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/gamewide/named_pools.h"
#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_globals.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/audio/audio.h"
#include "platform/window/window.h"
#include "support/content_dir.h"
#include "support/debug_capture.h"

namespace {

class game_audio_start : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        const char* const driver = std::getenv("SDL_AUDIODRIVER");
        had_driver = driver != nullptr;
        previous_driver = had_driver ? driver : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        thread_table_init(nullptr, nullptr);
        xml_table_set_pool_manager(common_page_pool());
        ASSERT_TRUE(audio_select_backend(audio_backend::engine));
        audio_select_device(audio_device_kind::sdl);
        audiolib_test_manual_threads(false);
    }

    void TearDown() override
    {
        game_audio_shutdown();
        memory_release_game_pools();
        xml_table_set_pool_manager(nullptr);
        if (had_driver) {
            setenv("SDL_AUDIODRIVER", previous_driver.c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
        content_dir_test::TearDown();
    }

    bool had_driver = false;
    std::string previous_driver;
};

TEST_F(game_audio_start, starts_on_the_dummy_driver_and_its_shutdown_leaves_nothing_behind)
{
    memory_create_game_pools(nullptr);
    auto* const pool = dynamic_cast<mempool*>(game_pool_find("audio"));
    ASSERT_NE(pool, nullptr);
    debug_warning_capture warnings;
    // Twice: a second start after the shutdown finds everything as at first.
    for (int round = 0; round < 2; ++round) {
        game_audio_init();
        EXPECT_TRUE(game_audio_initialised()) << round;
        EXPECT_TRUE(game_audio_sound_output()) << round;
        ASSERT_TRUE(audiolib_initialised()) << round;
        EXPECT_STREQ(audio_sdl_driver(), "dummy") << round;
        const uint64_t threads[2] = {audiolib_main_thread_handle(), audiolib_callback_thread_handle()};
        EXPECT_NE(threads[0], THREAD_HANDLE_NONE) << round;
        EXPECT_NE(threads[1], THREAD_HANDLE_NONE) << round;
        EXPECT_GT(pool->used_bytes(), 0u) << round;

        game_audio_shutdown();
        EXPECT_FALSE(game_audio_initialised()) << round;
        EXPECT_FALSE(audiolib_initialised()) << round;
        EXPECT_TRUE(thread_exit_code(threads[0], nullptr)) << round;
        EXPECT_TRUE(thread_exit_code(threads[1], nullptr)) << round;
        EXPECT_STREQ(audio_sdl_driver(), "") << round;
        EXPECT_EQ(pool->used_bytes(), 0u) << round;
    }
    EXPECT_EQ(warnings.lines.size(), 0u);
}

TEST_F(game_audio_start, the_sound_follows_the_window)
{
    os_window_setup(u"SkylineGameAudioTest", u"game audio test", false, true);
    ASSERT_TRUE(os_create_window(640, 360, false, false, -1));
    os_inject_focus(true);
    pump_messages();
    memory_create_game_pools(nullptr);
    game_audio_init();
    ASSERT_TRUE(audiolib_initialised());
    EXPECT_TRUE(audiolib_get_output_enabled());
    struct step {
        void (*inject)();
        bool enabled;
    };
    const step steps[] = {
        {[] { os_inject_focus(false); }, false},
        {[] { os_inject_focus(true); }, true},
        {[] { os_inject_size(os_size_kind::minimized, 0); }, false},
        {[] { os_inject_size(os_size_kind::restored, 360); }, true},
        {[] { os_inject_size(os_size_kind::minimized, 0); }, false},
        {[] { os_inject_size(os_size_kind::maximized, 720); }, true},
    };
    int index = 0;
    for (const step& s : steps) {
        s.inject();
        pump_messages();
        EXPECT_EQ(audiolib_get_output_enabled(), s.enabled) << index++;
    }
    game_audio_shutdown();
    // Once shut down, the window no longer switches anything.
    os_inject_focus(false);
    os_inject_focus(true);
    pump_messages();
    EXPECT_FALSE(audiolib_get_output_enabled());
    os_destroy_window();
}

TEST_F(game_audio_start, a_library_that_cannot_start_leaves_the_game_silent_with_one_line)
{
    game_audio_shutdown();  // before any start-up: nothing to do
    debug_warning_capture warnings;
    game_audio_init();  // no game pools: no "audio" pool
    EXPECT_TRUE(game_audio_initialised());
    EXPECT_FALSE(game_audio_sound_output());
    EXPECT_FALSE(audiolib_initialised());
    EXPECT_STREQ(audio_sdl_driver(), "");
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find("without sound"), std::string::npos) << warnings.lines[0];
    game_audio_shutdown();
    EXPECT_FALSE(game_audio_initialised());
    EXPECT_EQ(warnings.lines.size(), 1u);
}

}  // namespace
