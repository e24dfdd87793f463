// Seeds of the media blob fuzz target, written by the project's writer:
// PCM16 and Opus blobs, mono and stereo, with loops and markers.
#include <cmath>

#include "audiobank/audiobank_write.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = true;
    for (const uint8_t channels : {1, 2}) {
        audiobank_pcm pcm;
        pcm.channels = channels;
        pcm.rate = 48000;
        for (uint32_t i = 0; i < 4800u * channels; ++i) {
            pcm.samples.push_back(static_cast<int16_t>(std::lround(std::sin(i * 0.05) * 12000)));
        }
        pcm.loop_start = 480;
        pcm.loop_end = 4000;
        pcm.markers.push_back({1000, "cue"});
        const std::string c = std::to_string(channels);
        ok &= write_seed(*folder, "pcm" + c + ".bin", audiobank_write_media(pcm));
        ok &= write_seed(*folder, "opus" + c + ".bin", audiobank_write_opus(pcm, 0));
        pcm.rate = 22050;
        ok &= write_seed(*folder, "pcm22k" + c + ".bin", audiobank_write_media(pcm));
    }
    return ok ? 0 : 1;
}
