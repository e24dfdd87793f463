// Streamed media, external and input sources on the offline device, with
// writer-made banks and media files served by the table stream device on a
// clock the test moves one block at a time: late, failed, refused, stalled
// and cancelled reads, loops, seeks, and features of what was rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "audio_fixture.h"
#include "audiobank/audiobank_files.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "support/param_names.h"

namespace audio_test {
namespace {

constexpr uint32_t k_block_frames = 256;
constexpr double k_block_ms = 256.0 / 48.0;

const char* const k_init = "bank Init init\nbus Master\n";

// 1 kHz over 2 s is a whole number of cycles: the loops are seamless.
const char* const k_streams = R"(bank streams
tone pcm_loop 2 sine freq 1000 amp 0.5 loop stream
tone opus_loop 2 sine freq 1000 amp 0.5 loop stream codec opus
tone stereo_pcm 4 sine freq 700 amp 0.5 channels 2 stream
tone long_pcm 30 sweep freq 200 2000 amp 0.5 stream
tone opus_sweep 3 sweep freq 300 3000 amp 0.5 stream codec opus
tone mem_opus 1 sine freq 1500 amp 0.5 loop codec opus
sound s_pcm_loop pcm_loop loop inf
sound s_opus_loop opus_loop loop inf
sound s_stereo stereo_pcm
sound s_long long_pcm
sound s_opus_sweep opus_sweep
sound s_mem_opus mem_opus loop inf
event pcm_loop play s_pcm_loop
event opus_loop play s_opus_loop
event stereo play s_stereo
event long play s_long
event opus_sweep play s_opus_sweep
event mem_opus play s_mem_opus
)";

uint32_t id(const char* name)
{
    return fnv1_hash_nocase(name);
}

class stream_fixture : public engine_fixture {
protected:
    std::vector<audiobank_output> files;

    void start_streams(const std::vector<std::string>& extra = {}, bool samples = false)
    {
        start();
        if (samples) {
            files = sample_banks();
        } else {
            std::vector<std::string> texts{k_init, k_streams};
            texts.insert(texts.end(), extra.begin(), extra.end());
            files = make_banks(texts);
        }
        for (const audiobank_output& f : files) {
            if (f.file_name.ends_with("_media.bnk_pc")) {
                std::string error;
                ASSERT_TRUE(audiobank_import_media_file(io, f.bytes, error)) << error;
            }
        }
        std::vector<std::string> banks{"Init", "test_boot", "Veh_Test", "voc_TestPersona"};
        if (!samples) {
            banks = {"Init", "streams"};
            for (const std::string& text : extra) {
                // "bank <name>" opens each source.
                banks.push_back(text.substr(5, text.find('\n') - 5));
            }
        }
        for (const std::string& bank : banks) {
            ASSERT_EQ(load(bank_bytes(files, bank)), AK_Success) << bank;
        }
        io.set_manual(true);
    }

    // Renders whole blocks (at least `frames`); the device's clock moves
    // with the rendered time, so a read delayed 40 ms completes 40 ms of
    // audio later.
    stereo render_paced(size_t frames)
    {
        frames = (frames + k_block_frames - 1) / k_block_frames * k_block_frames;
        AK::SoundEngine::RenderAudio();
        stereo out(frames * 2);
        for (size_t done = 0; done < frames; done += k_block_frames) {
            audio_offline_render(k_block_frames, out.data() + 2 * done);
            audio_deliver_notices();
            io.advance_ms(k_block_ms);
        }
        audio_deliver_notices();
        return out;
    }

    static std::vector<AkCallbackType> kinds_of(AkPlayingID playing)
    {
        std::vector<AkCallbackType> out;
        for (const heard& h : notices_of(playing)) {
            out.push_back(h.type);
        }
        return out;
    }

    static const heard* find(AkPlayingID playing, AkCallbackType type)
    {
        static heard found;
        for (const heard& h : notices_of(playing)) {
            if (h.type == type) {
                found = h;
                return &found;
            }
        }
        return nullptr;
    }
};

// The strongest frequency of one channel is `hz`, within `bins` bins.
void expect_peak(const stereo& s, size_t from, size_t n, double hz, double bins = 1)
{
    double bin = 0;
    const double peak = peak_hz(s, 0, from, n, &bin);
    EXPECT_NEAR(peak, hz, bins * bin);
}

size_t frames_of(const stereo& s)
{
    return s.size() / 2;
}

// Blocks of exact silence after `from`.
size_t silent_blocks(const stereo& s, size_t from, size_t to)
{
    size_t n = 0;
    for (size_t b = from; b + k_block_frames <= to; b += k_block_frames) {
        bool silent = true;
        for (size_t f = b; f < b + k_block_frames && silent; ++f) {
            silent = s[2 * f] == 0.0f && s[2 * f + 1] == 0.0f;
        }
        n += silent ? 1 : 0;
    }
    return n;
}

TEST_F(stream_fixture, loops_play_ten_seconds_without_a_gap_while_every_read_is_40_ms_late)
{
    start_streams();
    io.set_delay_ms(40);
    for (const char* event : {"pcm_loop", "opus_loop"}) {
        SCOPED_TRACE(event);
        const AkPlayingID p = post(event, k_listener);
        ASSERT_NE(p, 0u);
        const stereo out = render_paced(48000 * 10 + 4096);
        const int64_t start = onset(out, 0, 0.05f);
        ASSERT_GE(start, 0);
        // The head and the first data come with the first late read.
        EXPECT_LE(start, 48 * 40 + 2 * 256);
        const size_t from = static_cast<size_t>(start) + 256;
        EXPECT_EQ(silent_blocks(out, from, from + 48000 * 10), 0u);
        EXPECT_EQ(audio_stream_starvations(p), 0u);
        expect_peak(out, from + 48000, 8192, 1000.0);
        // The seams (every 2 s) step no more than the tone itself.
        const double own = largest_step(out, 0, from + 1000, from + 40000);
        EXPECT_NEAR(rms_db(out, 0, from + 48000 * 3, from + 48000 * 4), rms_db(out, 0, from, from + 48000), 0.1);
        for (int seam = 1; seam <= 4; ++seam) {
            const size_t at = static_cast<size_t>(start) + 96000 * seam;
            EXPECT_LE(largest_step(out, 0, at - 512, at + 512), own * 1.15) << "seam " << seam;
        }
        AK::SoundEngine::StopPlayingID(p);
        render_paced(4096);
        EXPECT_EQ(kinds_of(p).back(), AK_EndOfEvent);
    }
    EXPECT_EQ(io.closes_with_transfers_in_flight(), 0u);
}

struct failure_case {
    const char* name;
    void (*inject)(audio_table_io& io, AkFileID file);
    bool duration;   // a duration notice comes
    double end_min;  // seconds of rendering before the end-of-event, at least
    double end_max;
};

const failure_case k_failures[] = {
    {"first_read_fails", [](audio_table_io& io, AkFileID f) { io.fail_read(f, 0); }, false, 0, 0.05},
    {"first_read_refused_three_times", [](audio_table_io& io, AkFileID f) { io.refuse_read(f, 0); }, false, 0, 0.05},
    // Stereo PCM: each read after the head brings 170 ms.
    {"read_fails_after_a_second", [](audio_table_io& io, AkFileID f) { io.fail_read(f, 7); }, true, 1.0, 1.5},
    {"refused_three_times_in_a_row",
     [](audio_table_io& io, AkFileID f) {
         io.refuse_read(f, 2);
         io.refuse_read(f, 3);
         io.refuse_read(f, 4);
     },
     true, 0.1, 0.6},
    {"refused_twice_is_retried",
     [](audio_table_io& io, AkFileID f) {
         io.refuse_read(f, 2);
         io.refuse_read(f, 3);
     },
     true, 3.9, 4.2},
};

class stream_failures : public stream_fixture, public ::testing::WithParamInterface<failure_case> {};

TEST_P(stream_failures, end_the_post_once_with_a_duration_notice_only_when_mixed)
{
    start_streams();
    GetParam().inject(io, id("stereo_pcm"));
    const AkPlayingID p = post("stereo", k_listener);
    ASSERT_NE(p, 0u);
    render_paced(48000 * 5);
    const std::vector<AkCallbackType> kinds = kinds_of(p);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), AK_EndOfEvent), 1);
    EXPECT_EQ(kinds.back(), AK_EndOfEvent);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), AK_Duration), GetParam().duration ? 1 : 0);
    const double end_s = static_cast<double>(find(p, AK_EndOfEvent)->frame) / 48000.0;
    EXPECT_GE(end_s, GetParam().end_min);
    EXPECT_LE(end_s, GetParam().end_max);
    EXPECT_EQ(audio_stream_statistics().streams, 0u);
    EXPECT_EQ(io.open_files(), 0u);
}

INSTANTIATE_TEST_SUITE_P(reads, stream_failures, ::testing::ValuesIn(k_failures), row_name<&failure_case::name>());

TEST_F(stream_fixture, a_late_first_read_gives_silence_then_the_duration_notice_with_the_sound)
{
    start_streams();
    io.stall_read(id("stereo_pcm"), 0, 200);
    const AkPlayingID p = post("stereo", k_listener);
    const stereo out = render_paced(48000);
    const int64_t start = onset(out, 0, 0.01f);
    ASSERT_GE(start, 0);
    EXPECT_NEAR(static_cast<double>(start), 200 * 48.0, 256 + 1);
    const heard* d = find(p, AK_Duration);
    ASSERT_NE(d, nullptr);
    // Delivered after the block that mixed the first frame.
    EXPECT_GE(static_cast<int64_t>(d->frame), start);
    EXPECT_LE(static_cast<int64_t>(d->frame), start + 256);
    EXPECT_EQ(audio_stream_starvations(p), 0u);
}

TEST_F(stream_fixture, a_stall_gives_exact_silence_and_the_sound_goes_on_where_it_stopped)
{
    start_streams();
    // Stereo PCM: a granule is 170 ms, so a 300 ms stall of the third read
    // runs the ring dry.
    io.stall_read(id("stereo_pcm"), 2, 300);
    const AkPlayingID p = post("stereo", k_listener);
    const stereo out = render_paced(48000 * 5);
    const int64_t start = onset(out, 0, 0.01f);
    ASSERT_GE(start, 0);
    const size_t silent = silent_blocks(out, static_cast<size_t>(start), static_cast<size_t>(start) + 48000 * 3);
    EXPECT_GE(silent, 10u);  // about 130 ms
    EXPECT_LE(silent, 40u);
    const heard* end = find(p, AK_EndOfEvent);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(audio_stream_statistics().starvations, 1u);
    // Nothing was skipped: the media's 4 s all played, after the gap.
    const double played =
        static_cast<double>(end->frame - static_cast<uint64_t>(start)) - static_cast<double>(silent * k_block_frames);
    EXPECT_NEAR(played, 4 * 48000.0, 2 * 256.0);
}

TEST_F(stream_fixture, a_pcm_seek_lands_on_the_exact_frame)
{
    start_streams();
    const AkPlayingID a = post("long", k_listener);
    const stereo whole = render_paced(48000 * 2);
    AK::SoundEngine::StopPlayingID(a);
    render_paced(2048);
    // A voice starts at a block's start (the sweep's first sample is 0).
    const int64_t at = onset(whole, 0, 0.001f) / 256 * 256;
    ASSERT_GE(at, 0);

    const AkPlayingID b = post("long", k_listener);
    render_paced(48000 / 2);
    ASSERT_EQ(AK::SoundEngine::SeekOnEvent(id("long"), k_listener, 1500, false, b), AK_Success);
    const stereo after = render_paced(8192);
    // The next audible frame is frame 72,000 of the media.
    int64_t first = -1;
    for (size_t f = 0; f < frames_of(after) && first < 0; ++f) {
        if (after[2 * f] != 0.0f) {
            first = static_cast<int64_t>(f);
        }
    }
    ASSERT_GE(first, 0);
    first = first / 256 * 256;
    EXPECT_LE(first, 2 * 256);
    for (int64_t k = 0; k < 2000; ++k) {
        ASSERT_FLOAT_EQ(after[2 * (first + k)], whole[2 * (at + 72000 + k)]) << k;
    }
}

TEST_F(stream_fixture, a_seek_in_the_posting_batch_reads_the_head_then_the_seek_position)
{
    start_streams();
    const AkPlayingID p = post("long", k_listener);
    ASSERT_EQ(AK::SoundEngine::SeekOnEvent(id("long"), k_listener, 20000, false, p), AK_Success);
    const stereo out = render_paced(48000);
    const std::vector<std::pair<uint64_t, uint32_t>> log = io.read_log(id("long_pcm"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].first, 0u);
    const uint64_t target = 20 * 48000 * 2;  // bytes into the data, mono PCM16
    EXPECT_LE(log[1].first, target + 64);
    EXPECT_GT(log[1].first + 2048, target);
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].first % 2048, 0u);
        EXPECT_GE(log[i].first, target - 2048) << "read " << i << " before the seek position";
    }
    // The sweep at 20 s of 30 s is at 200 + 1800 * 2/3 = 1400 Hz.
    expect_peak(out, 4096, 4096, 1400.0, 2);
}

TEST_F(stream_fixture, an_opus_seek_lands_within_a_block)
{
    start_streams();
    const AkPlayingID p = post("opus_sweep", k_listener);
    ASSERT_EQ(AK::SoundEngine::SeekOnEvent(id("opus_sweep"), k_listener, 1500, false, p), AK_Success);
    const stereo out = render_paced(16384);
    const int64_t start = onset(out, 0, 0.01f);
    ASSERT_GE(start, 0);
    EXPECT_LE(start, 2 * 256);
    // 300 + 2700 * 1.5 / 3 = 1650 Hz at 1.5 s.
    expect_peak(out, static_cast<size_t>(start), 2048, 1650.0 + 2700.0 * 1024 / 48000 / 3);
}

TEST_F(stream_fixture, cancelled_buffers_are_never_mixed_and_files_close_after_the_last_completion)
{
    start_streams();
    // Longer than a granule lasts: a read is always in flight.
    io.set_delay_ms(400);
    const uint32_t closes = io.closes();
    const AkPlayingID p = post("stereo", k_listener);
    stereo out = render_paced(48000);
    // Seek and stop while reads are in flight: their buffers come back
    // filled with the marker and must stay out of the mix.
    ASSERT_EQ(AK::SoundEngine::SeekOnEvent(id("stereo"), k_listener, 100, false, p), AK_Success);
    const stereo more = render_paced(48000 / 2);
    AK::SoundEngine::StopPlayingID(p);
    const stereo tail = render_paced(48000 / 4);
    out.insert(out.end(), more.begin(), more.end());
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_GE(io.cancelled(), 1u);
    const float marker = static_cast<float>(static_cast<int16_t>(0x5A5A)) / 32768.0f;
    float most = 0;
    for (const float x : out) {
        most = std::fmax(most, std::fabs(x));
    }
    EXPECT_LT(most, marker * 0.75f);
    EXPECT_EQ(io.closes_with_transfers_in_flight(), 0u);
    EXPECT_EQ(io.open_files(), 0u);
    EXPECT_EQ(io.closes(), closes + 1);
    EXPECT_EQ(audio_stream_statistics().transfers_in_flight, 0u);
}

TEST_F(stream_fixture, opus_in_memory_loops)
{
    start_streams();
    const AkPlayingID p = post("mem_opus", k_listener);
    const stereo out = render_paced(48000 * 3);
    expect_peak(out, 48000 * 2, 4096, 1500.0);
    EXPECT_EQ(silent_blocks(out, 512, 48000 * 3), 0u);
    EXPECT_EQ(io.read_log(id("mem_opus")).size(), 0u);
    AK::SoundEngine::StopPlayingID(p);
}

// Bank "<prefix>" holding the same media as each of `kinds` ("memory",
// "pcm_stream", "opus_stream", "opus_memory"): tone, sound and event are
// named <prefix>_<kind>, the sound plays `passes` times through the loop.
std::string media_kinds(const std::string& prefix, const std::string& media, int passes,
                        std::initializer_list<const char*> kinds)
{
    std::string text = "bank " + prefix + "\n";
    for (const char* kind : kinds) {
        const std::string name = prefix + "_" + kind;
        text += "tone " + name + " " + media + (std::strstr(kind, "stream") ? " stream" : "") +
                (std::strstr(kind, "opus") ? " codec opus" : "") + "\n";
        text += "sound s_" + name + " " + name + " loop " + std::to_string(passes) + "\nevent " + name + " play s_" +
                name + "\n";
    }
    return text;
}

struct marker_seen {
    std::string label;
    uint32_t position;
    uint32_t timeline;  // frames the voice played before reaching it
};

struct marker_case {
    const char* name;
    const char* event;
    int32_t seek_ms;  // in the posting batch; -1: none
};

const marker_case k_marker_cases[] = {
    {"memory", "mk_memory", -1},
    {"pcm_stream", "mk_pcm_stream", -1},
    {"opus_stream", "mk_opus_stream", -1},
    {"opus_memory", "mk_opus_memory", -1},
    {"memory_seek", "mk_memory", 600},
    {"pcm_stream_seek", "mk_pcm_stream", 600},
    {"opus_stream_seek", "mk_opus_stream", 600},
};

class stream_markers : public stream_fixture, public ::testing::WithParamInterface<marker_case> {};

TEST_P(stream_markers, are_reported_once_per_pass_when_the_voice_plays_their_frame)
{
    // Markers before, inside, on both edges of and after the loop.
    start_streams({media_kinds("mk",
                               "1 sine freq 500 amp 0.5 loop 0.25 0.75 marker 0 start marker 0.25 loop_start"
                               " marker 0.5 middle marker 0.75 loop_end marker 0.9 tail",
                               3, {"memory", "pcm_stream", "opus_stream", "opus_memory"})});
    const marker_case& c = GetParam();
    // The loop (12,000-36,000) plays three times; the marker on its end
    // only on the way out, as the media's end is reached.
    std::vector<marker_seen> expected{
        {"start", 0, 0},          {"loop_start", 12000, 12000}, {"middle", 24000, 24000}, {"loop_start", 12000, 36000},
        {"middle", 24000, 48000}, {"loop_start", 12000, 60000}, {"middle", 24000, 72000}, {"loop_end", 36000, 84000},
        {"tail", 43200, 91200}};
    if (c.seek_ms >= 0) {
        // 600 ms is frame 28,800, after the first pass's middle: the
        // timeline starts again there.
        expected.erase(expected.begin(), expected.begin() + 3);
        for (marker_seen& m : expected) {
            m.timeline -= 28800;
        }
    }
    const AkPlayingID p = post(c.event, k_listener);
    ASSERT_NE(p, 0u);
    if (c.seek_ms >= 0) {
        ASSERT_EQ(AK::SoundEngine::SeekOnEvent(id(c.event), k_listener, c.seek_ms, false, p), AK_Success);
    }
    render_paced(48000 * 5 / 2);
    const std::vector<heard> n = notices_of(p);
    ASSERT_GE(n.size(), 2u);
    EXPECT_EQ(n.front().type, AK_Duration);
    EXPECT_EQ(n.back().type, AK_EndOfEvent);
    // The duration notice comes after the voice's first block.
    const int64_t first_block = static_cast<int64_t>(n.front().frame) - 256;
    std::vector<heard> markers;
    std::copy_if(n.begin(), n.end(), std::back_inserter(markers), [](const heard& h) { return h.type == AK_Marker; });
    ASSERT_EQ(markers.size(), expected.size());
    for (size_t i = 0; i < markers.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(markers[i].label, expected[i].label);
        EXPECT_EQ(markers[i].position, expected[i].position);
        // Delivered after the block that played the marker's frame.
        const int64_t late = static_cast<int64_t>(markers[i].frame) - (first_block + expected[i].timeline);
        EXPECT_GE(late, 1);
        EXPECT_LE(late, 256);
    }
}

INSTANTIATE_TEST_SUITE_P(media, stream_markers, ::testing::ValuesIn(k_marker_cases), row_name<&marker_case::name>());

TEST_F(stream_fixture, a_tiny_loop_full_of_markers_loses_none_of_them)
{
    // 64 markers in a loop of 48 frames: a block passes more of them than
    // a stream queues ahead, so decoding waits for the voice to catch up.
    std::string media = "0.1 sine freq 500 amp 0.5 loop 0 0.001";
    for (int i = 0; i < 64; ++i) {
        media += " marker " + std::to_string(0.00001 * i) + " m" + std::to_string(i);
    }
    const std::string text = media_kinds("tiny", media, 30, {"memory", "pcm_stream", "opus_stream"});
    start_streams({text});
    std::vector<std::string> reference;
    for (const char* event : {"tiny_memory", "tiny_pcm_stream", "tiny_opus_stream"}) {
        SCOPED_TRACE(event);
        const AkPlayingID p = post(event, k_listener);
        render_paced(48000 / 2);
        std::vector<std::string> labels;
        for (const heard& h : notices_of(p)) {
            if (h.type == AK_Marker) {
                labels.push_back(h.label);
            }
        }
        EXPECT_EQ(labels.size(), 64u * 30u);
        EXPECT_EQ(kinds_of(p).back(), AK_EndOfEvent);
        if (reference.empty()) {
            reference = labels;
        }
        EXPECT_EQ(labels, reference);
    }
}

TEST_F(stream_fixture, external_sources_play_the_file_given_at_post_time)
{
    start_streams({}, true);
    const auto play_line = [](const char* line) {
        AkExternalSourceInfo ext;
        ext.cookie = id("Default_Ext_Src_external_source");
        ext.codec = 4;
        ext.file = id(line);
        return AK::SoundEngine::PostEvent(id("voc_Default_Ext_Src_play"), k_listener, k_post_flags, on_event, nullptr,
                                          1, &ext);
    };
    struct line_case {
        const char* line;
        double hz;
    };
    for (const line_case& c : {line_case{"TestPersona_greet_1", 300}, line_case{"TestPersona_greet_2", 500}}) {
        const AkPlayingID p = play_line(c.line);
        ASSERT_NE(p, 0u);
        const stereo out = render_paced(48000);
        SCOPED_TRACE(c.line);
        expect_peak(out, 9600, 16384, c.hz);
        EXPECT_NE(find(p, AK_Duration), nullptr);
    }
    const AkPlayingID unknown = play_line("TestPersona_no_such_line");
    render_paced(4096);
    EXPECT_EQ(kinds_of(unknown), std::vector<AkCallbackType>{AK_EndOfEvent});
    // A post without the external source plays nothing either.
    const AkPlayingID bare = post("voc_Default_Ext_Src_play", k_listener);
    render_paced(4096);
    EXPECT_EQ(kinds_of(bare), std::vector<AkCallbackType>{AK_EndOfEvent});
    EXPECT_EQ(AK::SoundEngine::PostEvent(id("voc_Default_Ext_Src_play"), k_listener, 0, nullptr, nullptr, 2, nullptr),
              0u);
}

// The talker: 11,025 Hz mono, a 1 kHz sine, as the library's voice chat
// declares it.
std::atomic<int> g_format_calls{0};
std::atomic<bool> g_talking{true};
std::atomic<uint64_t> g_input_phase{0};
AkAudioFormat g_format;

void input_format(AkPlayingID, AkAudioFormat* f)
{
    ++g_format_calls;
    *f = g_format;
}

void input_execute(AkPlayingID, AkAudioBuffer* b)
{
    if (!g_talking) {
        b->valid_frames = 0;
        b->state = AK_NoMoreData;
        return;
    }
    auto* data = static_cast<int16_t*>(b->data);
    for (uint16_t i = 0; i < b->max_frames; ++i) {
        const double t = static_cast<double>(g_input_phase++) / 11025.0;
        data[i] = static_cast<int16_t>(std::lround(std::sin(2 * M_PI * 1000 * t) * 16000));
    }
    b->valid_frames = static_cast<uint16_t>(b->max_frames + 100);  // clamped
    b->state = AK_DataReady;
}

TEST_F(stream_fixture, an_input_source_at_11025_hz_plays_at_the_right_pitch)
{
    start_streams({}, true);
    g_format = AkAudioFormat{11025, 1, 16, 2, AK_INT, true};
    g_format_calls = 0;
    g_talking = true;
    AK::SoundEngine::SetAudioInputCallbacks(input_execute, input_format);
    const AkPlayingID p = post("microphone_play", k_listener);
    const stereo out = render_paced(48000);
    EXPECT_EQ(g_format_calls.load(), 1);
    expect_peak(out, 8192, 16384, 1000.0);
    EXPECT_EQ(silent_blocks(out, 1024, 48000), 0u);
    g_talking = false;
    const stereo quiet = render_paced(4096);
    EXPECT_EQ(silent_blocks(quiet, 512, 4096), (4096 - 512) / 256u);
    AK::SoundEngine::StopPlayingID(p);
    render_paced(1024);
    EXPECT_EQ(kinds_of(p).back(), AK_EndOfEvent);

    // A format the mixer cannot play ends the voice instead of playing noise.
    g_format = AkAudioFormat{96000, 1, 16, 2, AK_INT, true};
    const AkPlayingID bad = post("microphone_play", k_listener);
    render_paced(1024);
    EXPECT_EQ(kinds_of(bad), std::vector<AkCallbackType>{AK_EndOfEvent});
    AK::SoundEngine::SetAudioInputCallbacks(nullptr, nullptr);
}

TEST_F(stream_fixture, no_allocation_on_the_mixer_thread_with_sixteen_streams)
{
    start_streams();
    io.set_delay_ms(10);
    std::vector<AkPlayingID> posts;
    for (int i = 0; i < 8; ++i) {
        posts.push_back(post("opus_loop", k_listener));
        posts.push_back(post("pcm_loop", k_listener));
    }
    render_paced(4096);
    const int64_t before = g_allocations.load();
    render_paced(48000 * 3);  // across the loop seams
    for (int i = 0; i < 16; ++i) {
        AK::SoundEngine::SeekOnEvent(id(i % 2 ? "pcm_loop" : "opus_loop"), k_listener, 1900, false, posts[i]);
    }
    render_paced(48000);
    EXPECT_EQ(g_allocations.load(), before);
    EXPECT_EQ(audio_stream_statistics().streams, 16u);
    AK::SoundEngine::StopAll();
    render_paced(4096);
}

}  // namespace
}  // namespace audio_test
