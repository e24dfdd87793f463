// The object model's hot paths against the obvious alternatives, run in the
// same process:
//  - typed handle resolution (the rule at every use of a handle) on a world
//    filled to its 28,610 objects after 1,000,000 create/destroy pairs,
//    against std::unordered_map and absl::flat_hash_map from handle to
//    object with the same typed checks, for hits and misses;
//  - a factory's create and release against new and delete of the same
//    class through the general heap (value-initialised, and also
//    default-initialised as the factory constructs);
//  - the frame's dirty walk with 10% of the 11,372 processor slots dirty
//    against virtual calls over a vector of the same objects.
// Ratios (ours / comparator time) are printed at the end.
#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "game/objects/dirty_update.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

constexpr uint32_t CHURN = 1000000;
constexpr uint32_t LOOKUPS = 4096;

// One world for the whole program, filled once.
struct filled_world {
    filled_world()
    {
        const uint64_t size = world_memory_required(OBJECT_TYPE_COUNT, 2999) + 64 * 1024;
        pool.init(heap_alloc_locked(size, 16), size, "objects", 4, 0);
        world.init(&pool, nullptr, OBJECT_TYPE_COUNT, 2999);
        world.open("bench");
        world_set_current(&world);
        object_prop_list list;
        object_prop_list_init(&list);
        for (uint32_t i = 0; i < CHURN; ++i) {
            world.destroy_object(world_create_object(OBJECT_TYPE_DOOR, &list));
            if (i % 64 == 63) {
                world_flush_destroy_list(&world);
            }
        }
        world_flush_destroy_list(&world);
        for (uint32_t id = 0; id < OBJECT_TYPE_COUNT; ++id) {
            while (object_type_table[id]->free_count() > 0) {
                ebn_object* const o = world_create_object(static_cast<uint8_t>(id), &list);
                objects.push_back(o);
            }
        }
        std::mt19937 random(7);
        std::vector<ebn_object*> shuffled = objects;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (uint32_t i = 0; i < LOOKUPS; ++i) {
            hits.push_back({shuffled[i]->handle, shuffled[i]->type_id});
            // Handles never issued: past the counter, and placed-object ones.
            misses.push_back({objects.back()->handle + 1 + i * 7919ull, 5});
            if (i % 2 == 1) {
                misses.back().handle = (uint64_t{i} << 32) | 0x100;
            }
        }
        for (ebn_object* o : objects) {
            std_map.emplace(o->handle, o);
            absl_map.emplace(o->handle, o);
        }
    }

    struct query {
        object_handle handle;
        uint32_t type_id;
    };

    mempool pool;
    ebn_world world;
    std::vector<ebn_object*> objects;
    std::vector<query> hits;
    std::vector<query> misses;
    std::unordered_map<uint64_t, ebn_object*> std_map;
    absl::flat_hash_map<uint64_t, ebn_object*> absl_map;
};

filled_world& filled()
{
    static filled_world w;
    return w;
}

// The typed rule applied to an object a map found.
inline ebn_object* typed(ebn_object* o, uint32_t type_id)
{
    if (o == nullptr || (o->flags & (OBJECT_FLAG_INACTIVE | OBJECT_FLAG_PENDING)) != 0 || !object_is_type(o, type_id)) {
        return nullptr;
    }
    return o;
}

const std::vector<filled_world::query>& queries(const benchmark::State& state)
{
    return state.range(0) == 1 ? filled().hits : filled().misses;
}

void table_resolve(benchmark::State& state)
{
    const auto& q = queries(state);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const auto& x : q) {
            sum += reinterpret_cast<uintptr_t>(object_from_handle(x.handle, x.type_id));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}

template <class Map>
void map_resolve(benchmark::State& state, const Map& map)
{
    const auto& q = queries(state);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const auto& x : q) {
            const auto it = map.find(x.handle);
            sum += reinterpret_cast<uintptr_t>(typed(it != map.end() ? it->second : nullptr, x.type_id));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(q.size()));
}

void unordered_map_resolve(benchmark::State& state)
{
    map_resolve(state, filled().std_map);
}

void flat_hash_map_resolve(benchmark::State& state)
{
    map_resolve(state, filled().absl_map);
}

BENCHMARK(table_resolve)->Arg(1)->Arg(0);
BENCHMARK(unordered_map_resolve)->Arg(1)->Arg(0);
BENCHMARK(flat_hash_map_resolve)->Arg(1)->Arg(0);

// ---- factory against the heap ----

constexpr uint32_t PAIRS = 256;

void factory_pairs(benchmark::State& state)
{
    alignas(16) static uint8_t bytes[PAIRS * (sizeof(general_mover) + 8) + 4096];
    mempool block;
    block.init(bytes, sizeof(bytes), "bench movers", 4, 0);
    concrete_instantiator<general_mover> factory{OBJECT_TYPE_GENERAL_MOVER, 3, "general_mover", PAIRS, 8};
    factory.allocate_pool(&block);
    ebn_object* live[PAIRS];
    for (auto _ : state) {
        for (ebn_object*& o : live) {
            o = factory.create();
        }
        for (ebn_object* o : live) {
            factory.release(o);
        }
        benchmark::ClobberMemory();
    }
    factory.teardown();
    state.SetItemsProcessed(state.iterations() * PAIRS);
}

// new and delete through the general heap; `Cleared`: the object is
// value-initialised (new T()), which clears it before the constructors run,
// otherwise default-initialised (new T) as the factory constructs.
template <bool Cleared>
void heap_pairs_of(benchmark::State& state)
{
    general_mover* live[PAIRS];
    for (auto _ : state) {
        for (general_mover*& o : live) {
            if constexpr (Cleared) {
                o = new general_mover();
            } else {
                o = new general_mover;
            }
            benchmark::DoNotOptimize(o);
        }
        for (general_mover* o : live) {
            delete o;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PAIRS);
}

void heap_pairs(benchmark::State& state)
{
    heap_pairs_of<true>(state);
}

void heap_pairs_uncleared(benchmark::State& state)
{
    heap_pairs_of<false>(state);
}

BENCHMARK(factory_pairs);
BENCHMARK(heap_pairs);
BENCHMARK(heap_pairs_uncleared);

// ---- the dirty walk ----

const uint8_t k_dirty_types[] = {OBJECT_TYPE_GENERAL_MOVER, OBJECT_TYPE_VEHICLE,    OBJECT_TYPE_OBJECT_DEBRIS,
                                 OBJECT_TYPE_BRASS,         OBJECT_TYPE_OBJECT_RIG, OBJECT_TYPE_DOOR,
                                 OBJECT_TYPE_LEVEL_LIGHT,   OBJECT_TYPE_OBJECT_TREE};

// Every tenth object of the processors' types, chosen at random, dirty.
std::vector<base_object*>& dirty_objects()
{
    static std::vector<base_object*> chosen = [] {
        std::vector<base_object*> slots;
        for (ebn_object* o : filled().objects) {
            if (std::find(std::begin(k_dirty_types), std::end(k_dirty_types), o->type_id) != std::end(k_dirty_types)) {
                slots.push_back(static_cast<base_object*>(o));
            }
        }
        std::printf("processor slots: %zu\n", slots.size());
        std::mt19937 random(11);
        std::shuffle(slots.begin(), slots.end(), random);
        slots.resize(slots.size() / 10);
        for (base_object* o : slots) {
            object_set_dirty(o, DIRTY_TRANSFORM);
        }
        return slots;
    }();
    return chosen;
}

void dirty_walk(benchmark::State& state)
{
    const size_t count = dirty_objects().size();
    for (auto _ : state) {
        object_dirty_process_all();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void vector_walk(benchmark::State& state)
{
    const std::vector<base_object*>& objects = dirty_objects();
    for (auto _ : state) {
        for (base_object* o : objects) {
            o->update_visuals();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

BENCHMARK(dirty_walk);
BENCHMARK(vector_walk);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("filling the world: %u create/destroy pairs, then every pool\n", CHURN);
    std::printf("objects %u, probe bound %u\n", filled().world.object_count(), filled().world.table()->max_probe);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    for (const char* arg : {"/1", "/0"}) {
        const std::string ours = std::string("table_resolve") + arg;
        for (const char* theirs : {"unordered_map_resolve", "flat_hash_map_resolve"}) {
            const std::string other = std::string(theirs) + arg;
            print_time_ratio(reporter, "%-58s %6.3f\n", ours + " vs " + other, ours, other);
        }
    }
    std::printf("(/1: hits, /0: misses; targets: at most 1.0 against unordered_map)\n");
    print_time_ratio(reporter, "%-58s %6.3f  (target: at most 0.5)\n", "factory_pairs vs heap_pairs", "factory_pairs",
                     "heap_pairs");
    print_time_ratio(reporter, "%-58s %6.3f  (the heap not clearing either)\n", "factory_pairs vs heap_pairs_uncleared",
                     "factory_pairs", "heap_pairs_uncleared");
    print_time_ratio(reporter, "%-58s %6.3f  (target: at most 1.5)\n", "dirty_walk vs vector_walk", "dirty_walk",
                     "vector_walk");
    object_types_teardown_pools();
    benchmark::Shutdown();
    return 0;
}
