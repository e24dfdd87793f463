// The SDL2 device on SDL's dummy and disk drivers (no test depends on the
// machine's sound hardware), and the fallback from a driver that cannot open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio_fixture.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "platform/os/os.h"

using namespace audio_test;

namespace {

// Manual-reset: set once the test tone has ended.
os_event g_ended{true, false};

void on_end(AkCallbackType type, AkCallbackInfo*)
{
    if (type == AK_EndOfEvent) {
        g_ended.set();
    }
}

// Loads the sample banks (the notices thread delivers their callbacks) and
// plays the test tone at (10, 0, 0) until it ends.
void play_test_tone(audio_table_io& io)
{
    const std::vector<audiobank_output> banks = sample_banks();
    for (const char* name : {"Init", "test_boot"}) {
        const AkBankID id = AK::SoundEngine::GetIDFromString(name);
        io.add(id, bank_bytes(banks, name));
        // The result is written before the event is set and read after it.
        struct waiter {
            os_event done{true, false};
            AKRESULT result = AK_Fail;
        } w;
        ASSERT_EQ(AK::SoundEngine::LoadBank(
                      id,
                      [](AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie) {
                          auto* x = static_cast<waiter*>(cookie);
                          x->result = result;
                          x->done.set();
                      },
                      &w, AK_INVALID_POOL_ID),
                  AK_Success);
        ASSERT_TRUE(w.done.wait(10'000));
        ASSERT_EQ(w.result, AK_Success);
    }
    ASSERT_EQ(AK::SoundEngine::RegisterGameObj(3, "3"), AK_Success);
    AkSoundPosition p;
    p.position = {10, 0, 0};
    ASSERT_EQ(AK::SoundEngine::SetPosition(3, p), AK_Success);
    g_ended.reset();
    ASSERT_NE(
        AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("test_tone"), 3, AK_EndOfEvent, on_end, nullptr),
        0u);
    AK::SoundEngine::RenderAudio();
    ASSERT_TRUE(g_ended.wait(10'000));
}

// Counts the warnings sent while it lives.
class warning_count : public debug_sink {
public:
    warning_count() : debug_sink(DEBUG_LEVEL_WARNING) { debug_add_sink(this); }
    ~warning_count() override { debug_remove_sink(this); }
    warning_count(const warning_count&) = delete;
    warning_count& operator=(const warning_count&) = delete;
    int on_info(uint8_t, const char*, const char*, va_list) override { return 0; }
    int on_warning(uint8_t, const char*, const char*, va_list) override
    {
        ++count;
        return 0;
    }
    int on_error(uint8_t, const char*, const char*, va_list) override { return 0; }
    int count = 0;
};

TEST_F(engine_fixture, sdl_dummy_driver_plays_the_test_tone_and_closes)
{
    start(64, audio_device_kind::sdl, "dummy");
    EXPECT_STREQ(audio_sdl_driver(), "dummy");
    play_test_tone(io);
    // 0.5 s of tone: well over 20 callbacks of 512 frames.
    EXPECT_GE(audio_rendered_frames(), 20u * 512u);
    stop();
    EXPECT_STREQ(audio_sdl_driver(), "");
}

TEST_F(engine_fixture, sdl_disk_driver_writes_the_mixed_frames)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "skyline_audio_disk";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "out.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    start(64, audio_device_kind::sdl);
    EXPECT_STREQ(audio_sdl_driver(), "disk");
    play_test_tone(io);
    stop();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove_all(folder);
    stereo frames(raw.size() / sizeof(float));
    std::memcpy(frames.data(), raw.data(), frames.size() * sizeof(float));
    ASSERT_GE(frames.size(), 2u * 24000u);
    // The tone starts within the first callbacks; measure its loudest 8,192.
    const int64_t start_frame = onset(frames, 1, 0.01f);
    ASSERT_GE(start_frame, 0);
    const auto from = static_cast<size_t>(start_frame) + 512;
    double bin = 0;
    const double peak = peak_hz(frames, 1, from, 8192, &bin);
    EXPECT_NEAR(peak, 1000.0, bin);
    EXPECT_NEAR(rms_db(frames, 1, from, from + 8192), -9.0309 - 6.0, 0.5);
    EXPECT_LT(rms_db(frames, 0, from, from + 8192), -90.0);
}

TEST_F(engine_fixture, a_driver_that_does_not_exist_ends_on_the_dummy_driver_with_one_message)
{
    const warning_count warnings;
    start(64, audio_device_kind::sdl, "no_such_driver");
    EXPECT_STREQ(audio_sdl_driver(), "dummy");
    EXPECT_EQ(warnings.count, 1);
}

}  // namespace
