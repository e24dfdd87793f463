// Seeds of the audio library's fuzz targets: audio info files, media files
// with their lookup entries, voice data buffers and bank tables, written
// here in the layouts the library reads.
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "lib/audio/audiolib_playlist.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

std::vector<uint8_t> audio_info(uint16_t n)
{
    std::vector<uint8_t> bytes(16 + 8u * n, 0);
    put_le16(bytes.data() + 14, n);
    for (uint16_t i = 0; i < n; ++i) {
        put_le32(bytes.data() + 16 + 8 * i, 0x1000 + i);
        put_le32(bytes.data() + 20 + 8 * i, 0x2000 + i);
    }
    return bytes;
}

std::vector<uint8_t> media(uint32_t n)
{
    std::vector<uint8_t> bytes(32 + 16 * n + 2048 * (n + 1), 0);
    put_le32(bytes.data() + 24, n);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* e = bytes.data() + 32 + 16 * i;
        put_le32(e, 0x500 + i);
        put_le32(e + 4, 2048 * (i + 1));
        put_le32(e + 8, i % 2 == 0 ? 0 : 2048);
        put_le32(e + 12, 100);
    }
    return bytes;
}

std::vector<uint8_t> voice_data(uint32_t count_a, uint32_t count_b)
{
    std::vector<uint8_t> bytes(AUDIOLIB_VOICE_DATA_HEADER_SIZE + count_a + count_b, 0);
    const uint32_t fields[] = {AUDIOLIB_VOICE_DATA_MAGIC, 1, 0x71, 0xE1, count_a, 0, count_b, count_a, 250};
    for (uint32_t i = 0; i < 9; ++i) {
        put_le32(bytes.data() + 4 * i, fields[i]);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = write_seed(*folder, "info_empty.vad_pc", audio_info(0));
    ok &= write_seed(*folder, "info_three.vad_pc", audio_info(3));
    ok &= write_seed(*folder, "media_none.bnk_pc", media(0));
    ok &= write_seed(*folder, "media_four.bnk_pc", media(4));
    ok &= write_seed(*folder, "voice_both.dmav", voice_data(12, 8));
    ok &= write_seed(*folder, "voice_empty.dmav", voice_data(0, 0));
    ok &= write_seed(*folder, "banks.xtbl",
                     "<root><Table><NewEntity><Name>d1</Name><wwise_id>12</wwise_id><streaming>False</streaming>"
                     "<voice>TRUE</voice><ram_size_pc>4096</ram_size_pc></NewEntity>"
                     "<NewEntity><Name>d2</Name><wwise_id>12.5</wwise_id><cacheable_pc>True</cacheable_pc>"
                     "</NewEntity></Table></root>");
    return ok ? 0 : 1;
}
