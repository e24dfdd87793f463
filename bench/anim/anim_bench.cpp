// The rig-instance paths that run every frame, each against a plain loop
// doing the same work over the same data:
//   node_matrices   every node's model matrix of 400 humanoid instances
//                   (anim_node_model_matrix) against copying each bone's
//                   matrix and multiplying each tag's local matrix, read
//                   from the rig block, by its parent bone's;
//   bone_lookup     anim_find_bone by names in mixed case against a
//                   case-insensitive compare loop over the same names;
//   pose_churn      400 instances, a rotating 250 of them asking for their
//                   pose each frame and one anim_frame_tick a frame, against
//                   malloc and free of the same sizes on the same pattern.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "lib/animlib/anim_bone_query.h"
#include "lib/animlib/anim_rig.h"
#include "lib/animlib/anim_rig_format.h"
#include "lib/animlib/anim_rig_instance.h"
#include "lib/animlib/anim_skeleton.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/math/matrix.h"
#include "rigc/rigc.h"

namespace {

constexpr int32_t k_instances = 400;
constexpr int32_t k_posed = 250;

struct humanoid_set {
    std::vector<uint8_t> block;
    const anim_rig* rig = nullptr;
    std::vector<int32_t> handles;
    std::vector<std::string> names;  // every bone name, case changed
};

humanoid_set& humanoid()
{
    static humanoid_set set = [] {
        humanoid_set s;
        std::vector<rigc_rig> rigs;
        std::string error;
        if (!rigc_parse_file(SKYLINE_SAMPLE_RIGS, &rigs, &error) || !rigc_write(rigs.at(0), &s.block, &error) ||
            !anim_rigs_init()) {
            std::fprintf(stderr, "anim_bench: %s\n", error.c_str());
            std::exit(1);
        }
        s.rig = anim_rig_register("humanoid", -1, s.block.data(), s.block.size(), false);
        std::vector<uint32_t> bones(static_cast<size_t>(s.rig->bone_count));
        for (size_t b = 0; b < bones.size(); ++b) {
            bones[b] = static_cast<uint32_t>(b);
        }
        anim_skeleton_register(1, s.rig->bone_count, bones.data());
        for (int32_t i = 0; i < k_instances; ++i) {
            s.handles.push_back(anim_rig_instance_create(s.rig, 1));
        }
        for (int32_t b = 0; b < s.rig->bone_count; ++b) {
            std::string name = anim_rig_bone_name(s.rig, b);
            for (size_t c = 0; c < name.size(); ++c) {
                name[c] = static_cast<char>(c % 2 == 0 ? std::toupper(name[c]) : std::tolower(name[c]));
            }
            s.names.push_back(name);
        }
        return s;
    }();
    return set;
}

// The large bone pool holds the poses of about 235 humanoids at once, so the
// 400 are posed and queried in two batches; posing is not timed.
constexpr int32_t k_batch = 200;

// Gives back every pose and poses instances [first, first + k_batch) with
// their model matrices filled, as a pose job would.
bool pose_batch(humanoid_set& s, int32_t first)
{
    anim_frame_tick(false);
    anim_frame_tick(false);
    for (int32_t i = first; i < first + k_batch; ++i) {
        const int32_t h = s.handles[static_cast<size_t>(i)];
        if (!anim_alloc_pose(h)) {
            return false;
        }
        matrix43* model = anim_rig_instance_from_handle(h)->model;
        for (int32_t b = 0; b < s.rig->bone_count; ++b) {
            model[b] = {matrix33_identity, {0.01f * static_cast<float>(h), static_cast<float>(b), 0.0f}};
        }
        anim_set_bones_valid(h);
    }
    return true;
}

// Runs `body` over each batch of posed instances.
template <class body_type>
void batched(benchmark::State& state, humanoid_set& s, body_type body)
{
    for (auto _ : state) {
        for (int32_t first = 0; first < k_instances; first += k_batch) {
            state.PauseTiming();
            const bool posed = pose_batch(s, first);
            state.ResumeTiming();
            if (!posed) {
                state.SkipWithError("the bone pool has no room for a batch");
                return;
            }
            body(first);
        }
    }
}

void node_matrices(benchmark::State& state)
{
    humanoid_set& s = humanoid();
    const int32_t nodes = s.rig->bone_count + s.rig->tag_count;
    matrix44 out;
    batched(state, s, [&](int32_t first) {
        for (int32_t i = first; i < first + k_batch; ++i) {
            const int32_t h = s.handles[static_cast<size_t>(i)];
            for (int32_t n = 0; n < nodes; ++n) {
                anim_node_model_matrix(h, n, &out);
                benchmark::DoNotOptimize(out);
            }
        }
    });
    state.SetItemsProcessed(state.iterations() * k_instances * nodes);
}

void node_matrices_plain(benchmark::State& state)
{
    humanoid_set& s = humanoid();
    const int32_t bones = s.rig->bone_count;
    const int32_t tags = s.rig->tag_count;
    matrix44 out;
    batched(state, s, [&](int32_t first) {
        for (int32_t i = first; i < first + k_batch; ++i) {
            const matrix43* model = anim_rig_instance_from_handle(s.handles[static_cast<size_t>(i)])->model;
            for (int32_t b = 0; b < bones; ++b) {
                matrix44_from_orient_pos(&out, model[b].orient, model[b].pos);
                benchmark::DoNotOptimize(out);
            }
            for (int32_t t = 0; t < tags; ++t) {
                // The tag record as the rig block holds it: rows and
                // translation, then the parent bone.
                const uint8_t* record = s.rig->tags + RIG_TAG_SIZE * static_cast<size_t>(t);
                matrix43 local;
                int32_t parent_bone;
                std::memcpy(&local, record + RIG_TAG_AT_ROWS, sizeof local);
                std::memcpy(&parent_bone, record + RIG_TAG_AT_PARENT, sizeof parent_bone);
                matrix44 tag;
                matrix44 parent;
                matrix44_from_orient_pos(&tag, local.orient, local.pos);
                matrix44_from_orient_pos(&parent, model[parent_bone].orient, model[parent_bone].pos);
                matrix44_multiply(tag, &out, parent);
                benchmark::DoNotOptimize(out);
            }
        }
    });
    state.SetItemsProcessed(state.iterations() * k_instances * (bones + tags));
}

void bone_lookup(benchmark::State& state)
{
    humanoid_set& s = humanoid();
    const int32_t h = s.handles[0];
    int64_t sum = 0;
    for (auto _ : state) {
        for (const std::string& name : s.names) {
            sum += anim_find_bone(h, name.c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}

void bone_lookup_plain(benchmark::State& state)
{
    humanoid_set& s = humanoid();
    std::vector<const char*> stored;
    for (int32_t b = 0; b < s.rig->bone_count; ++b) {
        stored.push_back(anim_rig_bone_name(s.rig, b));
    }
    int64_t sum = 0;
    for (auto _ : state) {
        for (const std::string& name : s.names) {
            int32_t found = -1;
            for (size_t b = 0; b < stored.size(); ++b) {
                if (string_equal_nocase(stored[b], name.c_str())) {
                    found = static_cast<int32_t>(b);
                    break;
                }
            }
            sum += found;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.names.size()));
}

// The churn runs on a skeleton of the humanoid's first 32 bones: the large
// pool holds 336 such poses, enough for the 250 of a frame and the 37 that
// still count down from the frame before.
constexpr int32_t k_churn_bones = 32;
constexpr int32_t k_churn_skeleton = 2;

// One frame: instances [first, first + 250) modulo 400 ask for their pose.
void pose_churn(benchmark::State& state)
{
    humanoid_set& s = humanoid();
    anim_frame_tick(false);
    anim_frame_tick(false);
    std::vector<uint32_t> bones(k_churn_bones);
    for (int32_t b = 0; b < k_churn_bones; ++b) {
        bones[static_cast<size_t>(b)] = static_cast<uint32_t>(b);
    }
    anim_skeleton_register(k_churn_skeleton, k_churn_bones, bones.data());
    for (const int32_t h : s.handles) {
        anim_set_skeleton(h, k_churn_skeleton);
    }
    int32_t first = 0;
    int64_t refused = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < k_posed; ++i) {
            refused += anim_alloc_pose(s.handles[static_cast<size_t>((first + i) % k_instances)]) ? 0 : 1;
        }
        anim_frame_tick(false);
        first = (first + 37) % k_instances;
    }
    for (const int32_t h : s.handles) {
        anim_set_skeleton(h, 1);
    }
    if (refused != 0) {
        state.SkipWithError("the bone pool refused a pose");
    }
    state.SetItemsProcessed(state.iterations() * k_posed);
}

void pose_churn_malloc(benchmark::State& state)
{
    const size_t bytes = 108 * static_cast<size_t>(k_churn_bones);
    std::vector<void*> blocks(k_instances, nullptr);
    std::vector<int32_t> countdown(k_instances, 0);
    int32_t first = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < k_posed; ++i) {
            const auto at = static_cast<size_t>((first + i) % k_instances);
            if (blocks[at] == nullptr) {
                blocks[at] = std::malloc(bytes);
            }
            countdown[at] = 2;
            benchmark::DoNotOptimize(blocks[at]);
        }
        for (size_t at = 0; at < blocks.size(); ++at) {
            if (blocks[at] != nullptr && --countdown[at] <= 0) {
                std::free(blocks[at]);
                blocks[at] = nullptr;
            }
        }
        first = (first + 37) % k_instances;
    }
    for (void* b : blocks) {
        std::free(b);
    }
    state.SetItemsProcessed(state.iterations() * k_posed);
}

BENCHMARK(node_matrices);
BENCHMARK(node_matrices_plain);
BENCHMARK(bone_lookup);
BENCHMARK(bone_lookup_plain);
BENCHMARK(pose_churn);
BENCHMARK(pose_churn_malloc);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    print_time_ratio(reporter, "%-40s %6.2fx (target <= 1.3)\n", "node matrices", "node_matrices",
                     "node_matrices_plain");
    print_time_ratio(reporter, "%-40s %6.2fx (target <= 1.2)\n", "bone lookups by name", "bone_lookup",
                     "bone_lookup_plain");
    print_time_ratio(reporter, "%-40s %6.2fx (target <= 1.5)\n", "pose-buffer churn", "pose_churn",
                     "pose_churn_malloc");
    benchmark::Shutdown();
    return 0;
}
