// The clip paths that pose evaluation and gameplay run, each against a
// comparator doing the same work over the same data:
//   clip_sample   every track of walk, run and idle_long at every tick
//                 through the decode state, against the same keys decoded
//                 once into float arrays and sampled by halving search,
//                 quaternion_interpolate and a lerp;
//   clip_find     anim_clip_find over 7,500 registered names in mixed case,
//                 against an absl::flat_hash_map keyed by the same
//                 checksum_stri values.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "animc/animc.h"
#include "bench_ratio.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

// One track's keys decoded once: times in ticks, rotations, translations.
struct float_track {
    std::vector<int32_t> rotation_ticks;
    std::vector<quaternion> rotations;
    std::vector<int32_t> translation_ticks;
    std::vector<vector3> translations;
};

struct clip_set {
    std::vector<std::vector<uint8_t>> data;
    std::vector<int32_t> clips;
    std::vector<std::vector<float_track>> tracks;
};

// The keys of every track at their own ticks, read back through the
// samplers (exact hits decode a key alone).
std::vector<float_track> float_tracks(const animc_clip& clip, int32_t index)
{
    std::vector<float_track> out;
    anim_clip_decode s{};
    anim_clip_decode_header(index, &s);
    for (const animc_track& t : clip.tracks) {
        anim_clip_next_track(&s);
        float_track f;
        for (const animc_rotation_key& k : t.rotations) {
            f.rotation_ticks.push_back(k.frame * 160);
            f.rotations.push_back(anim_clip_sample_rotation(&s, k.frame * 160));
        }
        for (const animc_translation_key& k : t.translations) {
            f.translation_ticks.push_back(k.frame * 160);
            f.translations.push_back(anim_clip_sample_translation(&s, k.frame * 160));
        }
        out.push_back(std::move(f));
    }
    return out;
}

clip_set& sample_clips()
{
    static clip_set set = [] {
        clip_set s;
        std::vector<animc_clip> all;
        std::string error;
        if (!animc_parse_file(SKYLINE_SAMPLE_CLIPS, &all, &error)) {
            std::fprintf(stderr, "clip_bench: %s\n", error.c_str());
            std::exit(1);
        }
        anim_clip_table_clear();
        // walk and run first (absolute key frames), then idle_long.
        for (const char* name : {"walk", "run", "idle_long"}) {
            const auto clip =
                std::find_if(all.begin(), all.end(), [name](const animc_clip& c) { return c.name == name; });
            std::vector<uint8_t> bytes;
            animc_write(*clip, &bytes, &error);
            s.data.push_back(std::move(bytes));
            const int32_t index = anim_clip_register((clip->name + ".animx").c_str(), 0, false);
            anim_clip_link_data(index, s.data.back().data(), s.data.back().size(), false);
            s.clips.push_back(index);
            s.tracks.push_back(float_tracks(*clip, index));
        }
        return s;
    }();
    return set;
}

// The key pair around a tick by halving search; the fraction between them.
size_t pair_at(const std::vector<int32_t>& ticks, int32_t tick, float* u)
{
    const auto at = std::upper_bound(ticks.begin(), ticks.end(), tick);
    const size_t hi = static_cast<size_t>(at - ticks.begin());
    if (hi == 0 || hi >= ticks.size()) {
        *u = 0.0f;
        return hi == 0 ? 0 : ticks.size() - 1;
    }
    *u = static_cast<float>(tick - ticks[hi - 1]) / static_cast<float>(ticks[hi] - ticks[hi - 1]);
    return hi - 1;
}

// Argument 0: walk and run (absolute key frames); 1: idle_long too (600
// frames, delta-coded: every key search walks the deltas from the start).
size_t clips_of(const benchmark::State& state)
{
    return state.range(0) == 0 ? 2 : 3;
}

void clip_sample(benchmark::State& state)
{
    clip_set& s = sample_clips();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t c = 0; c < clips_of(state); ++c) {
            const int32_t clip = s.clips[c];
            const int32_t end = anim_clip_duration_ticks(clip);
            for (int32_t tick = 0; tick <= end; ++tick) {
                anim_clip_decode d{};
                anim_clip_decode_header(clip, &d);
                while (anim_clip_next_track(&d)) {
                    const quaternion q = anim_clip_sample_rotation(&d, tick);
                    const vector3 t = anim_clip_sample_translation(&d, tick);
                    sum += q.x + t.z;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void clip_sample_floats(benchmark::State& state)
{
    clip_set& s = sample_clips();
    for (auto _ : state) {
        float sum = 0.0f;
        for (size_t c = 0; c < clips_of(state); ++c) {
            const int32_t end = anim_clip_duration_ticks(s.clips[c]);
            for (int32_t tick = 0; tick <= end; ++tick) {
                for (const float_track& t : s.tracks[c]) {
                    quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
                    vector3 p{0.0f, 0.0f, 0.0f};
                    float u = 0.0f;
                    if (!t.rotations.empty()) {
                        const size_t k = pair_at(t.rotation_ticks, tick, &u);
                        q = t.rotations[k];
                        if (u > 0.0f) {
                            quaternion_interpolate(&q, t.rotations[k], t.rotations[k + 1], u);
                        }
                    }
                    if (!t.translations.empty()) {
                        const size_t k = pair_at(t.translation_ticks, tick, &u);
                        p = t.translations[k];
                        if (u > 0.0f) {
                            const vector3& b = t.translations[k + 1];
                            p = {p.x + (b.x - p.x) * u, p.y + (b.y - p.y) * u, p.z + (b.z - p.z) * u};
                        }
                    }
                    sum += q.x + p.z;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

// 7,500 names registered, and the same names in another letter case.
struct name_set {
    std::vector<std::string> lookups;
    absl::flat_hash_map<uint32_t, int32_t> map;
};

name_set& names()
{
    static name_set set = [] {
        name_set s;
        anim_clip_table_clear();
        for (int32_t i = 0; i < ANIM_CLIP_MAX; ++i) {
            const std::string name = "Anim_Clip_" + std::to_string(i * 7919) + ".animx";
            const int32_t index = anim_clip_register(name.c_str(), 0, true);
            s.map.emplace(checksum_stri_value(name.c_str()), index);
            std::string mixed = name;
            for (size_t c = 0; c < mixed.size(); c += 2) {
                mixed[c] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[c])));
            }
            s.lookups.push_back(mixed);
        }
        return s;
    }();
    return set;
}

void clip_find(benchmark::State& state)
{
    name_set& s = names();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& name : s.lookups) {
            sum += anim_clip_find(name.c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
}

void clip_find_flat_hash_map(benchmark::State& state)
{
    name_set& s = names();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& name : s.lookups) {
            const auto it = s.map.find(checksum_stri_value(name.c_str()));
            sum += it == s.map.end() ? -1 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(clip_sample)->Arg(0)->Arg(1);
BENCHMARK(clip_sample_floats)->Arg(0)->Arg(1);
BENCHMARK(clip_find);
BENCHMARK(clip_find_flat_hash_map);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    print_time_ratio(reporter, "%-40s %6.2fx (target <= 2)\n", "clip sampling, walk and run", "clip_sample/0",
                     "clip_sample_floats/0");
    print_time_ratio(reporter, "%-40s %6.2fx (target <= 2)\n", "clip sampling, with idle_long", "clip_sample/1",
                     "clip_sample_floats/1");
    print_time_ratio(reporter, "%-40s %6.2fx (target <= 1.5)\n", "clip lookups by name", "clip_find",
                     "clip_find_flat_hash_map");
    benchmark::Shutdown();
    return 0;
}
