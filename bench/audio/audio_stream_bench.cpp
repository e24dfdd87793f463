// (1) 8 streamed Opus voices for 10 s through the table stream device (no
//     delay) against calling opus_decode_float directly on the same packets
//     and summing into the same stereo buffer.
// (2) 32 streamed PCM voices against the same media played from memory.
// (3) The real-time factor of 56 in-memory PCM voices and 8 streamed Opus
//     voices: CPU time to render one second.
#include <benchmark/benchmark.h>
#include <opus.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audiobank/audiobank_files.h"
#include "audiobank/audiobank_text.h"
#include "bench_audio.h"
#include "bench_ratio.h"
#include "lib/jolib/util/memory/bytes.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"

namespace {

constexpr uint32_t k_block = 256;
constexpr uint32_t k_second_blocks = 187;  // 47,872 frames

const char* const k_bank = R"(
bank sbench
tone opus_music 10 sweep freq 200 800 amp 0.1 channels 2 stream codec opus
tone pcm_stream 2 sine freq 440 amp 0.03 loop stream
tone pcm_memory 2 sine freq 440 amp 0.03 loop
sound s_opus opus_music loop inf
sound s_pcm_stream pcm_stream loop inf
sound s_pcm_memory pcm_memory loop inf
event e_opus play s_opus
event e_pcm_stream play s_pcm_stream
event e_pcm_memory play s_pcm_memory
)";

struct engine {
    audio_table_io io;
    std::vector<uint8_t> opus_blob;
    bool done = false;

    engine()
    {
        const std::vector<audiobank_output> files = bench_audio_build("sbench.txt", k_bank);
        std::string error;
        audio_table_io_start_offline(io, 128);
        AK::SoundEngine::RegisterGameObj(1, "voices");
        for (const audiobank_output& f : files) {
            if (f.file_name == "sbench_media.bnk_pc") {
                audiobank_import_media_file(io, f.bytes, error);
                std::vector<audiobank_media_file_view> entries;
                audiobank_read_media_file(f.bytes.data(), f.bytes.size(), entries, error);
                for (const audiobank_media_file_view& e : entries) {
                    if (e.file_id == AK::SoundEngine::GetIDFromString("opus_music")) {
                        const uint8_t* b = f.bytes.data() + e.block_offset + e.side_size;
                        opus_blob.assign(b, b + e.data_size);
                    }
                }
            } else if (f.file_name.ends_with(".bnk_pc")) {
                const AkBankID id = get_le32(f.bytes.data() + 8);
                io.add(id, f.bytes);
                done = false;
                AK::SoundEngine::LoadBank(
                    id, [](AkBankID, const void*, AKRESULT, AkMemPoolId, void* c) { *static_cast<bool*>(c) = true; },
                    &done, AK_INVALID_POOL_ID);
                while (!done) {
                    audio_wait_notices(100);
                    audio_deliver_notices();
                }
            }
        }
        io.set_manual(true);
    }
};

engine& the_engine()
{
    static engine e;
    return e;
}

void start(const char* event, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString(event), 1);
    }
}

// Renders `blocks` blocks, the device's clock moving with them.
void render(engine& e, std::vector<float>& out, uint32_t blocks)
{
    AK::SoundEngine::RenderAudio();
    for (uint32_t b = 0; b < blocks; ++b) {
        audio_offline_render(k_block, out.data());
        e.io.advance_ms(k_block / 48.0);
        benchmark::DoNotOptimize(out.data());
    }
}

void stop_all(engine& e, std::vector<float>& out)
{
    AK::SoundEngine::StopAll();
    render(e, out, 8);
    audio_deliver_notices();
}

void bm_opus_streams(benchmark::State& state)
{
    engine& e = the_engine();
    std::vector<float> out(2 * k_block);
    for (auto _ : state) {
        state.PauseTiming();
        start("e_opus", 8);
        render(e, out, 2);  // the heads
        state.ResumeTiming();
        render(e, out, 10 * k_second_blocks);
        state.PauseTiming();
        stop_all(e, out);
        state.ResumeTiming();
    }
}

// The same packets decoded by 8 decoders and summed with a gain.
void bm_opus_direct(benchmark::State& state)
{
    engine& e = the_engine();
    const std::vector<uint8_t>& blob = e.opus_blob;
    const uint32_t data = get_le32(&blob[32]);
    const uint32_t size = get_le32(&blob[36]);
    const uint32_t frames_wanted = 10 * k_second_blocks * k_block;
    std::vector<std::vector<uint8_t>> decoders(8, std::vector<uint8_t>(static_cast<size_t>(opus_decoder_get_size(2))));
    std::vector<float> pcm(2 * 960);
    std::vector<float> out(2 * k_block);
    for (auto _ : state) {
        for (auto& d : decoders) {
            opus_decoder_init(reinterpret_cast<OpusDecoder*>(d.data()), 48000, 2);
        }
        for (auto& d : decoders) {
            auto* dec = reinterpret_cast<OpusDecoder*>(d.data());
            uint32_t at = 0;
            uint32_t made = 0;
            while (made < frames_wanted && at + 2 <= size) {
                const uint32_t n = get_le16(&blob[data + at]);
                const int got =
                    opus_decode_float(dec, &blob[data + at + 2], static_cast<opus_int32>(n), pcm.data(), 960, 0);
                at += 2 + n;
                for (int i = 0; i < got; ++i) {
                    out[2 * (i % k_block)] += pcm[2 * i] * 0.7f;
                    out[2 * (i % k_block) + 1] += pcm[2 * i + 1] * 0.7f;
                }
                made += static_cast<uint32_t>(got);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void pcm_voices(benchmark::State& state, const char* event)
{
    engine& e = the_engine();
    std::vector<float> out(2 * k_block);
    start(event, 32);
    render(e, out, 4);
    for (auto _ : state) {
        render(e, out, k_second_blocks);
    }
    stop_all(e, out);
}

void bm_pcm_streams(benchmark::State& state)
{
    pcm_voices(state, "e_pcm_stream");
}

void bm_pcm_memory(benchmark::State& state)
{
    pcm_voices(state, "e_pcm_memory");
}

void bm_mixed_64(benchmark::State& state)
{
    engine& e = the_engine();
    std::vector<float> out(2 * k_block);
    start("e_pcm_memory", 56);
    start("e_opus", 8);
    render(e, out, 4);
    for (auto _ : state) {
        render(e, out, k_second_blocks);
    }
    stop_all(e, out);
}

BENCHMARK(bm_opus_streams)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_opus_direct)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_pcm_streams)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_pcm_memory)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_mixed_64)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_time_ratio(reporter, "%-44s %6.2f (target at most 1.3)\n", "8 Opus streams 10 s / opus_decode_float",
                     "bm_opus_streams", "bm_opus_direct");
    print_time_ratio(reporter, "%-44s %6.2f (target at most 1.2)\n", "32 PCM streams / the same in memory",
                     "bm_pcm_streams", "bm_pcm_memory");
    if (const bench_result* mixed = reporter.find("bm_mixed_64")) {
        std::printf("%-44s %6.3f (target at most 0.1)\n", "56 PCM + 8 Opus streams real-time factor",
                    mixed->cpu_seconds * 48000.0 / (k_second_blocks * k_block));
    }
    benchmark::Shutdown();
    return 0;
}
