// The bank tool's other files: the sample content's media files, voice
// data, bank table and audio info read back through the library's layouts
// and the table API; WAV sources; and the refusals of sources, WAV files
// and media files.
#include "audiobank/audiobank_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "audiobank/audiobank_text.h"
#include "audiobank/audiobank_wav.h"
#include "lib/audio/audiolib_file_formats.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "support/param_names.h"

using namespace audiolib_files;

namespace {

std::map<std::string, std::vector<uint8_t>> build_samples()
{
    std::vector<audiobank_output> out;
    std::string error;
    EXPECT_TRUE(audiobank_from_path(SKYLINE_AUDIO_DATA, out, error)) << error;
    std::map<std::string, std::vector<uint8_t>> files;
    for (auto& o : out) {
        files[o.file_name] = std::move(o.bytes);
    }
    return files;
}

TEST(audiobank_files, sample_content_is_complete_and_the_same_twice)
{
    const auto a = build_samples();
    const auto b = build_samples();
    EXPECT_EQ(a, b);
    for (const char* name : {"Init.bnk_pc", "test_boot.bnk_pc", "Veh_Test.bnk_pc", "Veh_Test_media.bnk_pc",
                             "voc_TestPersona.bnk_pc", "voc_TestPersona_media.bnk_pc", "voc_TestPersona_FR.bnk_pc",
                             "voc_TestPersona_FR_media.bnk_pc", "dlc1_test.bnk_pc", "audio_banks.xtbl",
                             "audio_info.vad_pc", "dlc1_audio_banks.xtbl", "dlc1_audio_info.vad_pc"}) {
        EXPECT_EQ(a.count(name), 1u) << name;
    }
    // A bank without streamed media has no media file.
    EXPECT_EQ(a.count("test_boot_media.bnk_pc"), 0u);
}

// Every block 2,048-aligned with its side block and blob inside the file;
// every voice line's side block a valid "DMAV" with its lip sync and
// subtitles inside it.
TEST(audiobank_files, media_files_read_back_through_the_library_layout)
{
    const auto files = build_samples();
    struct expect {
        const char* file;
        size_t entries;
        size_t with_side;
    };
    for (const expect& e : {expect{"Veh_Test_media.bnk_pc", 2, 0}, expect{"voc_TestPersona_media.bnk_pc", 3, 3}}) {
        const std::vector<uint8_t>& f = files.at(e.file);
        std::vector<audiobank_media_file_view> entries;
        std::string error;
        ASSERT_TRUE(audiobank_read_media_file(f.data(), f.size(), entries, error)) << error;
        ASSERT_EQ(entries.size(), e.entries);
        EXPECT_EQ(get_le32(f.data()), k_media_file_magic);
        size_t sides = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const audiobank_media_file_view& v = entries[i];
            if (i > 0) {
                EXPECT_LT(entries[i - 1].file_id, v.file_id);
            }
            EXPECT_EQ(v.block_offset % k_sector, 0u);
            EXPECT_LE(uint64_t{v.block_offset} + v.side_size + v.data_size, f.size());
            // The data is a media blob.
            EXPECT_EQ(get_le32(&f[v.block_offset + v.side_size]), audio_bank::k_media_magic);
            if (v.side_size == 0) {
                continue;
            }
            ++sides;
            const uint8_t* h = &f[v.block_offset];
            EXPECT_EQ(get_le32(h), k_voice_data_magic);
            EXPECT_EQ(get_le32(h + 4), k_voice_data_version);
            EXPECT_EQ(get_le32(h + k_voice_data_line_id), v.file_id);
            EXPECT_EQ(get_le32(h + k_voice_data_event_id), fnv1_hash_nocase("voc_Default_Ext_Src_play"));
            EXPECT_GT(get_le32(h + k_voice_data_value), 500u);  // the line's ms
            const uint32_t count_a = get_le32(h + k_voice_data_count_a);
            const uint32_t off_a = get_le32(h + k_voice_data_offset_a);
            const uint32_t count_b = get_le32(h + k_voice_data_count_b);
            const uint32_t off_b = get_le32(h + k_voice_data_offset_b);
            ASSERT_LE(k_voice_data_header_size + uint64_t{off_a} + count_a, v.side_size);
            ASSERT_LE(k_voice_data_header_size + uint64_t{off_b} + count_b, v.side_size);
            ASSERT_LE(count_a, k_lip_sync_max_bytes);
            // Lip sync: walk the frames as the human voice code does.
            const uint8_t* a = h + k_voice_data_header_size + off_a;
            const uint32_t words = count_a / 2;
            ASSERT_GE(words, 2u);
            EXPECT_EQ(get_le16(a), k_lip_sync_word0);
            uint32_t frames = 0;
            uint32_t with_visemes = 0;
            for (uint32_t w = 2; w < words; ++frames) {
                const uint16_t header = get_le16(a + 2 * w);
                const uint32_t n = header >> 8;
                ASSERT_LE(n, k_lip_sync_max_visemes);
                ASSERT_LE(w + 1 + n, words);
                with_visemes += n > 0 ? 1 : 0;
                w += 1 + n;
            }
            EXPECT_EQ(frames, get_le16(a + 2));
            EXPECT_GT(with_visemes, 0u);
            // Subtitles: version 2, languages 0 and 1 in both variants.
            const uint8_t* b = h + k_voice_data_header_size + off_b;
            ASSERT_GE(count_b, k_subtitle_table_size);
            EXPECT_EQ(get_le32(b), k_subtitle_version);
            for (const uint32_t slot : {0u, 1u, k_subtitle_languages, k_subtitle_languages + 1}) {
                const uint32_t len = get_le32(b + 4 + slot * 8);
                const uint32_t off = get_le32(b + 8 + slot * 8);
                ASSERT_GT(len, 0u);
                ASSERT_LE(k_subtitle_table_size + uint64_t{off} + 2 * (len + 1), count_b);
                EXPECT_EQ(get_le16(b + k_subtitle_table_size + off + 2 * len), 0);  // NUL-terminated
            }
            EXPECT_EQ(get_le32(b + 4 + 2 * 8), 0u);  // language 2: none
        }
        EXPECT_EQ(sides, e.with_side);
    }
    EXPECT_EQ(files.at("voc_TestPersona_media.bnk_pc"), files.at("voc_TestPersona_FR_media.bnk_pc"));
}

TEST(audiobank_files, bank_tables_and_audio_info)
{
    const auto files = build_samples();
    struct row {
        std::string streaming, boot, voice;
        uint32_t id;
    };
    const auto rows_of = [](const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> block(1 << 20);
        mempool pool;
        pool.init(block.data(), block.size(), "bank table", 8, 0);
        std::string text(bytes.begin(), bytes.end());
        std::map<std::string, row> rows;
        xml_element* table = xml_table_parse_from_memory(text.data(), text.size(), &pool);
        EXPECT_NE(table, nullptr);
        for (xml_element* e = xml_table_find_element(table, "NewEntity"); e != nullptr;
             e = xml_table_find_next_element(table, e, "NewEntity")) {
            char name[64] = {};
            char streaming[16] = {};
            char boot[16] = {};
            char voice[16] = {};
            uint32_t id = 0;
            EXPECT_TRUE(xml_table_get_string(name, sizeof name, e, "Name"));
            EXPECT_TRUE(xml_table_get_uint(&id, e, "wwise_id"));
            xml_table_get_string(streaming, sizeof streaming, e, "streaming");
            xml_table_get_string(boot, sizeof boot, e, "load_at_boot");
            xml_table_get_string(voice, sizeof voice, e, "voice");
            rows[name] = row{streaming, boot, voice, id};
        }
        xml_table_release(table);
        return rows;
    };
    const auto base = rows_of(files.at("audio_banks.xtbl"));
    ASSERT_EQ(base.size(), 4u);
    for (const auto& [name, r] : base) {
        EXPECT_EQ(r.id, fnv1_hash_nocase(name.c_str())) << name;
    }
    EXPECT_EQ(base.at("test_boot").streaming, "False");
    EXPECT_EQ(base.at("test_boot").boot, "True");
    EXPECT_EQ(base.at("Veh_Test").streaming, "True");
    EXPECT_EQ(base.at("voc_TestPersona").voice, "True");
    const auto dlc = rows_of(files.at("dlc1_audio_banks.xtbl"));
    ASSERT_EQ(dlc.size(), 1u);
    EXPECT_EQ(dlc.count("dlc1_test"), 1u);

    const std::vector<uint8_t>& info = files.at("audio_info.vad_pc");
    const std::vector<uint8_t>& dlc_info = files.at("dlc1_audio_info.vad_pc");
    ASSERT_GE(info.size(), k_audio_info_header_size);
    const uint16_t n = get_le16(&info[k_audio_info_count_offset]);
    EXPECT_EQ(info.size(), k_audio_info_header_size + k_audio_info_pair_size * n);
    EXPECT_EQ(get_le32(&info[16]), fnv1_hash_nocase("test_tone"));
    EXPECT_EQ(get_le32(&info[20]), fnv1_hash_nocase("test_tone_stop"));
    ASSERT_EQ(dlc_info.size(), k_audio_info_header_size + 2 * k_audio_info_pair_size);
    // The DLC repeats the base's play event with another stop event.
    EXPECT_EQ(get_le32(&dlc_info[16]), fnv1_hash_nocase("test_tone"));
    EXPECT_EQ(get_le32(&dlc_info[20]), fnv1_hash_nocase("dlc1_chime_stop"));
}

// A temporary folder for sources that read WAV files.
struct temp_folder {
    temp_folder()
    {
        char name[] = "/tmp/audiobank_wav_XXXXXX";
        path = mkdtemp(name);
    }
    ~temp_folder() { std::filesystem::remove_all(path); }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path path;
};

bool run_one(const temp_folder& dir, const std::string& text, std::vector<audiobank_output>& out, std::string& error)
{
    std::ofstream((dir.path / "src.txt")).write(text.data(), static_cast<std::streamsize>(text.size()));
    return audiobank_from_path((dir.path / "src.txt").string(), out, error);
}

TEST(audiobank_files, a_written_wav_gives_the_same_media_as_the_tone)
{
    for (const int channels : {1, 2}) {
        for (const bool as_float : {false, true}) {
            const std::string tone =
                "tone m 0.2 sweep freq 300 900 amp 0.7 rate 22050 channels " + std::to_string(channels);
            temp_folder dir;
            std::vector<audiobank_output> from_tone;
            std::string error;
            ASSERT_TRUE(run_one(dir, "bank b\n" + tone + " loop 0.05 0.15 marker 0.1 cue\n", from_tone, error))
                << error;
            // The same samples through a WAV file the writer made.
            std::vector<audiobank_output> plain;
            ASSERT_TRUE(run_one(dir, "bank b\n" + tone + "\n", plain, error)) << error;
            audiobank_pcm pcm;
            pcm.channels = static_cast<uint8_t>(channels);
            pcm.rate = 22050;
            {
                uint32_t offset = 0;
                uint32_t size = 0;
                ASSERT_TRUE(audiobank_find_chunk(plain[0].bytes, audio_bank::k_tag_mdia, &offset, &size));
                const uint8_t* blob = &plain[0].bytes[get_le32(&plain[0].bytes[offset + 8])];
                const uint32_t data = get_le32(blob + 32);
                const uint32_t bytes = get_le32(blob + 36);
                for (uint32_t i = 0; i < bytes / 2; ++i) {
                    pcm.samples.push_back(static_cast<int16_t>(get_le16(blob + data + 2 * i)));
                }
            }
            dir.write("m.wav", audiobank_write_wav(pcm, as_float));
            std::vector<audiobank_output> from_wav;
            ASSERT_TRUE(run_one(dir, "bank b\nwav m m.wav loop 0.05 0.15 marker 0.1 cue\n", from_wav, error)) << error;
            EXPECT_EQ(from_wav[0].bytes, from_tone[0].bytes) << channels << " channels, float " << as_float;
        }
    }
}

struct bad_wav {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>& wav);  // a 16-bit mono writer WAV
    const char* reason;
};

const bad_wav k_bad_wavs[] = {
    {"not_riff", [](std::vector<uint8_t>& w) { w[0] = 'X'; }, "not a RIFF/WAVE"},
    {"adpcm", [](std::vector<uint8_t>& w) { put_le16(&w[20], 2); }, "format 2"},
    {"24_bit", [](std::vector<uint8_t>& w) { put_le16(&w[34], 24); }, "24 bits"},
    {"three_channels", [](std::vector<uint8_t>& w) { put_le16(&w[22], 3); }, "3 channels"},
    {"rate_96k", [](std::vector<uint8_t>& w) { put_le32(&w[24], 96000); }, "rate 96000"},
    {"chunk_past_end", [](std::vector<uint8_t>& w) { put_le32(&w[40], 1u << 30); }, "runs past the end"},
    {"short_format", [](std::vector<uint8_t>& w) { put_le32(&w[16], 8); }, "shorter than 16"},
    {"no_data", [](std::vector<uint8_t>& w) { w[36] = 'x'; }, "no data chunk"},
    {"half_frame", [](std::vector<uint8_t>& w) { put_le32(&w[40], get_le32(&w[40]) - 1); }, "whole number"},
    {"truncated", [](std::vector<uint8_t>& w) { w.resize(10); }, "not a RIFF/WAVE"},
};

class audiobank_wav_refused : public ::testing::TestWithParam<bad_wav> {};

TEST_P(audiobank_wav_refused, with_the_reason)
{
    audiobank_pcm pcm;
    pcm.rate = 16000;
    pcm.samples = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> wav = audiobank_write_wav(pcm, false);
    GetParam().corrupt(wav);
    audiobank_pcm out;
    std::string error;
    EXPECT_FALSE(audiobank_read_wav(wav.data(), wav.size(), out, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(files, audiobank_wav_refused, ::testing::ValuesIn(k_bad_wavs), row_name<&bad_wav::name>());

TEST(audiobank_wav, odd_chunks_are_padded_and_nan_is_refused)
{
    audiobank_pcm pcm;
    pcm.rate = 8000;
    pcm.channels = 2;
    pcm.samples = {100, -100, 200, -200};
    std::vector<uint8_t> wav = audiobank_write_wav(pcm, true);
    // An odd-sized chunk before the data: its pad byte is skipped.
    const std::vector<uint8_t> odd = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    wav.insert(wav.begin() + 36, odd.begin(), odd.end());
    put_le32(&wav[4], get_le32(&wav[4]) + static_cast<uint32_t>(odd.size()));
    audiobank_pcm out;
    std::string error;
    ASSERT_TRUE(audiobank_read_wav(wav.data(), wav.size(), out, error)) << error;
    EXPECT_EQ(out.samples, pcm.samples);
    put_le_f32(&wav[wav.size() - 4], std::nanf(""));
    EXPECT_FALSE(audiobank_read_wav(wav.data(), wav.size(), out, error));
    EXPECT_NE(error.find("not a finite number"), std::string::npos) << error;
}

struct bad_media_file {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>& file);  // two entries, the first with a side block
    const char* reason;
};

uint8_t* entry(std::vector<uint8_t>& f, int i)
{
    return &f[k_media_file_entries_offset + k_lookup_entry_size * i];
}

const bad_media_file k_bad_media_files[] = {
    {"short", [](std::vector<uint8_t>& f) { f.resize(40); }, "at least 48 bytes"},
    {"count_past_end", [](std::vector<uint8_t>& f) { put_le32(&f[24], 1000); }, "do not fit"},
    {"count_above_65535", [](std::vector<uint8_t>& f) { put_le32(&f[24], 70000); }, "do not fit"},
    {"unaligned_block", [](std::vector<uint8_t>& f) { put_le32(entry(f, 1) + 4, get_le32(entry(f, 1) + 4) + 16); },
     "unaligned or outside"},
    {"block_past_end", [](std::vector<uint8_t>& f) { put_le32(entry(f, 1) + 4, 1u << 20); }, "unaligned or outside"},
    {"data_past_end", [](std::vector<uint8_t>& f) { put_le32(entry(f, 1) + 12, 1u << 20); }, "unaligned or outside"},
    {"side_above_16k", [](std::vector<uint8_t>& f) { put_le32(entry(f, 0) + 8, 18432); }, "unaligned or outside"},
    {"side_unaligned", [](std::vector<uint8_t>& f) { put_le32(entry(f, 0) + 8, 100); }, "unaligned or outside"},
    {"block_in_the_table", [](std::vector<uint8_t>& f) { put_le32(entry(f, 0) + 4, 0); }, "unaligned or outside"},
    {"id_twice", [](std::vector<uint8_t>& f) { put_le32(entry(f, 1), get_le32(entry(f, 0))); }, "twice"},
};

class audiobank_media_file_refused : public ::testing::TestWithParam<bad_media_file> {};

TEST_P(audiobank_media_file_refused, with_the_reason)
{
    std::vector<uint8_t> f = audiobank_write_media_file(
        {{5, std::vector<uint8_t>(100, 1), std::vector<uint8_t>(3000, 2)}, {9, {}, std::vector<uint8_t>(10, 3)}});
    std::vector<audiobank_media_file_view> entries;
    std::string error;
    ASSERT_TRUE(audiobank_read_media_file(f.data(), f.size(), entries, error)) << error;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].side_size, k_sector);
    GetParam().corrupt(f);
    EXPECT_FALSE(audiobank_read_media_file(f.data(), f.size(), entries, error));
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(files, audiobank_media_file_refused, ::testing::ValuesIn(k_bad_media_files),
                         row_name<&bad_media_file::name>());

struct bad_source {
    const char* name;
    std::string text;
    const char* reason;
};

std::vector<bad_source> bad_sources()
{
    const std::string line = "tone m 0.5 sine stream codec opus\nevent e play s\nsound s m\n";
    return {
        {"opus_not_48k", "bank b\ntone m 0.5 sine rate 44100 codec opus\n", "src.txt:2: Opus takes 48000 Hz"},
        {"line_media_not_streamed", "bank b\ntone m 0.5 sine\nsound s m\nevent e play s\nvoice_line l m event e\n",
         "src.txt:5: the media of voice line \"l\" is not streamed"},
        {"subtitle_language", "bank b\n" + line + "voice_line l m event e subtitle 14 1 \"x\"\n", "src.txt:5: usage"},
        {"subtitle_unquoted", "bank b\n" + line + "voice_line l m event e subtitle 1 1 x\n", "quoted"},
        {"subtitle_twice", "bank b\n" + line + "voice_line l m event e subtitle 1 1 \"x\" subtitle 1 1 \"y\"\n",
         "two subtitles"},
        {"lip_sync_too_long",
         "bank b\ntone m 20 noise amp 0.5 stream\nsound s m\nevent e play s\nvoice_line l m event e\n",
         "more than 5120"},
        {"pair_twice", "bank b\n" + line + "event f stop s\npair e f\npair e f\n",
         "src.txt:7: the play event \"e\" has a stop event already"},
        {"dlc_not_first", "bank b\ndlc 1\n", "src.txt:2: \"dlc\" stands first"},
        {"bank_name_long", "bank " + std::string(64, 'b') + "\n", "longer than 63 characters"},
        {"bank_option", "bank b streamed\n", "unknown bank option"},
        {"wav_leaves_folder", "bank b\nwav m ../m.wav\n", "leaves the source's folder"},
        {"wav_missing", "bank b\nwav m nothing.wav\n", "cannot read"},
        {"codec", "bank b\ntone m 1 sine codec mp3\n", "the codec is pcm or opus"},
    };
}

TEST(audiobank_files, bad_sources_give_the_file_line_and_reason)
{
    for (const bad_source& b : bad_sources()) {
        temp_folder dir;
        std::vector<audiobank_output> out;
        std::string error;
        EXPECT_FALSE(run_one(dir, b.text, out, error)) << b.name;
        EXPECT_NE(error.find(b.reason), std::string::npos) << b.name << ": " << error;
    }
}

}  // namespace
