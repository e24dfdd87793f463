// Posing the sample humanoid, each against a comparator run in this process:
//   pose_eval/N     anim_advance_time and anim_evaluate_pose of every
//                   instance, inline, playing N clips (1: stand; 2: walk and
//                   run in step; 4: also wave on layer 1 and nod_add
//                   additive), against a plain loop over the same
//                   instances, bones and clips doing one
//                   quaternion_interpolate between two float keys per bone
//                   and clip (keys decoded once beforehand) and one to blend
//                   it into the bone's result;
//   pose_jobs       the same instances' pose jobs (advance, evaluate, build)
//                   on the animation group's two workers, against the same
//                   jobs inline on this thread.
// 250 instances when the large bone pool holds that many humanoid poses,
// else as many as it does (printed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "animc/animc.h"
#include "bench_ratio.h"
#include "lib/animlib/anim_active.h"
#include "lib/animlib/anim_clip.h"
#include "lib/animlib/anim_clip_decode.h"
#include "lib/animlib/anim_pose.h"
#include "lib/animlib/anim_pose_job.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/threads/thread.h"
#include "rigc/rigc.h"

namespace {

constexpr int32_t k_wanted = 250;
constexpr float k_step = 1.0f / 30.0f;
constexpr int32_t k_skeleton = 1;

// Two keys of one track, decoded once, for the comparator.
struct key_pair {
    int32_t bone;
    quaternion a;
    quaternion b;
};

struct scene {
    std::vector<uint8_t> rig_block;
    std::vector<std::vector<uint8_t>> clip_data;
    const anim_rig* rig = nullptr;
    int32_t clips[4] = {};  // stand, walk, run, wave, then nod_add below
    int32_t nod = -1;
    // Per N (1, 2, 4): the instances and the comparator's keys per clip.
    std::vector<int32_t> handles[3];
    std::vector<std::vector<key_pair>> keys[3];
    std::unique_ptr<uint8_t[]> scheduler_block;
    mempool scheduler_pool{"pose bench"};
};

int32_t link(scene& s, const animc_clip& clip)
{
    std::vector<uint8_t> data;
    std::string error;
    if (!animc_write(clip, &data, &error)) {
        std::fprintf(stderr, "pose_bench: %s\n", error.c_str());
        std::exit(1);
    }
    s.clip_data.push_back(std::move(data));
    const int32_t c = anim_clip_register(clip.name.c_str(), 0, false);
    anim_clip_link_data(c, s.clip_data.back().data(), s.clip_data.back().size(), false);
    return c;
}

// Each track's first and middle rotation keys as the samplers give them.
std::vector<key_pair> keys_of(int32_t clip)
{
    std::vector<key_pair> out;
    anim_clip_decode d{};
    anim_clip_decode_header(clip, &d);
    const anim_clip* const c = anim_clip_from_index(clip);
    const int32_t length = anim_clip_duration_ticks(clip);
    for (int32_t t = 0; anim_clip_next_track(&d); ++t) {
        const int32_t bone = d.has_map ? c->data[c->map_offset + static_cast<uint32_t>(t)] : t;
        out.push_back({bone, anim_clip_sample_rotation(&d, 0), anim_clip_sample_rotation(&d, length / 2)});
    }
    return out;
}

void play(int32_t h, const scene& s, int set, int32_t i)
{
    anim_set_phase(h, static_cast<float>(i % 13) / 13.0f);
    if (set == 0) {
        anim_play(h, s.clips[0], ANIM_FLAG_WRAP, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
        return;
    }
    anim_play_synced(h, s.clips[1], 0.6f, 0, 1.0f, 0.0f);
    anim_play_synced(h, s.clips[2], 0.7f, 0, 1.0f, 0.0f);
    if (set == 2) {
        anim_play(h, s.clips[3], ANIM_FLAG_WRAP | ANIM_FLAG_LAYER_1, 0.05f * static_cast<float>(i % 20), 1.0f, 1.0f,
                  0.0f, 0.0f);
        anim_play(h, s.nod, ANIM_FLAG_WRAP | ANIM_FLAG_ADDITIVE, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    }
}

void build_scene(scene& out)
{
    thread_table_init(nullptr, nullptr);
    anim_rigs_init();
    std::vector<rigc_rig> rigs;
    std::vector<animc_clip> clips;
    std::string error;
    if (!rigc_parse_file(SKYLINE_SAMPLE_RIGS, &rigs, &error) ||
        !animc_parse_file(SKYLINE_SAMPLE_CLIPS, &clips, &error)) {
        std::fprintf(stderr, "pose_bench: %s\n", error.c_str());
        std::exit(1);
    }
    for (const rigc_rig& r : rigs) {
        if (r.name == "humanoid" && rigc_write(r, &out.rig_block, &error)) {
            out.rig = anim_rig_register("humanoid", -1, out.rig_block.data(), out.rig_block.size(), false);
        }
    }
    if (out.rig == nullptr) {
        std::fprintf(stderr, "pose_bench: no humanoid\n");
        std::exit(1);
    }
    out.clip_data.reserve(8);
    const char* names[] = {"stand", "walk", "run", "wave"};
    for (const animc_clip& c : clips) {
        for (int i = 0; i < 4; ++i) {
            out.clips[i] = c.name == names[i] ? link(out, c) : out.clips[i];
        }
        out.nod = c.name == "nod_add" ? link(out, c) : out.nod;
    }
    std::vector<uint32_t> bones(static_cast<size_t>(out.rig->bone_count));
    for (size_t b = 0; b < bones.size(); ++b) {
        bones[b] = static_cast<uint32_t>(b);
    }
    anim_skeleton_register(k_skeleton, out.rig->bone_count, bones.data());
    const std::vector<int32_t> per_set[3] = {
        {out.clips[0]}, {out.clips[1], out.clips[2]}, {out.clips[1], out.clips[2], out.clips[3], out.nod}};
    // One set of instances at a time holds poses; the sets are posed in
    // turn by their benchmarks (see posed()).
    for (int set = 0; set < 3; ++set) {
        for (const int32_t c : per_set[set]) {
            out.keys[set].push_back(keys_of(c));
        }
    }
    out.scheduler_block = std::make_unique<uint8_t[]>(scheduler_memory_needed());
    out.scheduler_pool.init(out.scheduler_block.get(), scheduler_memory_needed(), "pose bench", 16, 0);
    scheduler_start(&out.scheduler_pool);
}

scene& the_scene()
{
    static scene s;
    static const bool built = [] {
        build_scene(s);
        return true;
    }();
    (void)built;
    return s;
}

// The instances of a set, posed: the other sets' instances are destroyed
// first, since the bone pool does not hold three sets of poses.
const std::vector<int32_t>& posed(int set)
{
    scene& s = the_scene();
    if (!s.handles[set].empty()) {
        return s.handles[set];
    }
    for (std::vector<int32_t>& other : s.handles) {
        for (const int32_t h : other) {
            anim_rig_instance_destroy(h);
        }
        other.clear();
    }
    for (int32_t i = 0; i < k_wanted; ++i) {
        const int32_t h = anim_rig_instance_create(s.rig, k_skeleton);
        if (h < 0 || !anim_alloc_pose(h)) {
            anim_rig_instance_destroy(h);
            break;
        }
        play(h, s, set, i);
        s.handles[set].push_back(h);
    }
    return s.handles[set];
}

int set_of(int64_t n)
{
    return n == 1 ? 0 : (n == 2 ? 1 : 2);
}

void pose_eval(benchmark::State& state)
{
    const std::vector<int32_t>& handles = posed(set_of(state.range(0)));
    matrix44 local[ANIM_POSE_MAX_BONES];
    for (auto _ : state) {
        for (const int32_t h : handles) {
            anim_advance_time(h, k_step);
            anim_evaluate_pose(h, local, ANIM_POSE_MAX_BONES, nullptr, 0);
        }
        benchmark::DoNotOptimize(local);
    }
    state.counters["instances"] = static_cast<double>(handles.size());
}

void pose_eval_comparator(benchmark::State& state)
{
    const int set = set_of(state.range(0));
    const std::vector<int32_t>& handles = posed(set);
    const std::vector<std::vector<key_pair>>& keys = the_scene().keys[set];
    quaternion result[ANIM_POSE_MAX_BONES];
    float u = 0.0f;
    for (auto _ : state) {
        for (size_t i = 0; i < handles.size(); ++i) {
            u = u > 0.9f ? 0.0f : u + 0.01f;
            for (quaternion& q : result) {
                q = {0.0f, 0.0f, 0.0f, 1.0f};
            }
            for (const std::vector<key_pair>& clip : keys) {
                for (const key_pair& k : clip) {
                    quaternion q;
                    quaternion_interpolate(&q, k.a, k.b, u);
                    quaternion_interpolate(&result[k.bone & 127], result[k.bone & 127], q, 0.5f);
                }
            }
        }
        benchmark::DoNotOptimize(result);
    }
}

void run_jobs(const std::vector<int32_t>& handles)
{
    for (const int32_t h : handles) {
        anim_pose_job* const job = anim_pose_job_push();
        job->handle = h;
        job->time_step = k_step;
        job->steps = ANIM_POSE_STEP_ADVANCE | ANIM_POSE_STEP_EVALUATE | ANIM_POSE_STEP_BUILD;
    }
    anim_pose_jobs_kick();
    anim_pose_jobs_finish();
}

void pose_jobs(benchmark::State& state)
{
    const std::vector<int32_t>& handles = posed(2);
    anim_set_threaded_pose_jobs(state.range(0) == 1);
    for (auto _ : state) {
        run_jobs(handles);
    }
    anim_set_threaded_pose_jobs(true);
}

}  // namespace

BENCHMARK(pose_eval)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(pose_eval_comparator)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(pose_jobs)->Arg(1)->Arg(0)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ninstances posed: %zu\n", the_scene().handles[2].size());
    std::printf("time ratios (ours / comparator; below 1 is faster):\n");
    for (const char* n : {"1", "2", "4"}) {
        print_time_ratio(reporter, "%-40s %6.2fx (target <= 3 at N = 4)\n", std::string("pose evaluation, N = ") + n,
                         std::string("pose_eval/") + n, std::string("pose_eval_comparator/") + n);
    }
    print_time_ratio(reporter, "%-40s %6.2fx (target >= 1.5)\n", "pose jobs, inline / threaded",
                     "pose_jobs/0/real_time", "pose_jobs/1/real_time", bench_clock::real);
    scheduler_stop();
    benchmark::Shutdown();
    return 0;
}
