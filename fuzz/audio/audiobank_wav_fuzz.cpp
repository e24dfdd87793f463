// The bank tool's WAV reader over arbitrary bytes: every chunk walk stays
// inside the file, and what it accepts is whole frames of a usable format.
#include <cstdint>
#include <string>

#include "audiobank/audiobank_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    audiobank_pcm pcm;
    std::string error;
    if (audiobank_read_wav(data, size, pcm, error) &&
        (pcm.channels < 1 || pcm.channels > 2 || pcm.samples.empty() || pcm.samples.size() % pcm.channels != 0)) {
        __builtin_trap();
    }
    return 0;
}
