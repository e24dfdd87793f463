// The audio section of the self-check: the sample banks beside the program
// load through the stream device, the boot test tone plays on the SDL
// output (heard where there is a sound device), and the streamed engine
// loop of Veh_Test plays for half a second from its media file.
#include "app/audio_check.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audiobank/audiobank_files.h"
#include "game/audio/audio_file.h"
#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/audio/audiolib_soundbank.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"
#include "platform/os/os.h"

namespace {

constexpr auto k_wait = std::chrono::seconds(5);

// Filled by the callbacks on the layer's notices thread.
struct audio_check_waiter {
    os_event done{true, false};  // manual-reset: stays set once finished
    AKRESULT result = AK_Fail;   // written before `done` is set, read after it

    void finish(AKRESULT r)
    {
        result = r;
        done.set();
    }
    bool wait() { return done.wait(static_cast<uint32_t>(std::chrono::milliseconds(k_wait).count())); }
};

void on_bank(AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie)
{
    static_cast<audio_check_waiter*>(cookie)->finish(result);
}

void on_event(AkCallbackType type, AkCallbackInfo* info)
{
    if (type == AK_EndOfEvent) {
        static_cast<audio_check_waiter*>(info->cookie)->finish(AK_Success);
    }
}

// A stream's notices: the duration comes with its first mixed frame.
struct stream_waiter {
    audio_check_waiter mixed;
    audio_check_waiter ended;
};

void on_stream(AkCallbackType type, AkCallbackInfo* info)
{
    auto* w = static_cast<stream_waiter*>(info->cookie);
    (type == AK_Duration ? w->mixed : w->ended).finish(AK_Success);
}

// Veh_Test's bank and its media file into the device; its engine loop
// (the switch's default) streams for half a second, then stops.
bool play_stream(audio_table_io& io, const std::string& folder)
{
    std::ifstream in(folder + "/Veh_Test_media.bnk_pc", std::ios::binary);
    const std::vector<uint8_t> media((std::istreambuf_iterator<char>(in)), {});
    std::string error;
    if (!audiobank_import_media_file(io, media, error)) {
        return false;
    }
    const AkBankID id = AK::SoundEngine::GetIDFromString("Veh_Test");
    io.add_path(id, folder + "/Veh_Test.bnk_pc");
    audio_check_waiter loaded;
    if (AK::SoundEngine::LoadBank(id, on_bank, &loaded, AK_INVALID_POOL_ID) != AK_Success || !loaded.wait() ||
        loaded.result != AK_Success) {
        return false;
    }
    stream_waiter w;
    const AkPlayingID p = AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("Veh_Test_play"), 0,
                                                     AK_Duration | AK_EndOfEvent, on_stream, &w);
    if (p == 0 || AK::SoundEngine::RenderAudio() != AK_Success || !w.mixed.wait()) {
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool ended_early = w.ended.done.wait(0);
    AK::SoundEngine::StopPlayingID(p);
    AK::SoundEngine::RenderAudio();
    return !ended_early && w.ended.wait() && audio_stream_starvations(p) == 0;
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

constexpr uint64_t k_library_memory = 16u << 20;

audiolib_init_settings library_settings(v_mempool_base* memory)
{
    audiolib_init_settings settings;
    settings.allocator = memory;
    audio_file_layer_fill(&settings);
    return settings;
}

// Waits up to five seconds for `done` while the library's threads run.
template <class fn>
bool wait_for(fn&& done)
{
    const auto until = std::chrono::steady_clock::now() + k_wait;
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The audio library on the SDL output: start-up with the sample content
// beside the program, "test_tone" on the 2D object, shutdown.
void check_library(check_counter& c)
{
    void* block = heap_alloc_locked(k_library_memory, 2048);
    mempool memory(block, block != nullptr ? k_library_memory : 0, "audio library", 16, 0);
    audio_select_device(audio_device_kind::sdl);
    const audiolib_init_settings settings = library_settings(&memory);
    const bool started = block != nullptr && audiolib_init(&settings) == 0;
    report_text(c, started, "audio library started on the SDL \"%s\" driver with the sample settings",
                audio_sdl_driver());
    if (started && cfile_exists(AUDIOLIB_BANK_TABLE)) {
        const uint32_t tone = audiolib_id_from_name("test_tone");
        uint32_t playing = 0;
        const bool heard = wait_for([] { return audiolib_soundbank_is_loaded(audiolib_id_from_name("test_boot")); }) &&
                           audiolib_play_event_at(tone, nullptr, &playing) == 0 &&
                           wait_for([playing] { return !audiolib_is_playing(playing); });
        report_text(c, heard, "\"test_tone\" played on the 2D object through the library");
    } else if (started) {
        std::printf("  [--] \"test_tone\" through the library waits for %s beside the program\n", AUDIOLIB_BANK_TABLE);
    }
    const uint64_t threads[2] = {audiolib_main_thread_handle(), audiolib_callback_thread_handle()};
    audiolib_shutdown();
    const bool ended = thread_exit_code(threads[0], nullptr) && thread_exit_code(threads[1], nullptr);
    report_text(c, started && ended && memory.used_bytes() == 0,
                "audio library shut down: its threads ended and its memory is free");
    heap_free_locked(block);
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
        audio_check_waiter w;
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
        audio_check_waiter w;
        played = AK::SoundEngine::RegisterGameObj(source, "1") == AK_Success &&
                 AK::SoundEngine::SetPosition(source, at) == AK_Success &&
                 AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("test_tone"), source, AK_EndOfEvent,
                                            on_event, &w) != 0 &&
                 AK::SoundEngine::RenderAudio() == AK_Success && w.wait();
    }
    report_text(c, played, "\"test_tone\" played to its end");
    const bool streamed = loaded && play_stream(io, folder[0] ? folder : ".");
    report_text(c, streamed, "Veh_Test's engine loop streamed from Veh_Test_media.bnk_pc for 0.5 s");
    audio_table_io_stop();
    check_library(c);
}
