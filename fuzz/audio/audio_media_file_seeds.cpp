// Seeds of the media file fuzz target: the sample content's media files
// (streamed loops, and voice lines with their voice data) and a small one.
#include <string>

#include "audiobank/audiobank_files.h"
#include "audiobank/audiobank_text.h"
#include "fuzz_seeds.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<audiobank_output> out;
    std::string error;
    if (!audiobank_from_path(SKYLINE_AUDIO_DATA, out, error)) {
        std::fprintf(stderr, "audio_media_file_seeds: %s\n", error.c_str());
        return 1;
    }
    bool ok = true;
    for (const audiobank_output& o : out) {
        if (o.file_name.ends_with("_media.bnk_pc")) {
            ok &= write_seed(*folder, o.file_name, o.bytes);
        }
    }
    ok &= write_seed(*folder, "small.bin",
                     audiobank_write_media_file({{7, std::vector<uint8_t>(100, 1), std::vector<uint8_t>(300, 2)},
                                                 {3, {}, std::vector<uint8_t>(10, 3)}}));
    return ok ? 0 : 1;
}
