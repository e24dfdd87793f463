#include "lib/audio/audiolib_voice.h"

#include "lib/audio/audiolib_callback.h"
#include "platform/audio/audio.h"

// No voice-line tables yet: start-up succeeds, lookups know no line.

bool audiolib_voice_init()
{
    return true;
}

void audiolib_voice_cooldowns_reset() {}

void voice_bank_allocator_step(void*) {}

bool voc_sb_line_sit_load(int8_t)
{
    return true;
}

bool voice_control_load_dlc(int8_t)
{
    return true;
}

void audiolib_voice_unload_dlc() {}

bool audiolib_voice_external_source(uint32_t, uint32_t, uint32_t*, uint32_t*)
{
    return false;
}

void audiolib_voice_line_event_callback(AkCallbackType type, AkCallbackInfo* info)
{
    // Until voice lines exist their ends are plain node ends.
    if (type == AK_EndOfEvent && info != nullptr) {
        audiolib_callback_post(AUDIOLIB_CB_ENDED, reinterpret_cast<uintptr_t>(info->cookie));
    }
}
