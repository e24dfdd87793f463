// Bank loads and unloads for the audio fuzz targets: each call waits on the
// layer's notices thread for its own result, one call at a time.
#pragma once

#include "platform/audio/audio.h"

namespace audio_fuzz {

inline AKRESULT g_result = AK_Fail;
inline bool g_done = false;

inline void wait_for_result()
{
    while (!g_done) {
        audio_wait_notices(100);
        audio_deliver_notices();
    }
}

inline AKRESULT load_bank(AkBankID id)
{
    g_done = false;
    AK::SoundEngine::LoadBank(
        id,
        [](AkBankID, const void*, AKRESULT result, AkMemPoolId, void*) {
            g_result = result;
            g_done = true;
        },
        nullptr, AK_INVALID_POOL_ID);
    wait_for_result();
    return g_result;
}

inline AKRESULT unload_bank(AkBankID id)
{
    g_done = false;
    AK::SoundEngine::UnloadBank(
        id, nullptr,
        [](AkBankID, const void*, AKRESULT result, void*) {
            g_result = result;
            g_done = true;
        },
        nullptr);
    wait_for_result();
    return g_result;
}

}  // namespace audio_fuzz
