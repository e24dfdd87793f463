// The SDL2 output: 48,000 Hz, 32-bit float, 2 channels, callbacks of the
// device buffer's frames, no format changes allowed (SDL converts for the
// hardware). When SDL's own choice cannot open (a machine without a sound
// card: ALSA initialises, then fails to open), the dummy driver takes over,
// pulling the callback at real-time pace; the debug output says so once.
// An explicit SDL_AUDIODRIVER is honoured. ALSA's own error printing is
// switched off: its reasons reach the debug output through SDL's error text,
// as one line, instead of a screenful on standard error.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"
#include "platform/audio/audio_internal.h"
#include "platform/os/os.h"

namespace audio_internal {
namespace {

os_critical_section g_mutex;
SDL_AudioDeviceID g_device = 0;
char g_driver[32] = "";
void (*g_mix)(uint32_t, float*) = nullptr;

void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}

// SDL loads the ALSA library itself when it starts the ALSA driver; this
// only finds it there (never loads it).
void silence_alsa()
{
    const char* const name = SDL_GetCurrentAudioDriver();
    if (name == nullptr || std::strcmp(name, "alsa") != 0) {
        return;
    }
    void* const library = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return;
    }
    using handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using set_handler = int (*)(handler);
    if (auto set = reinterpret_cast<set_handler>(dlsym(library, "snd_lib_error_set_handler"))) {
        set(alsa_quiet);
    }
    dlclose(library);
}

void callback(void*, Uint8* stream, int length)
{
    const auto frames = static_cast<uint32_t>(length / static_cast<int>(2 * sizeof(float)));
    g_mix(frames, reinterpret_cast<float*>(stream));
}

SDL_AudioDeviceID open_with(const char* driver, uint32_t buffer_frames, char* why, size_t why_size)
{
    if (driver != nullptr) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::snprintf(why, why_size, "%s", SDL_GetError());
        return 0;
    }
    silence_alsa();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(buffer_frames);
    want.callback = callback;
    SDL_AudioSpec have;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        std::snprintf(why, why_size, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return id;
}

}  // namespace

bool sdl_open(const char* driver, uint32_t buffer_frames, void (*mix)(uint32_t frames, float* out))
{
    const os_critical_section_scope lock(g_mutex);
    if (g_device != 0) {
        return false;
    }
    g_mix = mix;
    char why[256] = "";
    const char* env = SDL_getenv("SDL_AUDIODRIVER");
    const char* asked = driver != nullptr ? driver : (env != nullptr && env[0] != '\0' ? env : nullptr);
    g_device = open_with(asked, buffer_frames, why, sizeof why);
    if (g_device == 0) {
        const char* failed = asked != nullptr ? asked : "the default driver";
        debug_warning(false, "audio", "audio output: %s cannot open (%s); using the dummy driver (no sound)", failed,
                      why);
        g_device = open_with("dummy", buffer_frames, why, sizeof why);
        if (g_device == 0) {
            debug_error(false, "audio", "audio output: the dummy driver cannot open either (%s)", why);
            return false;
        }
    }
    const char* name = SDL_GetCurrentAudioDriver();
    std::snprintf(g_driver, sizeof g_driver, "%s", name != nullptr ? name : "");
    if (why[0] == '\0') {
        debug_info(false, "audio", "audio output: SDL driver \"%s\"", g_driver);
    }
    SDL_PauseAudioDevice(g_device, 0);
    return true;
}

void sdl_close()
{
    const os_critical_section_scope lock(g_mutex);
    if (g_device == 0) {
        return;
    }
    SDL_CloseAudioDevice(g_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_device = 0;
    g_driver[0] = '\0';
}

const char* sdl_driver_name()
{
    return g_driver;
}

}  // namespace audio_internal
