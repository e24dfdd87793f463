// Callback discipline with the SDL dummy device running (its callback
// mixes on SDL's thread, the notices thread delivers): calls from several
// threads, callbacks that call the layer or take the caller's locks, and
// never a callback inside a call. Also: the mixer allocates nothing.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio_fixture.h"
#include "platform/os/os.h"

using namespace audio_test;

namespace {

std::atomic<int> g_inside{0};
std::atomic<int> g_callbacks{0};
os_critical_section g_test_mutex;

AkUniqueID id_of(const char* name)
{
    return AK::SoundEngine::GetIDFromString(name);
}

// Posts again from inside the callback and stops another post: the layer
// must take calls from its own notices thread.
void on_notice(AkCallbackType type, AkCallbackInfo* info)
{
    g_inside += audio_inside_call() ? 1 : 0;
    ++g_callbacks;
    {
        // A lock another thread holds while it calls PostEvent.
        const os_critical_section_scope lock(g_test_mutex);
    }
    if (type == AK_EndOfEvent && g_callbacks < 400) {
        const AkPlayingID again =
            AK::SoundEngine::PostEvent(id_of("test_tone"), info->game_object, k_post_flags, on_notice, nullptr);
        AK::SoundEngine::StopPlayingID(again - 1, 10);
        AK::SoundEngine::RenderAudio();
    }
}

void load_samples(audio_table_io& io)
{
    const std::vector<audiobank_output> banks = sample_banks();
    for (const char* name : {"Init", "test_boot"}) {
        const AkBankID id = id_of(name);
        io.add(id, bank_bytes(banks, name));
        std::atomic<int> result{0};
        ASSERT_EQ(AK::SoundEngine::LoadBank(
                      id,
                      [](AkBankID, const void*, AKRESULT r, AkMemPoolId, void* cookie) {
                          static_cast<std::atomic<int>*>(cookie)->store(r);
                      },
                      &result, AK_INVALID_POOL_ID),
                  AK_Success);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (result.load() == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::yield();
        }
        ASSERT_EQ(result.load(), AK_Success);
    }
}

TEST_F(engine_fixture, calls_from_many_threads_while_notices_are_delivered)
{
    start(64, audio_device_kind::sdl, "dummy");
    load_samples(io);
    for (AkGameObjectID o = 1; o <= 8; ++o) {
        ASSERT_EQ(AK::SoundEngine::RegisterGameObj(o, std::to_string(o).c_str()), AK_Success);
    }
    g_inside = 0;
    g_callbacks = 0;
    std::atomic<bool> stop_now{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 200 && !stop_now; ++i) {
            const os_critical_section_scope lock(g_test_mutex);
            AK::SoundEngine::PostEvent(id_of("test_tone"), 1 + i % 8, k_post_flags, on_notice, nullptr);
            AK::SoundEngine::RenderAudio();
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200 && !stop_now; ++i) {
            AK::SoundEngine::PostEvent(id_of("test_tone_stop"), 1 + i % 8);
            AK::SoundEngine::RenderAudio();
            std::this_thread::yield();
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 400 && !stop_now; ++i) {
            AkSoundPosition p;
            p.position = {static_cast<float>(i % 20), 0, 5};
            AK::SoundEngine::SetPosition(1 + i % 8, p);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 400 && !stop_now; ++i) {
            AK::SoundEngine::SetRTPCValue(0x10138752, static_cast<float>(i % 10) / 10.0f, AK_INVALID_GAME_OBJECT, 10);
            AK::SoundEngine::SetRTPCValue(id_of("Health"), 50, 1 + i % 8);
        }
    });
    for (std::thread& t : threads) {
        t.join();
    }
    // Some notices must have come through the notices thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_callbacks.load() < 20 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_GE(g_callbacks.load(), 20);
    EXPECT_EQ(g_inside.load(), 0);
    stop();
}

TEST_F(engine_fixture, the_mixer_allocates_nothing_once_banks_are_loaded)
{
    start();
    const std::vector<audiobank_output> banks = sample_banks();
    ASSERT_EQ(load(bank_bytes(banks, "Init")), AK_Success);
    ASSERT_EQ(load(bank_bytes(banks, "test_boot")), AK_Success);
    for (AkGameObjectID o = 1; o <= 64; ++o) {
        ASSERT_EQ(AK::SoundEngine::RegisterGameObj(o, std::to_string(o).c_str()), AK_Success);
    }
    const int64_t before = g_allocations.load();
    std::vector<float> block(2 * 256);
    for (int b = 0; b < 48000 * 10 / 256; ++b) {
        if (b % 80 == 0) {
            for (AkGameObjectID o = 1; o <= 64; ++o) {
                AkSoundPosition p;
                p.position = {static_cast<float>(o), 0, static_cast<float>(b % 7)};
                AK::SoundEngine::SetPosition(o, p);
                AK::SoundEngine::PostEvent(id_of("test_tone"), o, k_post_flags, on_event, nullptr);
            }
        }
        if (b % 80 == 40) {
            AK::SoundEngine::PostEvent(id_of("test_tone_stop"), 1 + b % 64);
            AK::SoundEngine::SetRTPCValue(0x10138752, static_cast<float>(b % 10) / 10.0f, AK_INVALID_GAME_OBJECT, 50);
        }
        AK::SoundEngine::RenderAudio();
        audio_offline_render(256, block.data());
        audio_deliver_notices();
    }
    EXPECT_EQ(g_allocations.load(), before);
}

// The library's voice chat: its execute callback takes its microphone lock
// on the mixer thread, while its main audio thread holds that lock and posts
// and stops. The mixer holds no lock those calls need, so neither waits for
// the other.
os_critical_section g_library_lock;
std::atomic<int> g_executes{0};

void chat_format(AkPlayingID, AkAudioFormat* f)
{
    *f = AkAudioFormat{11025, 1, 16, 2, AK_INT, true};
}

void chat_execute(AkPlayingID, AkAudioBuffer* b)
{
    const os_critical_section_scope lock(g_library_lock);
    ++g_executes;
    std::memset(b->data, 0, size_t{b->max_frames} * 2);
    b->valid_frames = b->max_frames;
    b->state = AK_DataReady;
}

TEST_F(engine_fixture, input_callbacks_and_calls_under_the_callers_lock_never_deadlock)
{
    start(64, audio_device_kind::sdl, "dummy");
    load_samples(io);
    g_executes = 0;
    AK::SoundEngine::SetAudioInputCallbacks(chat_execute, chat_format);
    std::thread library([&] {
        for (int i = 0; i < 300; ++i) {
            const os_critical_section_scope lock(g_library_lock);
            const AkPlayingID p = AK::SoundEngine::PostEvent(id_of("microphone_play"), k_listener);
            AK::SoundEngine::RenderAudio();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (i % 3 == 0) {
                AK::SoundEngine::StopPlayingID(p);
            }
        }
    });
    library.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_executes.load() < 10 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    EXPECT_GE(g_executes.load(), 10);
    AK::SoundEngine::SetAudioInputCallbacks(nullptr, nullptr);
    stop();
}

}  // namespace
