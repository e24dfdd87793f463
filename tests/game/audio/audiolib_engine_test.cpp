// The audio library over the layer's engine with the offline device: the
// sample banks written by the bank tool load through the library's own file
// callbacks and stream manager, and posts are heard when the Playlist
// Process says so. The threads are stepped here, one 16 ms pass at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audiobank/audiobank_text.h"
#include "game/audio/audio_file.h"
#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/audio/audio.h"
#include "support/content_dir.h"

namespace {

constexpr uint32_t k_rate = 48000;
constexpr uint32_t k_pass_frames = k_rate * 16 / 1000;

class audiolib_engine : public content_dir_test {
protected:
    void SetUp() override
    {
        content_dir_test::SetUp();
        thread_table_init(nullptr, nullptr);
        xml_table_set_pool_manager(common_page_pool());
        ASSERT_TRUE(audio_select_backend(audio_backend::engine));
        audio_select_device(audio_device_kind::offline);
        audiolib_test_manual_threads(true);
        clocks_set_state({1000, 1000, 1, 0, 0.0f, 0, 0});

        std::vector<audiobank_output> banks;
        std::string error;
        ASSERT_TRUE(audiobank_from_path(SKYLINE_AUDIO_DATA, banks, error)) << error;
        for (const audiobank_output& b : banks) {
            write_file(b.file_name, b.bytes);
        }
        write_file("audio_banks.xtbl",
                   "<root><Table>"
                   "<NewEntity><Name>Init</Name><wwise_id>" +
                       id_text("Init") +
                       "</wwise_id><streaming>False</streaming></NewEntity>"
                       "<NewEntity><Name>test_boot</Name><wwise_id>" +
                       id_text("test_boot") +
                       "</wwise_id><streaming>False</streaming><load_at_boot>True</load_at_boot></NewEntity>"
                       "</Table></root>");
        std::vector<uint8_t> info(16, 0);
        info[14] = 1;
        for (uint32_t v : {id_of("test_tone"), id_of("test_tone_stop")}) {
            for (int i = 0; i < 4; ++i) {
                info.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
        write_file("audio_info.vad_pc", info);

        allocator = std::make_unique<fixed_mempool<(4u << 20)>>("audio test", 16);
        settings.allocator = allocator.get();
        audio_file_layer_fill(&settings);
    }

    void TearDown() override
    {
        audiolib_shutdown();
        audio_select_device(audio_device_kind::sdl);
        xml_table_set_pool_manager(nullptr);
        content_dir_test::TearDown();
    }

    static uint32_t id_of(const char* name) { return AK::SoundEngine::GetIDFromString(name); }
    static std::string id_text(const char* name) { return std::to_string(id_of(name)); }

    // One pass of each library thread, the kit's notices, and 16 ms of sound
    // on the game clock.
    void step()
    {
        audiolib_main_pass();
        audio_deliver_notices();
        audiolib_callback_drain();
        float block[k_pass_frames * 2];
        const uint32_t got = audio_offline_render(k_pass_frames, block);
        for (uint32_t i = 0; i < got * 2; ++i) {
            if (std::fabs(block[i]) > 0.001f) {
                last_sound = frames;
                if (first_sound == 0) {
                    first_sound = frames;
                }
            }
        }
        frames += got;
        audio_deliver_notices();
        audiolib_callback_drain();
        clocks_advance(16.0f);
    }

    // Steps until `done` holds (at most `limit` passes).
    template <class fn>
    bool step_until(fn&& done, int limit = 400)
    {
        for (int i = 0; i < limit; ++i) {
            if (done()) {
                return true;
            }
            step();
            audio_wait_notices(1);
        }
        return done();
    }

    audiolib_init_settings settings;
    std::unique_ptr<fixed_mempool<(4u << 20)>> allocator;
    uint64_t frames = 0;
    uint64_t first_sound = 0;
    uint64_t last_sound = 0;
};

TEST_F(audiolib_engine, the_sample_banks_load_and_a_delayed_post_is_heard_on_time)
{
    ASSERT_EQ(audiolib_init(&settings), 0);
    ASSERT_TRUE(step_until([] { return audiolib_soundbank_is_loaded(id_of("test_boot")); }));
    EXPECT_TRUE(audiolib_soundbank_is_loaded(id_of("Init")));

    const vector3 at{10, 0, 0};
    const uint32_t object = audiolib_sound_object_create(&at, 1);
    ASSERT_NE(object, 0u);
    step();
    step();
    first_sound = 0;
    uint32_t playing = 0;
    const uint64_t posted_at = frames;
    ASSERT_EQ(audiolib_post_event(object, id_of("test_tone"), &playing, 500), 0);
    ASSERT_TRUE(step_until([&] { return first_sound != 0; }, 100));
    const double onset_ms = static_cast<double>(first_sound - posted_at) * 1000.0 / k_rate;
    std::printf("post to onset: %.1f ms (500 ms delay)\n", onset_ms);
    EXPECT_GE(onset_ms, 500.0);
    EXPECT_LE(onset_ms, 500.0 + 2 * 16 + 16);
    // The node goes 1 -> 2 -> 6 and is freed.
    std::vector<uint8_t> states{AUDIOLIB_NODE_QUEUED};
    EXPECT_TRUE(step_until(
        [&] {
            const audiolib_event_list* node = audiolib_node_find(playing);
            if (node != nullptr && node->state != states.back()) {
                states.push_back(node->state);
            }
            return node == nullptr;
        },
        200));
    EXPECT_EQ(states, (std::vector<uint8_t>{AUDIOLIB_NODE_QUEUED, AUDIOLIB_NODE_PLAYING, AUDIOLIB_NODE_ENDED}));

    // A stop through the audio info's stop event.
    uint32_t second = 0;
    ASSERT_EQ(audiolib_post_event(object, id_of("test_tone"), &second, 0), 0);
    first_sound = 0;
    ASSERT_TRUE(step_until([&] { return first_sound != 0; }, 20));
    const uint32_t kept = second;
    ASSERT_EQ(audiolib_stop_playing(&second), 0);
    EXPECT_EQ(second, 0u);
    const uint64_t stopped_at = frames;
    EXPECT_TRUE(step_until([&] { return !audiolib_is_playing(kept); }, 100));
    const double tail_ms = static_cast<double>(last_sound - stopped_at) * 1000.0 / k_rate;
    std::printf("stop to silence: %.1f ms\n", tail_ms);
    EXPECT_LE(tail_ms, 2 * 16 + 10 + 16);

    const uint64_t main_thread = audiolib_main_thread_handle();
    audiolib_shutdown();
    EXPECT_EQ(main_thread, THREAD_HANDLE_NONE);  // stepped here, never created
    EXPECT_EQ(allocator->used_bytes(), 0u);
    EXPECT_FALSE(audiolib_initialised());
}

TEST_F(audiolib_engine, file_reads_zero_fill_past_the_end)
{
    write_file("thousand.bin", std::vector<uint8_t>(1000, 7));
    void* file = audio_file_open("thousand.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(audio_file_length(file), 1000);
    std::vector<uint8_t> buffer(100, 1);
    EXPECT_EQ(audio_file_read(file, 950, buffer.data(), 100), -4);
    EXPECT_EQ(buffer[49], 7);
    EXPECT_EQ(buffer[50], 0);
    EXPECT_EQ(audio_file_read(file, 0, buffer.data(), 100), 100);
    EXPECT_EQ(audio_file_read(nullptr, 0, buffer.data(), 100), -1);
    EXPECT_EQ(audio_file_close(file), 0);
    EXPECT_EQ(audio_file_length(nullptr), -1);
    EXPECT_EQ(audio_async_priority_class(35), 57);
    EXPECT_EQ(audio_async_priority_class(150), 64);
}

}  // namespace
