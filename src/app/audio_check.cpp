// The audio section of the self-check: the sample banks beside the program
// load through the stream device and the boot test tone plays on the SDL
// output (heard where there is a sound device).
#include "app/audio_check.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"

namespace {

constexpr auto k_wait = std::chrono::seconds(5);

// Filled by the callbacks on the layer's notices thread.
struct waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    AKRESULT result = AK_Fail;

    void finish(AKRESULT r)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        done = true;
        result = r;
        cv.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, k_wait, [this] { return done; });
    }
};

void on_bank(AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie)
{
    static_cast<waiter*>(cookie)->finish(result);
}

void on_event(AkCallbackType type, AkCallbackInfo* info)
{
    if (type == AK_EndOfEvent) {
        static_cast<waiter*>(info->cookie)->finish(AK_Success);
    }
}

void* allocate(size_t size)
{
    return std::aligned_alloc(2048, (size + 2047) & ~size_t{2047});
}

bool start(audio_table_io& io)
{
    AkMemSettings memory;
    memory.allocate = allocate;
    memory.free = std::free;
    AkPlatformInitSettings platform;
    AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
    return audio_table_io_start(io, memory, platform);
}

}  // namespace

void check_audio(check_counter& c, const char* folder)
{
    audio_table_io io;
    const bool started = start(io);
    const char* driver = audio_sdl_driver();
    report_text(c, started, "sound engine started on the SDL \"%s\" driver%s", driver,
                std::strcmp(driver, "dummy") == 0 ? " (no sound device: nothing is heard)" : "");
    bool loaded = started;
    for (const char* name : {"Init", "test_boot"}) {
        const std::string path = std::string(folder[0] ? folder : ".") + "/" + name + ".bnk_pc";
        const AkBankID id = AK::SoundEngine::GetIDFromString(name);
        io.add_path(id, path);
        waiter w;
        const bool ok = loaded && AK::SoundEngine::LoadBank(id, on_bank, &w, AK_INVALID_POOL_ID) == AK_Success &&
                        w.wait() && w.result == AK_Success;
        report_text(c, ok, "%s.bnk_pc loaded through the stream device", name);
        loaded = ok;
    }
    bool played = false;
    if (loaded) {
        const AkGameObjectID source = 1;
        AkSoundPosition at;
        at.position = {0, 0, 2};
        waiter w;
        played = AK::SoundEngine::RegisterGameObj(source, "1") == AK_Success &&
                 AK::SoundEngine::SetPosition(source, at) == AK_Success &&
                 AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("test_tone"), source, AK_EndOfEvent,
                                            on_event, &w) != 0 &&
                 AK::SoundEngine::RenderAudio() == AK_Success && w.wait();
    }
    report_text(c, played, "\"test_tone\" played to its end");
    audio_table_io_stop();
}
