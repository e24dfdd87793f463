// The game's share of the physics queries on top of the layer, on the world
// benchmark's scene brought to rest (1,000 boxes on the ground mesh after
// 300 passes): (1) closest rays through havokRaycast against the layer's
// cast with a closest collector and no filter; (2) every hit, sorted, through
// havokRaycast against the layer's all-hits collector and sort_hits; (3)
// sphere casts through havokLinearcast (mode 0, start overlaps) against the
// layer's linear cast with its own collectors; (4) havokCollectObjectsSphere
// (3 m) against the penetrations of a layer phantom with an all-pairs
// collector. Each side runs the same 256 queries per iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "../bench_ratio.h"
#include "game/physics/havok_linearcast.h"
#include "game/physics/havok_overlap_queries.h"
#include "game/physics/havok_raycast.h"
#include "havok_bench_scene.h"

namespace {

using namespace havok_bench;

constexpr int QUERIES = 256;
constexpr uint32_t QUERY_WORD = 90;
constexpr float SPHERE_RADIUS = 0.3f;
constexpr float OVERLAP_RADIUS = 3.0f;

// The scene at rest, made once for every benchmark of the program.
struct resting_scene {
    resting_scene()
    {
        scene = make_game_scene();
        for (int p = 0; p < PASSES; ++p) {
            havok_world_step();
        }
    }
    ~resting_scene() { release_game_scene(scene); }
    object_world objects;
    game_scene scene;
};

resting_scene& rest()
{
    static resting_scene s;
    return s;
}

// Query i: a point over the pile (16 x 16 over 14 m).
vector3 over_pile(int i)
{
    return {-7.0f + 14.0f * static_cast<float>(i % 16) / 15.0f, 0.0f,
            -7.0f + 14.0f * static_cast<float>(i / 16) / 15.0f};
}

havok_query_input down(int i, int32_t mode)
{
    havok_query_input q;
    havok_query_input_init(&q);
    q.start = over_pile(i) + vector3{0.0f, 20.0f, 0.0f};
    q.end = over_pile(i) - vector3{0.0f, 5.0f, 0.0f};
    q.filter_info = QUERY_WORD;
    q.mode = mode;
    return q;
}

hkpWorldRayCastInput layer_down(int i)
{
    hkpWorldRayCastInput in;
    in.from = over_pile(i) + vector3{0.0f, 20.0f, 0.0f};
    in.to = over_pile(i) - vector3{0.0f, 5.0f, 0.0f};
    in.filter_info = QUERY_WORD;
    return in;
}

// A hit list on 64 entries of the caller's storage, as gameplay callers keep.
struct stack_list {
    stack_list()
    {
        list.entries = storage;
        list.capacity = HAVOK_QUERY_LIST_NOT_OWNED | 64;
    }
    ~stack_list() { havok_query_result_list_free(&list); }
    havok_query_hit storage[64];
    havok_query_result_list list;
};

// Every query of the batch through the game: `cast` fills the list, the
// last entry's fraction is summed.
template <class Cast>
void game_queries(benchmark::State& state, int32_t mode, Cast cast)
{
    rest();
    stack_list hits;
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < QUERIES; ++i) {
            havok_query_input q = down(i, mode);
            hits.list.count = 0;
            if (cast(&q, &hits.list)) {
                sum += hits.list.entries[hits.list.count - 1].fraction;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}

bool game_ray(havok_query_input* q, havok_query_result_list* list)
{
    return havokRaycast(q, list, true);
}

bool game_sphere(havok_query_input* q, havok_query_result_list* list)
{
    q->radius = SPHERE_RADIUS;
    return havokLinearcast(q, list, true, false);
}

void game_closest_rays(benchmark::State& state)
{
    game_queries(state, HAVOK_QUERY_CLOSEST, game_ray);
}

void layer_closest_rays(benchmark::State& state)
{
    rest();
    const hkpWorld& world = *physics_world();
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < QUERIES; ++i) {
            hkpClosestRayHitCollector hit;
            world.cast_ray(layer_down(i), hit);
            if (hit.has_hit()) {
                sum += hit.hit().hit_fraction;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}

void game_all_rays(benchmark::State& state)
{
    game_queries(state, HAVOK_QUERY_ALL, game_ray);
}

void layer_all_rays(benchmark::State& state)
{
    rest();
    const hkpWorld& world = *physics_world();
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < QUERIES; ++i) {
            hkpAllRayHitCollector hits;
            world.cast_ray(layer_down(i), hits);
            hits.sort_hits();
            if (!hits.hits.empty()) {
                sum += hits.hits.back().hit_fraction;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}

void game_sphere_casts(benchmark::State& state)
{
    game_queries(state, HAVOK_QUERY_CLOSEST, game_sphere);
}

void layer_sphere_casts(benchmark::State& state)
{
    rest();
    const hkpWorld& world = *physics_world();
    const hkpSphereShape sphere(SPHERE_RADIUS);
    float sum = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < QUERIES; ++i) {
            const hkpWorldRayCastInput ends = layer_down(i);
            hk_transform from;
            from.translation = ends.from;
            hkpLinearCastInput in;
            in.to = ends.to;
            hkpClosestCdPointCollector cast;
            hkpAllCdPointCollector start;
            world.linear_cast(sphere, from, QUERY_WORD, in, cast, &start);
            if (!start.hits.empty()) {
                sum += start.hits[0].distance;
            } else if (cast.has_hit()) {
                sum += cast.hit().distance;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}

void game_sphere_overlaps(benchmark::State& state)
{
    rest();
    object_handle handles[64];
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < QUERIES; ++i) {
            found += havokCollectObjectsSphere(over_pile(i) + vector3{0.0f, 1.0f, 0.0f}, OVERLAP_RADIUS, handles, 64,
                                               QUERY_WORD, nullptr, nullptr);
        }
    }
    benchmark::DoNotOptimize(found);
}

void layer_sphere_overlaps(benchmark::State& state)
{
    rest();
    hkpWorld& world = *physics_world();
    auto* const sphere = new hkpSphereShape(OVERLAP_RADIUS);
    auto* const phantom = new hkpSimpleShapePhantom(sphere, hk_transform{}, QUERY_WORD);
    world.add_phantom(phantom);
    int64_t found = 0;
    for (auto _ : state) {
        for (int i = 0; i < QUERIES; ++i) {
            hk_transform t;
            t.translation = over_pile(i) + vector3{0.0f, 1.0f, 0.0f};
            phantom->set_transform(t);
            hkpAllCdBodyPairCollector pairs;
            phantom->get_penetrations(pairs);
            found += static_cast<int64_t>(pairs.hits.size());
        }
    }
    benchmark::DoNotOptimize(found);
    world.remove_phantom(phantom);
    phantom->remove_reference();
    sphere->remove_reference();
}

BENCHMARK(game_closest_rays)->Unit(benchmark::kMicrosecond);
BENCHMARK(layer_closest_rays)->Unit(benchmark::kMicrosecond);
BENCHMARK(game_all_rays)->Unit(benchmark::kMicrosecond);
BENCHMARK(layer_all_rays)->Unit(benchmark::kMicrosecond);
BENCHMARK(game_sphere_casts)->Unit(benchmark::kMicrosecond);
BENCHMARK(layer_sphere_casts)->Unit(benchmark::kMicrosecond);
BENCHMARK(game_sphere_overlaps)->Unit(benchmark::kMicrosecond);
BENCHMARK(layer_sphere_overlaps)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-56s %6.2fx\n", "closest rays: havokRaycast / layer (target 1.3)", "game_closest_rays",
                     "layer_closest_rays");
    print_time_ratio(reporter, "%-56s %6.2fx\n", "all hits sorted: havokRaycast / layer (target 1.3)", "game_all_rays",
                     "layer_all_rays");
    print_time_ratio(reporter, "%-56s %6.2fx\n", "sphere casts: havokLinearcast / layer (target 1.25)",
                     "game_sphere_casts", "layer_sphere_casts");
    print_time_ratio(reporter, "%-56s %6.2fx\n", "3 m spheres: havokCollectObjectsSphere / layer (target 1.3)",
                     "game_sphere_overlaps", "layer_sphere_overlaps");
    return 0;
}
