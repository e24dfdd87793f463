// Set-up shared by the audio benchmarks: the sample Init bank and one bench
// bank built from their texts, and the engine on the offline device over the
// C heap. SKYLINE_AUDIO_DATA names the folder holding init.txt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audiobank/audiobank_text.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"

// The files the bank tool writes for init.txt and `name` holding `text`;
// a source that does not build ends the program.
inline std::vector<audiobank_output> bench_audio_build(const char* name, const char* text)
{
    std::ifstream in(SKYLINE_AUDIO_DATA "/init.txt");
    const std::string init_text((std::istreambuf_iterator<char>(in)), {});
    std::vector<audiobank_output> files;
    std::string error;
    if (!audiobank_from_text({{"init.txt", init_text}, {name, text}}, files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return files;
}

// Starts the engine on the offline device; a voice limit of 0 keeps the default.
inline void bench_audio_start(audio_table_io& io, uint32_t voice_limit = 0)
{
    AkMemSettings memory;
    memory.allocate = [](size_t size) { return std::malloc(size); };
    memory.free = [](void* p) { std::free(p); };
    AkPlatformInitSettings platform;
    AK::SoundEngine::GetDefaultPlatformInitSettings(platform);
    platform.device = audio_device_kind::offline;
    if (voice_limit != 0) {
        platform.voice_limit = voice_limit;
    }
    audio_table_io_start(io, memory, platform);
}
