// The world's queries against the obvious alternatives, run in the same
// process:
//  - lookup by name (as scripts, missions and cutscenes do it, ignoring case)
//    over 2,999 named objects, hits and misses, against
//    std::unordered_map<std::string, ebn_object*> keyed by the lower-cased
//    names, the query lower-cased into a reused string and the same live test
//    applied;
//  - the walk over a world blob as a zone load does it: the fix-up, every
//    record read and checked, one find per entry; against a plain pass that
//    sums the same bytes;
//  - the zone of a point on the 25 x 25 grid against a test of the point
//    against each of the 625 cell boxes;
//  - the city layer's gather (the cells of its load box, nearest seven) at
//    the same points against testing the load box against every cell box
//    and sorting the overlapping ones by distance;
//  - one whole stream step with populated layers and steady lists, in
//    microseconds, with its heap allocations (no comparator: its targets
//    are absolute);
//  - the game world's activation walk over 10,000 waiting objects against a
//    plain loop of in_loaded_zone virtual calls over the same objects, and
//    how far a budgeted walk runs past its 750 microseconds (99th
//    percentile).
// Ratios (ours / comparator time) are printed at the end.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "game/level/kmz_world.h"
#include "game/level/stream_layers.h"
#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"
#include "game/level/world_zones.h"
#include "game/objects/base_object.h"
#include "game/objects/object_types.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/gamelib/world/world_blob_format.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread_data.h"
#include "worldpack/worldpack_write.h"

namespace {

constexpr uint32_t NAMES = 2999;
constexpr uint32_t QUERIES = 4096;
constexpr size_t WALK_OBJECTS = 10000;

// ---- lookup by name ----

struct named_world {
    named_world()
    {
        const uint64_t size = world_memory_required(OBJECT_TYPE_COUNT, NAMES);
        pool.init(heap_alloc_locked(size, 16), size, "objects", 4, 0);
        // (Asking for the count also links the classes' registrations in.)
        if (object_types_registered() != OBJECT_TYPE_COUNT || !world.init(&pool, nullptr, OBJECT_TYPE_COUNT, NAMES)) {
            std::printf("the world did not set up\n");
            return;
        }
        world.open("bench");
        world_set_current(&world);
        object_prop_list list;
        object_prop_list_init(&list);
        std::vector<std::string> names;
        char name[32];
        for (uint32_t id = 0; id < OBJECT_TYPE_COUNT && names.size() < NAMES; ++id) {
            while (object_type_table[id]->free_count() > 0 && names.size() < NAMES) {
                ebn_object* const o = world_create_object(static_cast<uint8_t>(id), &list);
                // Names as scripts write them: mixed case, up to 15
                // characters so that the comparator's strings stay inline.
                std::snprintf(name, sizeof(name), "Obj%02u_Item_%04zu", id, names.size());
                if (o == nullptr || !world_set_object_name(o, name)) {
                    std::printf("naming failed\n");
                    return;
                }
                names.emplace_back(name);
                std::string lower = name;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                map.emplace(lower, o);
            }
        }
        // Unnamed objects up to 10,000 that wait to activate: none is ready
        // (no zone is loaded).
        const auto ring_count = [this] {
            size_t n = 0;
            for (ebn_object* o = world.ring_head(1); o != nullptr && n < world.object_count();) {
                ++n;
                o = o->ring_next != world.ring_head(1) ? o->ring_next : nullptr;
            }
            return n;
        };
        size_t count = ring_count();
        for (uint32_t id = 1; id < OBJECT_TYPE_COUNT && count < WALK_OBJECTS; ++id) {
            while (type_is_type(static_cast<uint8_t>(id), OBJECT_TYPE_BASE_OBJECT) &&
                   object_type_table[id]->free_count() > 0 && count < WALK_OBJECTS) {
                if (world_create_object(static_cast<uint8_t>(id), &list) == nullptr) {
                    break;
                }
                ++count;
            }
        }
        for (ebn_object* o = world.ring_head(1); o != nullptr && waiting.size() < world.object_count();) {
            waiting.push_back(static_cast<base_object*>(o));
            o = o->ring_next != world.ring_head(1) ? o->ring_next : nullptr;
        }
        std::mt19937 random(5);
        for (uint32_t i = 0; i < QUERIES; ++i) {
            // Asked in another case than written.
            std::string hit = names[random() % names.size()];
            std::transform(hit.begin(), hit.end(), hit.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            hits.push_back(hit);
            char miss[32];
            std::snprintf(miss, sizeof(miss), "Obj%02u_Gone_%04u", static_cast<uint32_t>(random() % 63),
                          static_cast<uint32_t>(random() % 10000));
            misses.emplace_back(miss);
        }
    }

    mempool pool;
    kmz_world world;
    std::unordered_map<std::string, ebn_object*> map;
    std::vector<std::string> hits;
    std::vector<std::string> misses;
    std::vector<base_object*> waiting;  // ring 1, in ring order
};

named_world& named()
{
    static named_world w;
    return w;
}

const std::vector<std::string>& name_queries(const benchmark::State& state)
{
    return state.range(0) == 1 ? named().hits : named().misses;
}

void world_find_name(benchmark::State& state)
{
    const auto& queries = name_queries(state);
    const ebn_world& world = named().world;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const std::string& q : queries) {
            sum += reinterpret_cast<uintptr_t>(world.find_live_named(q.c_str()));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}

void map_find_name(benchmark::State& state)
{
    const auto& queries = name_queries(state);
    const auto& map = named().map;
    std::string key;
    key.reserve(64);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const std::string& q : queries) {
            key.assign(q);
            for (char& c : key) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            const auto it = map.find(key);
            const ebn_object* const o = it != map.end() ? it->second : nullptr;
            const bool live = o != nullptr && (o->flags & (OBJECT_FLAG_INACTIVE | OBJECT_FLAG_PENDING)) == 0 &&
                              o->type_id != OBJECT_TYPE_NONE;
            sum += live ? reinterpret_cast<uintptr_t>(o) : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}

BENCHMARK(world_find_name)->Arg(1)->Arg(0);
BENCHMARK(map_find_name)->Arg(1)->Arg(0);

// ---- the blob walk ----

constexpr uint32_t BLOB_RECORDS = 2000;

// A zone's worth of placed objects: a name, a position and orientation and
// two data entries each.
struct blob_bytes {
    blob_bytes()
    {
        cfile_init(nullptr, nullptr);
        worldpack_blob blob;
        for (uint32_t i = 0; i < BLOB_RECORDS; ++i) {
            worldpack_object o;
            o.handle = (uint64_t{0x0101} << 32) | (i + 1);
            o.class_name = "door";
            o.name = "zone_door_" + std::to_string(i);
            o.entries.push_back(worldpack_transform(
                "object_smart_transform", {1.0f * static_cast<float>(i), 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f, 1.0f}));
            o.entries.push_back(worldpack_bytes("door_flags", {1, 2, 3, 4}));
            o.entries.push_back(worldpack_floats("door_swing", {0.5f, 1.5f, 90.0f}));
            blob.objects.push_back(o);
            blob.handles.push_back(o.handle);
        }
        std::string error;
        if (!worldpack_write(blob, bytes, error)) {
            std::printf("worldpack: %s\n", error.c_str());
        }
        // A container buffer aligned as a zone's section data is.
        size = bytes.size();
        storage.resize(size + 16);
        const auto misalign = reinterpret_cast<uintptr_t>(storage.data()) % 16;
        buffer = storage.data() + (misalign != 0 ? 16 - misalign : 0);
        std::memcpy(buffer, bytes.data(), size);
    }

    std::vector<uint8_t> bytes;
    std::vector<uint8_t> storage;
    uint8_t* buffer = nullptr;
    uint64_t size = 0;
};

blob_bytes& blob_data()
{
    static blob_bytes b;
    return b;
}

void blob_walk(benchmark::State& state)
{
    blob_bytes& b = blob_data();
    uint64_t records = 0;
    for (auto _ : state) {
        world_blob_header* const blob = world_blob_fixup(b.buffer, 0, b.size, b.size);
        cfile_handle* const file = blob != nullptr ? world_blob_open(blob) : nullptr;
        if (file == nullptr) {
            state.SkipWithError("the blob did not open");
            return;
        }
        object_prop_list list;
        object_prop_list_init(&list);
        uintptr_t sum = 0;
        while (object_prop_list_next_record(&list, file)) {
            for (uint32_t at = 0; at < list.used;) {
                const auto* const entry = reinterpret_cast<const object_prop_entry*>(list.buffer + at);
                object_prop_key key{""};
                key.checksum = entry->key;
                sum += reinterpret_cast<uintptr_t>(object_prop_list_find(&list, key));
                at += world_entry_length(entry->size);
            }
            ++records;
        }
        cfile_close(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.size));
    if (records != state.iterations() * uint64_t{BLOB_RECORDS}) {
        state.SkipWithError("records were skipped");
    }
}

void blob_sum(benchmark::State& state)
{
    blob_bytes& b = blob_data();
    for (auto _ : state) {
        const uint8_t* const p = b.buffer;
        benchmark::DoNotOptimize(p);
        uint64_t sum = 0;
        for (uint64_t i = 0; i < b.size; ++i) {
            sum += p[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.size));
}

BENCHMARK(blob_walk);
BENCHMARK(blob_sum);

// ---- the zone of a point ----

struct grid_points {
    grid_points()
    {
        world_grid_reset();
        const world_grid_settings& g = world_grid();
        for (int32_t row = 0; row < g.num_zones_z; ++row) {
            for (int32_t column = 0; column < g.num_zones_x; ++column) {
                cell c{};
                world_zone_cell_bounds(column, row, &c.min, &c.max);
                c.id = static_cast<world_cell_id>(WORLD_ZONE_GRID_BASE + row * g.num_zones_x + column);
                cells.push_back(c);
            }
        }
        std::mt19937 random(9);
        std::uniform_real_distribution<float> x(-g.max_city_x, g.max_city_x);
        std::uniform_real_distribution<float> z(-g.max_city_z, g.max_city_z);
        for (uint32_t i = 0; i < QUERIES; ++i) {
            points.push_back({x(random), 0.0f, z(random)});
        }
    }

    struct cell {
        vector3 min;
        vector3 max;
        world_cell_id id;
    };
    std::vector<cell> cells;
    std::vector<vector3> points;
};

grid_points& grid()
{
    static grid_points g;
    return g;
}

void zone_from_point(benchmark::State& state)
{
    const auto& points = grid().points;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const vector3& p : points) {
            sum += world_zone_from_point(p);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void zone_box_scan(benchmark::State& state)
{
    const auto& points = grid().points;
    const auto& cells = grid().cells;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const vector3& p : points) {
            world_cell_id id = WORLD_ZONE_INVALID;
            for (const grid_points::cell& c : cells) {
                if (p.x >= c.min.x && p.x < c.max.x && p.z >= c.min.z && p.z < c.max.z) {
                    id = c.id;
                    break;
                }
            }
            sum += id;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

BENCHMARK(zone_from_point);
BENCHMARK(zone_box_scan);

// ---- the city layer's gather ----

/// A brick layer of the default grid (the city layer, 3, or its quarters,
/// 4) with an entry for every cell.
struct city_layer {
    explicit city_layer(uint16_t number = 3)
        : layer(number, stream_brick_grid_for(number, world_grid_settings{}, false))
    {
        const int32_t columns = layer.grid.columns;
        const int32_t rows = layer.grid.rows;
        records.resize(static_cast<size_t>(columns) * rows);
        for (int32_t row = 0; row < rows; ++row) {
            for (int32_t column = 0; column < columns; ++column) {
                stream_layer_entry& e = records[static_cast<size_t>(row) * columns + column];
                e = stream_layer_entry{nullptr,
                                       0,
                                       0,
                                       STREAM_VARIANT_NONE,
                                       number,
                                       static_cast<uint8_t>(column),
                                       static_cast<uint8_t>(row)};
                entries.push_back(&e);
            }
        }
        table = stream_entry_table{entries.data(), static_cast<uint32_t>(entries.size()),
                                   static_cast<uint32_t>(entries.size())};
        layer.set_tables(&table, 1);
    }
    stream_layer_brick layer;
    std::vector<stream_layer_entry> records;
    std::vector<stream_layer_entry*> entries;
    stream_entry_table table{};
};

city_layer& city()
{
    static city_layer c;
    return c;
}

city_layer& quarters()
{
    static city_layer q(4);
    return q;
}

// Counts the heap allocations of this thread while it is installed.
uint64_t g_step_allocations = 0;
void* counting_alloc(size_t size, size_t alignment)
{
    ++g_step_allocations;
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void brick_gather(benchmark::State& state)
{
    const auto& points = grid().points;
    stream_layer_brick& layer = city().layer;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const vector3& p : points) {
            world_cell_id ids[7];
            const uint32_t n = layer.gather(p, ids, 7);
            sum += n != 0 ? ids[0] + n : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void brick_gather_oracle(benchmark::State& state)
{
    const auto& points = grid().points;
    const auto& cells = grid().cells;
    const vector3 box = city().layer.grid.load_box;
    std::vector<std::pair<float, world_cell_id>> found;
    found.reserve(cells.size());
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const vector3& p : points) {
            found.clear();
            for (const grid_points::cell& c : cells) {
                if (c.max.x > p.x - box.x / 2 + 0.005f && c.min.x <= p.x + box.x / 2 - 0.005f &&
                    c.max.z > p.z - box.z / 2 + 0.005f && c.min.z <= p.z + box.z / 2 - 0.005f) {
                    const float dx = std::max({c.min.x - p.x, 0.0f, p.x - c.max.x});
                    const float dz = std::max({c.min.z - p.z, 0.0f, p.z - c.max.z});
                    found.emplace_back(dx * dx + dz * dz, c.id);
                }
            }
            const size_t n = std::min<size_t>(found.size(), 7);
            std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(n), found.end());
            sum += n != 0 ? found[0].second + static_cast<uint32_t>(n) : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

BENCHMARK(brick_gather);
BENCHMARK(brick_gather_oracle);

// One step of the streamer with every layer there (the city layer and its
// quarters populated, the trigger layers without trees) and nothing to load
// or unload (entries without containers): the gathers, the list work and the
// scans of the loaded lists.
void stream_step(benchmark::State& state)
{
    world_streamer* const streamer = world_streamer_get();
    stream_layer_brick always(0, stream_brick_grid_for(0, world_grid_settings{}, false));
    stream_layer_trigger triggers[3] = {stream_layer_trigger(1), stream_layer_trigger(2), stream_layer_trigger(5)};
    streamer->layers[0] = &always;
    streamer->layers[1] = &triggers[0];
    streamer->layers[2] = &triggers[1];
    streamer->layers[3] = &city().layer;
    streamer->layers[4] = &quarters().layer;
    streamer->layers[5] = &triggers[2];
    const vector3 focus{100.0f, 0.0f, -50.0f};
    world_streamer_step(streamer, focus, -1);  // the first step's one-off work
    g_step_allocations = 0;
    thread_data().alloc_hook = counting_alloc;
    thread_data().release_hook = std::free;
    for (auto _ : state) {
        world_streamer_step(streamer, focus, -1);
    }
    thread_data().alloc_hook = nullptr;
    thread_data().release_hook = nullptr;
    for (stream_layer_base*& l : streamer->layers) {
        l = nullptr;
    }
    state.counters["us_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(g_step_allocations);
}

BENCHMARK(stream_step);

// ---- the activation walk ----

// One whole walk (unbudgeted) over the waiting objects: none is ready, so
// each stays where it is.
void activation_walk(benchmark::State& state)
{
    kmz_world& world = named().world;
    for (auto _ : state) {
        world.update(true);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(named().waiting.size()));
}

// The readiness question alone, as a plain loop of virtual calls.
void ready_loop(benchmark::State& state)
{
    const std::vector<base_object*>& objects = named().waiting;
    for (auto _ : state) {
        uint32_t ready = 0;
        for (base_object* o : objects) {
            ready += o->in_loaded_zone() ? 1u : 0u;
        }
        benchmark::DoNotOptimize(ready);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

BENCHMARK(activation_walk);
BENCHMARK(ready_loop);

// How far budgeted walks run past the budget: the given percentile of the
// overshoot (wall clock, so a busy machine's preemptions show in the high
// percentiles) over many calls, in microseconds.
std::vector<double> walk_overshoots_us()
{
    kmz_world& world = named().world;
    std::vector<double> overshoot;
    for (int i = 0; i < 2000; ++i) {
        const auto start = std::chrono::steady_clock::now();
        world.update(false);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        overshoot.push_back(std::max(0.0, us - static_cast<double>(KMZ_WORLD_WALK_BUDGET_US)));
    }
    std::sort(overshoot.begin(), overshoot.end());
    return overshoot;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("named objects %u, blob of %u records (%llu bytes), grid cells %zu\n",
                named().world.name_capacity() - named().world.free_name_records(), BLOB_RECORDS,
                static_cast<unsigned long long>(blob_data().size), grid().cells.size());
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 1.0)\n", "world_find_name/1 vs map_find_name/1 (hits)",
                     "world_find_name/1", "map_find_name/1");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 1.0)\n", "world_find_name/0 vs map_find_name/0 (misses)",
                     "world_find_name/0", "map_find_name/0");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 3)\n", "blob_walk vs blob_sum", "blob_walk", "blob_sum");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 0.05)\n", "zone_from_point vs zone_box_scan",
                     "zone_from_point", "zone_box_scan");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 0.25)\n", "brick_gather vs brick_gather_oracle",
                     "brick_gather", "brick_gather_oracle");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 2.0)\n", "activation_walk vs ready_loop (per object)",
                     "activation_walk", "ready_loop");
    const std::vector<double> overshoot = walk_overshoots_us();
    const double p50 = overshoot[overshoot.size() / 2];
    const double p99 = overshoot[overshoot.size() * 99 / 100];
    const bench_result* const walk = reporter.find("activation_walk");
    const double ten_objects = walk != nullptr && !named().waiting.empty()
                                   ? walk->real_seconds * 1e6 / static_cast<double>(named().waiting.size()) * 10
                                   : 0.0;
    std::printf("%-48s %6.2f us, median %.2f us (target: at most the cost of 10 objects, %.2f us)\n",
                "budgeted walk overshoot past 750 us, p99", p99, p50, ten_objects);
    std::printf("%-48s %zu\n", "objects waiting in the walk", named().waiting.size());
    benchmark::Shutdown();
    return 0;
}
