// (1) Mixing 64 in-memory PCM voices for one second against a plain float
//     loop doing the same multiply-adds from pre-converted float buffers into
//     the same stereo buffer; the full path (44.1 kHz media, pitch +-200
//     cents, low-pass, 3D pan) with its real-time factor.
// (2) Loading a 4 MiB bank (open, reads through the hook, parse, register,
//     callback) against reading the same bytes through the same resolver and
//     hook into a buffer freshly taken from the same allocator.
// (3) Post-to-sound latency offline, in frames after the RenderAudio that
//     carries the post.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audiobank/audiobank_text.h"
#include "bench_audio.h"
#include "bench_ratio.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_table_io.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t k_voices = 64;
constexpr uint32_t k_blocks = 187;  // 47,872 frames: one second in whole blocks
constexpr uint32_t k_frames = k_blocks * 256;

const char* const k_bench_bank = R"(
bank bench
tone plain 2 sine freq 440 amp 0.2
tone cd 2 sine freq 440 amp 0.2 rate 44100
tone big 44 noise seed 9 amp 0.2
sound s_plain plain loop inf
sound s_up cd loop inf pitch 200 lowpass 30 3d default_3d
sound s_down cd loop inf pitch -200 lowpass 30 3d default_3d
sound s_big big
event e_plain play s_plain
event e_up play s_up
event e_down play s_down
event e_big play s_big
)";

struct engine {
    audio_table_io io;
    std::vector<uint8_t> init;
    std::vector<uint8_t> bench;
    bool done = false;
    AKRESULT result = AK_Fail;

    engine()
    {
        const std::vector<audiobank_output> banks = bench_audio_build("bench.txt", k_bench_bank);
        init = banks[0].bytes;
        bench = banks[1].bytes;
        audio_table_io_start_offline(io);
        for (AkGameObjectID o = 1; o <= k_voices; ++o) {
            AK::SoundEngine::RegisterGameObj(o, "voice");
            AkSoundPosition p;
            p.position = {std::sin(static_cast<float>(o)) * 5, 0, std::cos(static_cast<float>(o)) * 5};
            AK::SoundEngine::SetPosition(o, p);
        }
        io.add(AK::SoundEngine::GetIDFromString("Init"), init);
        io.add(AK::SoundEngine::GetIDFromString("bench"), bench);
        load(AK::SoundEngine::GetIDFromString("Init"));
        load(AK::SoundEngine::GetIDFromString("bench"));
    }

    static void on_bank(AkBankID, const void*, AKRESULT result, AkMemPoolId, void* cookie)
    {
        auto* e = static_cast<engine*>(cookie);
        e->result = result;
        e->done = true;
    }
    static void on_unload(AkBankID, const void*, AKRESULT result, void* cookie)
    {
        on_bank(0, nullptr, result, 0, cookie);
    }

    void wait()
    {
        while (!done) {
            audio_wait_notices(100);
            audio_deliver_notices();
        }
    }

    // The bank must be in the device's table already.
    AKRESULT load(AkBankID id)
    {
        done = false;
        AK::SoundEngine::LoadBank(id, on_bank, this, AK_INVALID_POOL_ID);
        wait();
        return result;
    }

    void unload(AkBankID id)
    {
        done = false;
        AK::SoundEngine::UnloadBank(id, nullptr, on_unload, this);
        wait();
    }
};

engine& the_engine()
{
    static engine e;
    return e;
}

void start_voices(const char* const* events, uint32_t count)
{
    AK::SoundEngine::StopAll();
    for (AkGameObjectID o = 1; o <= k_voices; ++o) {
        AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString(events[o % count]), o);
    }
    AK::SoundEngine::RenderAudio();
}

void mix_engine(benchmark::State& state, const char* const* events, uint32_t count)
{
    the_engine();
    start_voices(events, count);
    std::vector<float> out(2 * k_frames);
    audio_offline_render(256, out.data());  // the posts start
    for (auto _ : state) {
        audio_offline_render(k_frames, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    AK::SoundEngine::StopAll();
    AK::SoundEngine::RenderAudio();
    audio_offline_render(512, out.data());
    audio_deliver_notices();
}

void bm_mix_plain(benchmark::State& state)
{
    const char* const events[] = {"e_plain"};
    mix_engine(state, events, 1);
}

void bm_mix_full(benchmark::State& state)
{
    const char* const events[] = {"e_up", "e_down"};
    mix_engine(state, events, 2);
}

// The cost floor of mixing: the same multiply-adds from floats.
void bm_mix_floor(benchmark::State& state)
{
    std::vector<std::vector<float>> voices(k_voices, std::vector<float>(k_frames));
    for (uint32_t v = 0; v < k_voices; ++v) {
        for (uint32_t i = 0; i < k_frames; ++i) {
            voices[v][i] = 0.2f * std::sin(static_cast<float>(i) * 0.0576f + static_cast<float>(v));
        }
    }
    std::vector<float> out(2 * 256);
    for (auto _ : state) {
        for (uint32_t b = 0; b < k_blocks; ++b) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (uint32_t v = 0; v < k_voices; ++v) {
                const float* x = voices[v].data() + b * 256;
                const float gl = 0.5f + 0.001f * static_cast<float>(v);
                const float gr = 0.5f - 0.001f * static_cast<float>(v);
                for (uint32_t i = 0; i < 256; ++i) {
                    out[2 * i] += x[i] * gl;
                    out[2 * i + 1] += x[i] * gr;
                }
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void bm_bank_load(benchmark::State& state)
{
    engine& e = the_engine();
    const AkBankID id = AK::SoundEngine::GetIDFromString("bench");
    e.unload(id);
    for (auto _ : state) {
        e.load(id);
        state.PauseTiming();
        e.unload(id);
        state.ResumeTiming();
    }
    e.load(id);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * e.bench.size()));
}

// Waits for completions as the bank loader does.
struct raw_read {
    os_critical_section section;
    os_event completed{false, false};
    uint32_t in_flight = 0;
};

void on_raw(AkAsyncIOTransferInfo* t, AKRESULT)
{
    auto* r = static_cast<raw_read*>(t->cookie);
    const os_critical_section_scope lock(r->section);
    --r->in_flight;
    r->completed.set();
}

// The same bytes through the same resolver and hook, 18 granules in flight.
void bm_bank_raw_read(benchmark::State& state)
{
    engine& e = the_engine();
    const AkBankID id = AK::SoundEngine::GetIDFromString("bench");
    const size_t size = e.bench.size();
    std::vector<AkAsyncIOTransferInfo> transfers(18);
    for (auto _ : state) {
        // A fresh buffer from the same allocator, as a load needs one.
        auto* buffer = static_cast<uint8_t*>(std::malloc(size));
        AkFileDesc file;
        AkFileSystemFlags flags;
        bool sync = true;
        e.io.Open(id, AK_OpenModeRead, &flags, sync, file);
        raw_read r;
        size_t next = 0;
        size_t slot = 0;
        r.section.enter();
        while (next < size || r.in_flight > 0) {
            if (next < size && r.in_flight < 18) {
                AkAsyncIOTransferInfo& t = transfers[slot++ % 18];
                const auto n = static_cast<uint32_t>(std::min<size_t>(32768, size - next));
                t = AkAsyncIOTransferInfo{};
                t.buffer = buffer + next;
                t.file_position = next;
                t.buffer_size = n;
                t.requested_size = n;
                t.callback = on_raw;
                t.cookie = &r;
                ++r.in_flight;
                r.section.leave();
                e.io.Read(file, AkIoHeuristics{}, t);
                r.section.enter();
                next += n;
                continue;
            }
            r.section.leave();
            r.completed.wait();
            r.section.enter();
        }
        r.section.leave();
        e.io.Close(file);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

// Frames from the RenderAudio that carries a post to its first sound.
void bm_post_latency(benchmark::State& state)
{
    the_engine();
    std::vector<float> out(2 * 256);
    int64_t frames = 0;
    for (auto _ : state) {
        AK::SoundEngine::StopAll();
        AK::SoundEngine::RenderAudio();
        audio_offline_render(512, out.data());
        audio_deliver_notices();
        AK::SoundEngine::PostEvent(AK::SoundEngine::GetIDFromString("e_plain"), 1);
        AK::SoundEngine::RenderAudio();
        frames = -1;
        for (int64_t f = 0; f < 48000 && frames < 0; f += 256) {
            audio_offline_render(256, out.data());
            for (int i = 0; i < 256 && frames < 0; ++i) {
                if (out[2 * i] != 0.0f) {
                    frames = f + i;
                }
            }
        }
    }
    state.counters["latency_frames"] = static_cast<double>(frames);
}

BENCHMARK(bm_mix_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_mix_floor)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_mix_full)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_bank_load)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_bank_raw_read)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_post_latency)->Iterations(20);

}  // namespace

int main(int argc, char** argv)
{
    // Both sides allocate their 4 MiB buffer from the C heap; like the
    // game's general heap, it keeps what it had, so neither side pays for
    // fresh pages on every load (a bank thread's arena would trim them).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_time_ratio(reporter, "%-44s %6.2f (target at most 3)\n", "mix 64 voices / float loop", "bm_mix_plain",
                     "bm_mix_floor");
    print_time_ratio(reporter, "%-44s %6.2f\n", "full path 64 voices / float loop", "bm_mix_full", "bm_mix_floor");
    if (const bench_result* full = reporter.find("bm_mix_full")) {
        std::printf("%-44s %6.3f (target at most 0.1)\n", "full path real-time factor (1 s rendered)",
                    full->cpu_seconds * 48000.0 / k_frames);
    }
    print_time_ratio(reporter, "%-44s %6.2f (target at most 1.3)\n", "bank load 4 MiB / raw read", "bm_bank_load",
                     "bm_bank_raw_read", bench_clock::real);
    if (const bench_result* latency = reporter.find("bm_post_latency/iterations:20")) {
        std::printf("%-44s %6.0f (target at most 256)\n", "post to first sound, frames",
                    latency->counters.at("latency_frames"));
    }
    benchmark::Shutdown();
    return 0;
}
