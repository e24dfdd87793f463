#include "lib/audio/audiolib.h"

#include <gtest/gtest.h>

#include "audiolib_fixture.h"
#include "lib/audio/audiolib_language.h"
#include "lib/audio/audiolib_settings.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

using audiolib_frame = audiolib_fixture;

TEST_F(audiolib_frame, start_up_and_shutdown_make_the_kit_calls_in_order)
{
    ASSERT_EQ(audiolib_init(&settings), 0);
    EXPECT_EQ(take_log(),
              "MemoryMgr::Init() -> 1\n"
              "StreamMgr::Create(1048576) -> 1\n"
              "StreamMgr::SetFileLocationResolver(resolver) -> 1\n"
              "StreamMgr::CreateDevice(granularity 32768, io memory 10485760, scheduler 2, concurrent 18) -> 1\n"
              "SoundEngine::Init() -> 1\n"
              "MusicEngine::Init() -> 1\n"
              "SoundEngine::SetAudioInputCallbacks(set) -> 1\n"
              "SoundEngine::RegisterGameObj(\"Main player\") -> 1\n"
              "SoundEngine::SetDefaultListeners(\"Main player\") -> 1\n"
              "SoundEngine::SetBankLoadIOSettings(1048.58, 100) -> 1\n"
              "SoundEngine::RegisterGameObj(\"1\") -> 1\n"
              "SoundEngine::SetRTPCValue(85C3E987, 0, global, 0 ms) -> 1\n");
    EXPECT_EQ(audiolib_output_channel_count(), 2);
    audiolib_shutdown();
    const std::string stop = take_log();
    // The passes of the playlist's shutdown send the muted volumes; then
    // the 2D object goes and the kit ends in this order.
    EXPECT_TRUE(has(stop, "SoundEngine::SetRTPCValue(10138752, 0, global, 0 ms) -> 1\n"));
    EXPECT_TRUE(has(stop,
                    "SoundEngine::UnregisterGameObj(\"1\") -> 1\n"
                    "SoundEngine::RenderAudio() -> 1\n"
                    "SoundEngine::StopAll(global) -> 1\n"
                    "SoundEngine::ClearPreparedEvents() -> 1\n"
                    "SoundEngine::UnregisterAllGameObj() -> 1\n"
                    "SoundEngine::ClearBanks() -> 1\n"
                    "MusicEngine::Term() -> 1\n"
                    "SoundEngine::Term() -> 1\n"
                    "StreamMgr::SetFileLocationResolver(none) -> 1\n"
                    "StreamMgr::DestroyDevice(0) -> 1\n"
                    "StreamMgr::Destroy() -> 1\n"
                    "MemoryMgr::Term() -> 1\n"));
    EXPECT_FALSE(audiolib_initialised());
    EXPECT_EQ(allocator->used_bytes(), 0u);
}

TEST_F(audiolib_frame, failing_start_ups_return_minus_one_and_shut_down_cleanly)
{
    settings.async_read_poll = nullptr;
    EXPECT_EQ(audiolib_init(&settings), -1);
    EXPECT_EQ(take_log(), "");
    audiolib_shutdown();
    settings.async_read_poll = audiolib_test::async_poll;

    settings.language = 39;
    EXPECT_EQ(audiolib_init(&settings), -1);
    audiolib_shutdown();
    settings.language = 0;

    // Every kit start-up step that can fail.
    for (const char* call : {"MemoryMgr::Init", "StreamMgr::Create", "SoundEngine::Init", "MusicEngine::Init",
                             "SoundEngine::RegisterGameObj", "SoundEngine::SetDefaultListeners"}) {
        SCOPED_TRACE(call);
        audio_recorder_reset();
        audio_recorder_script(call, 2);
        EXPECT_EQ(audiolib_init(&settings), -1);
        audiolib_shutdown();
        EXPECT_EQ(audiolib_main_thread_handle(), THREAD_HANDLE_NONE);
        EXPECT_EQ(audiolib_callback_thread_handle(), THREAD_HANDLE_NONE);
        EXPECT_FALSE(audiolib_kit_ready());
        EXPECT_FALSE(audiolib_initialised());
    }
}

TEST_F(audiolib_frame, language_zero_is_twelve_and_fifteen_is_french)
{
    start();
    EXPECT_EQ(audiolib_language_current(), 12);
    EXPECT_STREQ(audiolib_language_folder(), "");
    audiolib_shutdown();
    settings.language = 15;
    start();
    EXPECT_STREQ(audiolib_language_folder(), "FR");
}

TEST_F(audiolib_frame, the_global_update_sends_only_what_changed_on_even_passes)
{
    write_file("audio_settings.xtbl",
               "<root><Table><global_settings><general_settings><Health_adjust_rate>0.9</Health_adjust_rate>"
               "</general_settings></global_settings></Table></root>");
    start();
    pass();  // the first pass is odd: nothing is sent
    EXPECT_EQ(take_log(), "");

    audiolib_set_output_enabled(false);
    pass();
    std::string log = take_log();
    EXPECT_TRUE(has(log, "SetRTPCValue(10138752, 0, global, 0 ms)"));
    EXPECT_TRUE(has(log, "SetRTPCValue(8D7F8461, 0, global, 0 ms)"));

    audiolib_set_output_enabled(true);
    pass();
    EXPECT_EQ(take_log(), "");
    pass();
    log = take_log();
    for (const char* id : {"10138752, 0.8", "E7F119BB, 0.8", "DB1F38CC, 0.8", "D0133F1B, 0.8", "DAFAFC77, 0.8",
                           "293D1ED3, 0.8", "8D7F8461, 1"}) {
        EXPECT_TRUE(has(log, std::string("SetRTPCValue(") + id)) << id;
    }

    ASSERT_EQ(audiolib_set_bus_volume(2, 0.5f), 0);
    EXPECT_EQ(audiolib_set_bus_volume(-1, 0.5f), -100);
    EXPECT_EQ(audiolib_set_bus_volume(7, 0.5f), -100);
    even_pass();
    log = take_log();
    EXPECT_TRUE(has(log, "SetRTPCValue(DB1F38CC, 0.5"));
    EXPECT_FALSE(has(log, "SetRTPCValue(10138752"));

    const std::string health = "SetRTPCValue(" + [] {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", audiolib_id_from_name("Health"));
        return std::string(text);
    }();
    ASSERT_EQ(audiolib_set_health(0.5f), 0);
    even_pass();
    EXPECT_TRUE(has(take_log(), health + ", 45,"));
    even_pass();
    EXPECT_TRUE(has(take_log(), health + ", 50,"));
    even_pass();
    EXPECT_FALSE(has(take_log(), health));
    ASSERT_EQ(audiolib_set_health(0.8f), 0);
    even_pass();
    EXPECT_TRUE(has(take_log(), health + ", 80,"));

    // The listener: once per pending send.
    const vector3 moved{0.02f, 0, 0};
    const matrix33 orientation{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    ASSERT_EQ(audiolib_set_listener(&moved, &orientation), 0);
    EXPECT_EQ(audiolib_listener_pending(), 2u);
    ASSERT_EQ(audiolib_set_listener(&moved, nullptr), 0);
    EXPECT_EQ(audiolib_listener_pending(), 2u);
    even_pass();
    EXPECT_TRUE(has(take_log(), "SoundEngine::SetPosition(\"Main player\""));
    even_pass();
    EXPECT_TRUE(has(take_log(), "SoundEngine::SetPosition(\"Main player\""));
    even_pass();
    EXPECT_FALSE(has(take_log(), "SetPosition"));
}

TEST_F(audiolib_frame, global_parameters_pass_the_cache_and_bus_reads_check_their_index)
{
    float value = 0;
    EXPECT_EQ(audiolib_get_bus_volume(0, &value), -1);
    EXPECT_EQ(audiolib_set_state(1, 2), -1);
    start();
    EXPECT_EQ(audiolib_get_bus_volume(-1, &value), -100);
    EXPECT_EQ(audiolib_get_bus_volume(7, &value), -100);
    EXPECT_EQ(audiolib_get_bus_volume(6, &value), 0);
    EXPECT_FLOAT_EQ(value, 1.0f);
    EXPECT_EQ(audiolib_set_rtpc(0x1234, 1.0f, 0, 0), 0);
    EXPECT_EQ(audiolib_set_rtpc(0x1234, 1.0005f, 0, 0), 0);
    EXPECT_EQ(take_log(), "SoundEngine::SetRTPCValue(00001234, 1, global, 0 ms) -> 1\n");
    audio_recorder_script("SoundEngine::SetRTPCValue", 2);
    EXPECT_EQ(audiolib_set_rtpc(0x1234, 2.0f, 0, 0), -320);
    audio_recorder_script("SoundEngine::SetState", 2);
    EXPECT_EQ(audiolib_set_state(1, 2), -99);
    EXPECT_EQ(audiolib_set_state(1, 2), 0);
}

}  // namespace
