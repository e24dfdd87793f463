// Set-up shared by the audio benchmarks: the sample Init bank and one bench
// bank built from their texts. SKYLINE_AUDIO_DATA names the folder holding
// init.txt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audiobank/audiobank_text.h"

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
