// Seeds of the audio library's fuzz targets, all written by the bank tool's
// writers: the sample content's audio info files, media files, voice data
// (the side blocks of its voice lines) and bank tables, and small ones of
// each beside them (empty, and a row of every attribute).
#include <cstdio>
#include <string>
#include <vector>

#include "audiobank/audiobank_files.h"
#include "audiobank/audiobank_text.h"
#include "fuzz_seeds.h"

namespace {

// The voice data blocks a media file holds beside its blobs.
std::vector<std::vector<uint8_t>> side_blocks(const std::vector<uint8_t>& file)
{
    std::vector<audiobank_media_file_view> entries;
    std::string error;
    std::vector<std::vector<uint8_t>> out;
    if (!audiobank_read_media_file(file.data(), file.size(), entries, error)) {
        std::fprintf(stderr, "audiolib_seeds: %s\n", error.c_str());
        return out;
    }
    for (const audiobank_media_file_view& e : entries) {
        if (e.side_size > 0) {
            out.emplace_back(file.begin() + e.block_offset, file.begin() + e.block_offset + e.side_size);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    std::vector<audiobank_output> samples;
    std::string error;
    if (!audiobank_from_path(SKYLINE_AUDIO_DATA, samples, error)) {
        std::fprintf(stderr, "audiolib_seeds: %s\n", error.c_str());
        return 1;
    }
    bool ok = true;
    uint32_t voice_blocks = 0;
    for (const audiobank_output& o : samples) {
        const std::string& name = o.file_name;
        if (name.ends_with("_media.bnk_pc")) {
            ok &= write_seed(*folder, name, o.bytes);
            for (const std::vector<uint8_t>& side : side_blocks(o.bytes)) {
                ok &= write_seed(*folder, "voice" + std::to_string(voice_blocks++) + ".dmav", side);
            }
        } else if (name.ends_with(".vad_pc") || name.ends_with("audio_banks.xtbl")) {
            ok &= write_seed(*folder, name, o.bytes);
        }
    }
    ok &= voice_blocks > 0;
    ok &= write_seed(*folder, "info_empty.vad_pc", audiobank_audio_info({}));
    ok &= write_seed(*folder, "media_none.bnk_pc", audiobank_write_media_file({}));
    ok &= write_seed(*folder, "voice_empty.dmav", audiobank_voice_data(0x71, 0xE1, 250, {}, {}));
    audiobank_table_row row;
    row.name = "d1";
    row.id = 12;
    row.streaming = true;
    row.boot = true;
    row.ram = true;
    row.cacheable = true;
    row.ram_size = 4096;
    row.voice = true;
    ok &= write_seed(*folder, "banks_one.xtbl", audiobank_bank_table({row}));
    return ok ? 0 : 1;
}
