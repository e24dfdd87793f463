// Seeds of the WAV reader fuzz target, written by the project's WAV writer:
// 16-bit and float, mono and stereo.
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
        for (const bool as_float : {false, true}) {
            audiobank_pcm pcm;
            pcm.channels = channels;
            pcm.rate = channels == 1 ? 11025 : 44100;
            for (int i = 0; i < 64 * channels; ++i) {
                pcm.samples.push_back(static_cast<int16_t>(i * 300 - 9000));
            }
            ok &= write_seed(*folder, std::string(as_float ? "float" : "pcm16") + std::to_string(channels) + ".wav",
                             audiobank_write_wav(pcm, as_float));
        }
    }
    return ok ? 0 : 1;
}
