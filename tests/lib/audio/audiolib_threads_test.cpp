// The library's real threads on the SDL dummy device while four game
// threads call in; run under ThreadSanitizer with the threaded tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audiobank/audiobank_text.h"
#include "audiolib_fixture.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

class audiolib_threads : public audiolib_fixture {
protected:
    void SetUp() override
    {
        audiolib_fixture::SetUp();
        thread_table_init(nullptr, nullptr);
        audio_recorder_reset();
        ASSERT_TRUE(audio_select_backend(audio_backend::engine));
        std::vector<audiobank_output> banks;
        std::string error;
        ASSERT_TRUE(audiobank_from_path(SKYLINE_AUDIO_DATA, banks, error)) << error;
        for (const audiobank_output& b : banks) {
            write_file(b.file_name, b.bytes);
        }
        write_file("audio_banks.xtbl", "<root><Table><NewEntity><Name>Init</Name><wwise_id>" + id_text("Init") +
                                           "</wwise_id><streaming>False</streaming></NewEntity>"
                                           "<NewEntity><Name>test_boot</Name><wwise_id>" +
                                           id_text("test_boot") +
                                           "</wwise_id><streaming>False</streaming><load_at_boot>True</load_at_boot>"
                                           "</NewEntity></Table></root>");
    }
    void TearDown() override
    {
        audiolib_fixture::TearDown();
        audiolib_test_manual_threads(true);
        ASSERT_TRUE(audio_select_backend(audio_backend::recorder));
    }

    static uint32_t id_of(const char* name) { return AK::SoundEngine::GetIDFromString(name); }
    static std::string id_text(const char* name) { return std::to_string(id_of(name)); }
};

TEST_F(audiolib_threads, game_threads_call_in_while_the_library_threads_run)
{
    // The real threads, on the SDL dummy device.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio_select_device(audio_device_kind::sdl);
    audiolib_test_manual_threads(false);
    ASSERT_EQ(audiolib_init(&settings), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!audiolib_soundbank_is_loaded(id_of("test_boot")) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(audiolib_soundbank_is_loaded(id_of("test_boot")));
    const uint64_t main_thread = audiolib_main_thread_handle();
    const uint64_t callback_thread = audiolib_callback_thread_handle();
    ASSERT_NE(main_thread, THREAD_HANDLE_NONE);
    ASSERT_NE(callback_thread, THREAD_HANDLE_NONE);

    const uint32_t tone = id_of("test_tone");
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> posts{0};
    std::vector<std::thread> game_threads;
    for (int t = 0; t < 4; ++t) {
        game_threads.emplace_back([&, t] {
            uint32_t round = 0;
            while (!stop.load()) {
                const vector3 at{static_cast<float>(t * 10 + round % 7), 0, static_cast<float>(round % 5)};
                const uint32_t object = audiolib_sound_object_create(&at, 1);
                uint32_t playing = 0;
                if (object != 0 &&
                    audiolib_post_event(object, tone, &playing, static_cast<int32_t>(round % 3) * 20) == 0) {
                    ++posts;
                }
                audiolib_set_rtpc(0x1234, static_cast<float>(round % 10), object, 0.1f);
                const vector3 moved{at.x + 1, at.y, at.z};
                audiolib_set_position(object, &moved, nullptr, nullptr);
                audiolib_is_playing(playing);
                if (round % 2 == 0) {
                    audiolib_stop_playing(&playing);
                }
                audiolib_sound_object_release(object);
                ++round;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        clocks_advance(16.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    stop = true;
    for (std::thread& t : game_threads) {
        t.join();
    }
    EXPECT_GT(posts.load(), 0u);
    audiolib_shutdown();
    EXPECT_TRUE(thread_exit_code(main_thread, nullptr));
    EXPECT_TRUE(thread_exit_code(callback_thread, nullptr));
    EXPECT_EQ(audiolib_object_count(), 0u);
    EXPECT_EQ(allocator->used_bytes(), 0u);
}

}  // namespace
