// The audio library started once per fuzz process on the recorder backend,
// its threads stepped by hand, with a library allocator the targets mark
// and roll back around each input.
#pragma once

#include <memory>

#include "lib/audio/audiolib.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_recorder.h"

inline void* fuzz_audio_no_read(const char*, uint64_t, void*, uint32_t, int32_t)
{
    return nullptr;
}
inline void fuzz_audio_no_request(void*) {}
inline bool fuzz_audio_poll(void*, uint8_t* succeeded)
{
    *succeeded = 0;
    return true;
}

// The library's allocator; null when the library did not start.
inline v_mempool_base* fuzz_audiolib_start()
{
    static fixed_mempool<(1u << 20)>* memory = [] {
        auto* pool = new fixed_mempool<(1u << 20)>("audio fuzz", 16);
        audio_select_backend(audio_backend::recorder);
        audiolib_test_manual_threads(true);
        audiolib_init_settings settings;
        settings.allocator = pool;
        settings.async_read_begin = fuzz_audio_no_read;
        settings.async_read_cancel = fuzz_audio_no_request;
        settings.async_read_release = fuzz_audio_no_request;
        settings.async_read_poll = fuzz_audio_poll;
        return audiolib_init(&settings) == 0 ? pool : nullptr;
    }();
    if (memory != nullptr) {
        audio_recorder_clear_log();
    }
    return memory;
}
