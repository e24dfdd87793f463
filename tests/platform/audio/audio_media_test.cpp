// Media blobs the layer refuses: Opus blobs inside a bank (refused with the
// bank, saying why) and streamed blobs whose head is malformed or whose
// sizes point past the file (the post ends, with no duration notice).
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "audiobank/audiobank_files.h"
#include "audiobank/audiobank_write.h"
#include "lib/jolib/util/memory/bytes.h"
#include "support/debug_capture.h"
#include "support/param_names.h"

using namespace audio_test;
using namespace audio_bank;

namespace {

constexpr uint32_t k_media_bank = 0x1100;
constexpr uint32_t k_media_sound = 0x4100;
constexpr uint32_t k_media_event = 0x5100;
constexpr uint32_t k_media_id = 0x6100;

audiobank_pcm tone(uint32_t frames)
{
    audiobank_pcm pcm;
    for (uint32_t i = 0; i < frames; ++i) {
        pcm.samples.push_back(static_cast<int16_t>(std::lround(std::sin(i * 0.1) * 10000)));
    }
    return pcm;
}

// One sound on an Opus blob, in memory or streamed (file id = media id).
audiobank opus_bank(bool streamed)
{
    audiobank b;
    b.id = k_media_bank;
    b.name = "opus";
    audiobank_node sound;
    sound.id = k_media_sound;
    sound.media = k_media_id;
    b.nodes = {sound};
    b.events.push_back({k_media_event, "event", {{action_kind::play, k_media_sound}}});
    if (streamed) {
        b.streams = {k_media_id};
    } else {
        b.media.push_back({k_media_id, "media", audiobank_write_opus(tone(48000 * 2), 0)});
    }
    return b;
}

uint32_t data_at(const uint8_t* blob)
{
    return get_le32(blob + 32);
}

struct bad_blob {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>& blob);
    const char* reason;
};

const bad_blob k_bad_blobs[] = {
    {"packet_past_data", [](std::vector<uint8_t>& b) { put_le16(&b[data_at(b.data())], 60000); }, "runs past"},
    {"packet_empty", [](std::vector<uint8_t>& b) { put_le16(&b[data_at(b.data())], 0); }, "is empty"},
    {"too_few_packets", [](std::vector<uint8_t>& b) { put_le32(&b[12], get_le32(&b[12]) + 48000); }, "packets"},
    {"seek_out_of_order", [](std::vector<uint8_t>& b) { put_le32(&b[k_media_header_size + 8], 0); }, "out of order"},
    {"seek_past_data", [](std::vector<uint8_t>& b) { put_le32(&b[k_media_header_size + 12], 1u << 30); },
     "outside the data"},
    {"pre_skip_a_second", [](std::vector<uint8_t>& b) { put_le32(&b[28], 48000); }, "pre-skip"},
    {"opus_not_48k", [](std::vector<uint8_t>& b) { put_le32(&b[8], 44100); }, "only 48000"},
    {"unknown_codec", [](std::vector<uint8_t>& b) { b[6] = 9; }, "PCM16 or Opus"},
    {"seek_table_into_data", [](std::vector<uint8_t>& b) { put_le16(&b[26], 400); }, "do not fit"},
};

class opus_blob_refused : public engine_fixture, public ::testing::WithParamInterface<bad_blob> {};

TEST_P(opus_blob_refused, with_its_bank)
{
    start();
    audiobank bank = opus_bank(false);
    ASSERT_FALSE(bank.media[0].blob.empty());
    GetParam().corrupt(bank.media[0].blob);
    const debug_error_capture errors;
    EXPECT_EQ(load(audiobank_write(bank)), AK_Fail);
    EXPECT_NE(errors.lines.find(GetParam().reason), std::string::npos) << errors.lines;
    EXPECT_EQ(load(audiobank_write(opus_bank(false))), AK_Success);
}

INSTANTIATE_TEST_SUITE_P(blobs, opus_blob_refused, ::testing::ValuesIn(k_bad_blobs), row_name<&bad_blob::name>());

struct bad_stream {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>& blob);
};

const bad_stream k_bad_streams[] = {
    {"shorter_than_the_header", [](std::vector<uint8_t>& b) { b.resize(30); }},
    {"data_past_the_file", [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); }},
    {"seek_table_past_the_file", [](std::vector<uint8_t>& b) { put_le16(&b[26], 60000); }},
    {"wrong_magic", [](std::vector<uint8_t>& b) { b[0] = 'Q'; }},
    {"head_larger_than_a_read", [](std::vector<uint8_t>& b) { put_le32(&b[32], 40000); }},
    {"bad_packet_size", [](std::vector<uint8_t>& b) { put_le16(&b[data_at(b.data())], 4000); }},
};

class stream_refused : public engine_fixture, public ::testing::WithParamInterface<bad_stream> {};

TEST_P(stream_refused, ends_the_post_without_a_duration_notice)
{
    start();
    ASSERT_EQ(load(audiobank_write(opus_bank(true))), AK_Success);
    std::vector<uint8_t> blob = audiobank_write_opus(tone(48000 * 2), 0);
    GetParam().corrupt(blob);
    io.add(k_media_id, blob);
    const AkPlayingID p = AK::SoundEngine::PostEvent(k_media_event, k_listener, k_post_flags, on_event, nullptr);
    ASSERT_NE(p, 0u);
    for (int i = 0; i < 40; ++i) {
        render(256);
        audio_wait_notices(1);
        audio_deliver_notices();
    }
    std::vector<AkCallbackType> kinds;
    for (const heard& h : notices_of(p)) {
        kinds.push_back(h.type);
    }
    EXPECT_EQ(kinds, std::vector<AkCallbackType>{AK_EndOfEvent});
    EXPECT_EQ(io.open_files(), 0u);
}

INSTANTIATE_TEST_SUITE_P(heads, stream_refused, ::testing::ValuesIn(k_bad_streams), row_name<&bad_stream::name>());

}  // namespace
