// The audio library on the recorder, its threads stepped here. The recorder
// runs silent: it answers and counts the kit calls without formatting a log
// line for each, which would cost far more than the library's own work.
// (1) audiolib_set_rtpc on an object, uncontended, against a bare lock and
//     unlock of the library lock; then four game threads making 1,000 mixed
//     calls per 33 ms frame against a running main audio thread, with the
//     p99 time of one call printed.
// (2) One even pass of the Playlist Process with 700 objects and 1,050 nodes
//     against a plain walk over arrays of the same sizes that reads the same
//     fields and makes one empty call per kit call the pass makes; the odd
//     pass's time is printed too.
// (3) audiolib_id_from_name against the core FNV-1 function on the same
//     names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "lib/audio/audiolib.h"
#include "lib/audio/audiolib_sound_object.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/audio/audio_recorder.h"
#include "platform/os/os.h"

namespace {

void* no_read(const char*, uint64_t, void*, uint32_t, int32_t)
{
    return nullptr;
}
void no_request(void*) {}
bool poll(void*, uint8_t* succeeded)
{
    *succeeded = 0;
    return true;
}

// The library on the recorder with 700 objects (the 2D one among them) and
// 1,050 queued nodes.
struct library {
    fixed_mempool<(1u << 20)> memory{"audio bench", 16};
    std::vector<uint32_t> objects;
    uint64_t kit_calls_per_even_pass = 0;

    library()
    {
        thread_table_init(nullptr, nullptr);
        audio_select_backend(audio_backend::recorder);
        audiolib_test_manual_threads(true);
        audiolib_init_settings settings;
        settings.allocator = &memory;
        settings.async_read_begin = no_read;
        settings.async_read_cancel = no_request;
        settings.async_read_release = no_request;
        settings.async_read_poll = poll;
        if (audiolib_init(&settings) != 0) {
            std::fprintf(stderr, "the audio library did not start\n");
            std::abort();
        }
        objects.push_back(audiolib_2d_object_id());
        while (objects.size() < AUDIOLIB_MAX_OBJECTS) {
            const vector3 at{static_cast<float>(objects.size() % 50), 0, static_cast<float>(objects.size() / 50)};
            objects.push_back(audiolib_sound_object_create(&at, 1));
        }
        for (uint32_t n = 0; n < AUDIOLIB_MAX_NODES; ++n) {
            audiolib_post_event(objects[n % objects.size()], 0x1000 + n % 7, nullptr, 100000000);
        }
        // Registration passes, then count the kit calls of one even pass.
        for (int i = 0; i < 4; ++i) {
            audiolib_main_pass();
        }
        audio_recorder_clear_log();
        audio_recorder_set_silent(true);
        clocks_advance(33.0f);
        const uint64_t before = audio_recorder_calls();
        even_pass();
        kit_calls_per_even_pass = audio_recorder_calls() - before;
    }
    ~library() { audiolib_shutdown(); }

    static void even_pass()
    {
        audiolib_main_pass();
        if (!audiolib_even_pass()) {
            audiolib_main_pass();
        }
    }
};

library& lib()
{
    static library l;
    return l;
}

// ---- (1) the call interface ----

void bm_set_rtpc(benchmark::State& state)
{
    const uint32_t object = lib().objects[1];
    float value = 0;
    for (auto _ : state) {
        value += 1.0f;
        benchmark::DoNotOptimize(audiolib_set_rtpc(0x77, value, object, 0.0f));
    }
}
BENCHMARK(bm_set_rtpc);

void bm_bare_lock(benchmark::State& state)
{
    lib();
    os_critical_section& lock = audiolib_lock();
    for (auto _ : state) {
        lock.enter();
        benchmark::ClobberMemory();
        lock.leave();
    }
}
BENCHMARK(bm_bare_lock);

// Four game threads, 1,000 mixed calls per 33 ms frame in all, while the
// main audio thread runs passes; the time of one call, p99 over all.
void contended_frames(double* p99_us, double* frame_ms)
{
    lib();
    std::atomic<bool> stop{false};
    std::thread main_thread([&] {
        while (!stop.load()) {
            audiolib_main_pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    constexpr int k_frames = 10;
    constexpr int k_per_thread = 250;
    std::vector<double> times[4];
    for (std::vector<double>& t : times) {
        t.reserve(k_frames * k_per_thread);
    }
    std::vector<std::thread> game;
    std::atomic<int64_t> busy_ns{0};
    for (int t = 0; t < 4; ++t) {
        game.emplace_back([&, t] {
            for (int f = 0; f < k_frames; ++f) {
                const auto frame_start = std::chrono::steady_clock::now();
                for (int i = 0; i < k_per_thread; ++i) {
                    const uint32_t object = lib().objects[1 + (t * k_per_thread + i) % 600];
                    const auto start = std::chrono::steady_clock::now();
                    switch (i % 4) {
                        case 0:
                            audiolib_set_rtpc(0x55, static_cast<float>(i), object, 0.0f);
                            break;
                        case 1: {
                            const vector3 p{static_cast<float>(i), 0, 0};
                            audiolib_set_position(object, &p, nullptr, nullptr);
                            break;
                        }
                        case 2:
                            audiolib_set_switch(0x66, static_cast<uint32_t>(i), object);
                            break;
                        default:
                            audiolib_is_playing(static_cast<uint32_t>(i));
                            break;
                    }
                    const auto took = std::chrono::steady_clock::now() - start;
                    times[t].push_back(std::chrono::duration<double, std::micro>(took).count());
                }
                busy_ns +=
                    std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - frame_start)
                        .count();
                std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(33));
            }
        });
    }
    for (std::thread& t : game) {
        t.join();
    }
    stop = true;
    main_thread.join();
    std::vector<double> all;
    for (const auto& v : times) {
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    *p99_us = all[all.size() * 99 / 100];
    *frame_ms = static_cast<double>(busy_ns.load()) / k_frames / 1e6;
}

// ---- (2) the Playlist Process ----

void bm_even_pass(benchmark::State& state)
{
    lib();
    for (auto _ : state) {
        clocks_advance(33.0f);  // every object's update is due
        audiolib_main_pass();
        if (audiolib_even_pass()) {
            audiolib_main_pass();  // make the timed one even
        }
        const auto start = std::chrono::steady_clock::now();
        audiolib_main_pass();
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
}
BENCHMARK(bm_even_pass)->UseManualTime();

void bm_odd_pass(benchmark::State& state)
{
    lib();
    for (auto _ : state) {
        if (!audiolib_even_pass()) {
            audiolib_main_pass();
        }
        const auto start = std::chrono::steady_clock::now();
        audiolib_main_pass();
        const auto took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
}
BENCHMARK(bm_odd_pass)->UseManualTime();

// What the even pass reads, laid out plainly.
struct plain_object {
    uint32_t id;
    uint16_t flags;
    float position[3];
    float distance;
    uint32_t nodes[2];
};
struct plain_node {
    uint32_t flags;
    uint8_t state;
    int32_t start;
};

__attribute__((noinline)) int plain_kit_call(uint64_t a, uint32_t b)
{
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    return 1;
}

void bm_plain_walk(benchmark::State& state)
{
    std::vector<plain_object> objects(AUDIOLIB_MAX_OBJECTS);
    std::vector<plain_node> nodes(AUDIOLIB_MAX_NODES);
    for (uint32_t i = 0; i < objects.size(); ++i) {
        objects[i] = {i + 1, 1, {static_cast<float>(i), 0, 0}, 0, {i, i + 700 < nodes.size() ? i + 700 : i}};
    }
    const uint64_t calls = lib().kit_calls_per_even_pass;
    int (*call)(uint64_t, uint32_t) = plain_kit_call;
    benchmark::DoNotOptimize(call);
    for (auto _ : state) {
        uint64_t made = 0;
        for (plain_object& o : objects) {
            const float d = o.position[0] * o.position[0] + o.position[2] * o.position[2];
            o.distance = d;
            for (uint32_t n : o.nodes) {
                plain_node& node = nodes[n];
                if (node.state == 1 && node.start < 0) {
                    node.flags |= 1;
                }
            }
            // The pass's kit calls, spread over the objects.
            for (; made * objects.size() < calls * (o.id); ++made) {
                call(reinterpret_cast<uintptr_t>(&o), o.flags);
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(bm_plain_walk);

// ---- (3) ids from names ----

const std::vector<std::string>& names()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> n;
        for (int i = 0; i < 256; ++i) {
            n.push_back("Vehicle_Engine_Loop_" + std::to_string(i * 7919));
        }
        return n;
    }();
    return list;
}

void bm_id_from_name(benchmark::State& state)
{
    lib();
    for (auto _ : state) {
        for (const std::string& n : names()) {
            benchmark::DoNotOptimize(audiolib_id_from_name(n.c_str()));
        }
    }
}
BENCHMARK(bm_id_from_name);

void bm_fnv1(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& n : names()) {
            benchmark::DoNotOptimize(fnv1_hash_nocase(n.c_str()));
        }
    }
}
BENCHMARK(bm_fnv1);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-44s = %.2f (at most 5)\n", "set_rtpc on an object / bare lock and unlock",
                     "bm_set_rtpc", "bm_bare_lock");
    print_time_ratio(reporter, "%-44s = %.2f (at most 3)\n", "even pass / plain walk", "bm_even_pass/manual_time",
                     "bm_plain_walk", bench_clock::real);
    print_time_ratio(reporter, "%-44s = %.2f (at most 1.5)\n", "audiolib_id_from_name / FNV-1", "bm_id_from_name",
                     "bm_fnv1");
    if (const bench_result* even = reporter.find("bm_even_pass/manual_time")) {
        std::printf("%-44s = %.3f ms (target under 1 ms)\n", "even pass, 700 objects and 1,050 nodes",
                    even->real_seconds * 1e3);
    }
    if (const bench_result* odd = reporter.find("bm_odd_pass/manual_time")) {
        std::printf("%-44s = %.3f ms (target under 0.2 ms)\n", "odd pass", odd->real_seconds * 1e3);
    }
    std::printf("%-44s = %llu\n", "kit calls of one even pass",
                static_cast<unsigned long long>(lib().kit_calls_per_even_pass));
    double p99_us = 0;
    double frame_ms = 0;
    contended_frames(&p99_us, &frame_ms);
    std::printf("%-44s = %.1f us\n", "4 threads, 1,000 calls a frame: p99 per call", p99_us);
    std::printf("%-44s = %.3f ms (budget 0.5 ms)\n", "  time in the calls, all threads, per frame", frame_ms);
    return 0;
}
