#include "game/audio/game_audio.h"

#include "game/audio/audio_file.h"
#include "game/gamewide/language.h"
#include "game/gamewide/named_pools.h"
#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_globals.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t k_audio_thread_role = 1;

bool g_sound_output = true;
bool g_window_active = false;
bool g_initialised = false;
// The library itself started (and so needs its shutdown).
bool g_library_started = false;
bool g_listener_added = false;

void window_active(bool active)
{
    if (active != g_window_active && g_initialised) {
        audiolib_set_output_enabled(active);
    }
    g_window_active = active;
}

// Sound follows the window: off while it is minimised or in the background,
// on again when it comes back. Nothing changes before the start-up finished
// or after the shutdown, and never while the library is not running.
void audio_window_message_hook(const os_message& message)
{
    if (!g_library_started) {
        return;
    }
    if (message.kind == os_message_kind::activate) {
        window_active(message.active);
    } else if (message.kind == os_message_kind::size && g_initialised) {
        if (message.size_kind == os_size_kind::minimized) {
            audiolib_set_output_enabled(false);
        } else if (message.client_height != 0) {
            audiolib_set_output_enabled(true);
        }
    }
}

}  // namespace

void game_audio_init()
{
    if (g_initialised) {
        return;
    }
    g_sound_output = true;
    audiolib_init_settings settings;
    const int32_t language = language_get();
    settings.language = language > 0 ? language : 0;
    settings.allocator = dynamic_cast<v_mempool_base*>(game_pool_find("audio"));
    audio_file_layer_fill(&settings);
    settings.stream_option = 0;
    settings.voice_data_version = 1;
    settings.aux_sends_enabled = 1;
    settings.window = os_get_main_window();
    settings.kit_cpu_mask = thread_pick_core(k_audio_thread_role);

    const bool has_pool = settings.allocator != nullptr;
    if (!has_pool || audiolib_init(&settings) < 0) {
        // What did start stops again; the game goes on without sound.
        if (has_pool) {
            audiolib_shutdown();
        }
        g_sound_output = false;
        debug_warning(false, "audio", "audio: the audio library did not start%s; the game runs without sound",
                      has_pool ? "" : " (no \"audio\" pool)");
    } else {
        g_library_started = true;
        g_window_active = os_window_is_active();
        if (!g_listener_added) {
            g_listener_added = os_add_window_listener(audio_window_message_hook);
        }
    }
    if (g_library_started) {
        if (os_window_is_minimized() || !os_window_is_active()) {
            audiolib_set_output_enabled(false);
        } else {
            audiolib_set_output_enabled(g_sound_output);
            g_sound_output = audiolib_get_output_enabled();
        }
    }
    g_initialised = true;
}

void game_audio_shutdown()
{
    if (!g_initialised) {
        return;
    }
    if (g_library_started) {
        audiolib_shutdown();
        g_library_started = false;
    }
    g_initialised = false;
}

bool game_audio_initialised()
{
    return g_initialised;
}

bool game_audio_sound_output()
{
    return g_sound_output;
}
