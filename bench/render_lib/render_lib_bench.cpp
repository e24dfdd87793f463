// The renderer core's hot paths, each against a comparator run in the same
// process; the ratios (ours / comparator time, below 1 is faster) are
// printed at the end:
// - factory create + release pairs against operator new / delete of the
//   same size;
// - 2,048 scene operations queued and flushed against the same entries
//   pushed into a std::mutex-guarded std::vector and drained (one producer,
//   and four producers beside it);
// - frustum_box_classify and frustum_box_culled on the grouped planes
//   against the per-plane loop, over 1,000,000 boxes;
// - rl_render_settings_get_float by name against std::unordered_map with
//   the name folded to lower case per lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <barrier>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_frustum.h"
#include "lib/render_lib/rl_render_settings.h"
#include "lib/render_lib/rl_scene_ops.h"

namespace {

// ---- factory ----

struct payload {
    float values[12];
};

class pooled_object : public rl_pooled<pooled_object, rl_base_object> {
public:
    static rl_factory_registration& registration();
    payload data{};
};

class plain_object : public rl_base_object {
public:
    void release() override { delete this; }
    payload data{};
};

rl_factory_registration g_pooled("bench pooled_object", checksum_stri_value("bench pooled_object"),
                                 sizeof(pooled_object), 64);

rl_factory_registration& pooled_object::registration()
{
    return g_pooled;
}

void factory_create_release(benchmark::State& state)
{
    for (auto _ : state) {
        pooled_object* const object = rl_factory_create<pooled_object>(g_pooled);
        benchmark::DoNotOptimize(object);
        object->release();
    }
    state.SetItemsProcessed(state.iterations());
}

void new_delete(benchmark::State& state)
{
    for (auto _ : state) {
        plain_object* const object = new plain_object();
        benchmark::DoNotOptimize(object);
        object->release();
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- scene operations ----

constexpr uint32_t k_operations = RL_SCENE_OP_CAPACITY;
constexpr int k_producers = 4;

// Releasing it counts: the work each executed operation does.
class counted_object : public rl_base_object {
public:
    void release() override { ++releases; }
    uint64_t releases = 0;
};

struct locked_queue {
    struct entry {
        uint32_t code;
        void* pointer;
    };
    std::mutex lock;
    std::vector<entry> entries;
    std::vector<entry> drained;

    void push(uint32_t code, void* pointer)
    {
        std::lock_guard<std::mutex> hold(lock);
        entries.push_back({code, pointer});
    }
    uint32_t drain()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            drained.swap(entries);
        }
        for (const entry& e : drained) {
            rl_scene_op_execute(e.code, e.pointer);
        }
        const auto ran = uint32_t(drained.size());
        drained.clear();
        return ran;
    }
};

void scene_ops_queue(benchmark::State& state)
{
    counted_object object;
    for (auto _ : state) {
        rl_scene_ops_begin_deferral();
        for (uint32_t i = 0; i < k_operations; ++i) {
            rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &object);
        }
        benchmark::DoNotOptimize(rl_scene_ops_flush());
    }
    state.SetItemsProcessed(state.iterations() * k_operations);
}

void locked_vector_queue(benchmark::State& state)
{
    counted_object object;
    locked_queue queue;
    queue.entries.reserve(k_operations);
    queue.drained.reserve(k_operations);
    for (auto _ : state) {
        for (uint32_t i = 0; i < k_operations; ++i) {
            queue.push(RL_SCENE_OP_RELEASE_OBJECT, &object);
        }
        benchmark::DoNotOptimize(queue.drain());
    }
    state.SetItemsProcessed(state.iterations() * k_operations);
}

// Three helper threads and the benchmark's own thread queue a quarter each;
// the benchmark's thread then flushes.
class producer_team {
public:
    explicit producer_team(std::function<void()> produce)
        : m_produce(std::move(produce)), m_start(k_producers), m_done(k_producers)
    {
        for (int i = 1; i < k_producers; ++i) {
            m_threads.emplace_back([this] {
                for (;;) {
                    m_start.arrive_and_wait();
                    if (m_stop) {
                        return;
                    }
                    m_produce();
                    m_done.arrive_and_wait();
                }
            });
        }
    }
    ~producer_team()
    {
        m_stop = true;
        m_start.arrive_and_wait();
        for (std::thread& thread : m_threads) {
            thread.join();
        }
    }
    void run()
    {
        m_start.arrive_and_wait();
        m_produce();
        m_done.arrive_and_wait();
    }

private:
    std::function<void()> m_produce;
    std::barrier<> m_start;
    std::barrier<> m_done;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

void scene_ops_queue_four(benchmark::State& state)
{
    counted_object object;
    producer_team team([&object] {
        for (uint32_t i = 0; i < k_operations / k_producers; ++i) {
            rl_scene_op_queue(RL_SCENE_OP_RELEASE_OBJECT, &object);
        }
    });
    for (auto _ : state) {
        rl_scene_ops_begin_deferral();
        team.run();
        benchmark::DoNotOptimize(rl_scene_ops_flush());
    }
    state.SetItemsProcessed(state.iterations() * k_operations);
}

void locked_vector_queue_four(benchmark::State& state)
{
    counted_object object;
    locked_queue queue;
    queue.entries.reserve(k_operations);
    queue.drained.reserve(k_operations);
    producer_team team([&] {
        for (uint32_t i = 0; i < k_operations / k_producers; ++i) {
            queue.push(RL_SCENE_OP_RELEASE_OBJECT, &object);
        }
    });
    for (auto _ : state) {
        team.run();
        benchmark::DoNotOptimize(queue.drain());
    }
    state.SetItemsProcessed(state.iterations() * k_operations);
}

// ---- plane tests ----

constexpr int k_boxes = 1000000;

struct box_set {
    rl_frustum frustum;
    std::vector<vector3> centres;
    std::vector<vector3> halves;
    std::vector<float> radii;
};

const box_set& boxes()
{
    static const box_set set = [] {
        box_set s;
        frustum_init(&s.frustum, 6);
        frustum_build_from_fov(&s.frustum, {0, 0, 0}, matrix33_identity, 90.0f, 60.0f, 0.5f, 500.0f);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> around(-400.0f, 400.0f);
        std::uniform_real_distribution<float> size(0.5f, 20.0f);
        for (int i = 0; i < k_boxes; ++i) {
            s.centres.push_back({around(random), around(random) * 0.5f, around(random) + 300.0f});
            s.halves.push_back({size(random), size(random), size(random)});
            s.radii.push_back(vector3_length(s.halves.back()));
        }
        return s;
    }();
    return set;
}

template <uint32_t (*classify)(const rl_frustum*, const vector3&, const vector3&)>
void box_classify(benchmark::State& state)
{
    const box_set& s = boxes();
    for (auto _ : state) {
        uint32_t seen = 0;
        for (int i = 0; i < k_boxes; ++i) {
            seen += classify(&s.frustum, s.centres[i], s.halves[i]);
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * k_boxes);
}

template <bool (*culled)(const rl_frustum*, const vector3&, float, const vector3&)>
void box_culled(benchmark::State& state)
{
    const box_set& s = boxes();
    for (auto _ : state) {
        uint32_t seen = 0;
        for (int i = 0; i < k_boxes; ++i) {
            seen += culled(&s.frustum, s.centres[i], s.radii[i], s.halves[i]) ? 1 : 0;
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * k_boxes);
}

void grouped_classify(benchmark::State& state)
{
    box_classify<frustum_box_classify>(state);
}
void loop_classify(benchmark::State& state)
{
    box_classify<frustum_box_classify_reference>(state);
}
void grouped_culled(benchmark::State& state)
{
    box_culled<frustum_box_culled>(state);
}
void loop_culled(benchmark::State& state)
{
    box_culled<frustum_box_culled_reference>(state);
}

// ---- settings by name ----

constexpr int k_lookups = 1024;

// The setting names in a scattered order, with their case changed here and
// there the way tables write them.
const std::vector<std::string>& lookup_names()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::mt19937 random(11);
        for (int i = 0; i < k_lookups; ++i) {
            std::string name = rl_render_setting_rows[random() % RL_RENDER_SETTINGS_NAMED].name;
            if (random() % 2 != 0) {
                name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
            }
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

void settings_get_float(benchmark::State& state)
{
    auto settings = std::make_unique<rl_render_settings>();
    const std::vector<std::string>& names = lookup_names();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::string& name : names) {
            float value = 0.0f;
            rl_render_settings_get_float(settings.get(), name.c_str(), &value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_lookups);
}

void unordered_map_get_float(benchmark::State& state)
{
    auto settings = std::make_unique<rl_render_settings>();
    std::unordered_map<std::string, float*> map;
    for (const rl_render_setting_row& row : rl_render_setting_rows) {
        std::string key = row.name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        map.emplace(key, &(settings.get()->*row.field));
    }
    const std::vector<std::string>& names = lookup_names();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const std::string& name : names) {
            std::string key(name);
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            const auto found = map.find(key);
            sum += found != map.end() ? *found->second : 0.0f;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_lookups);
}

BENCHMARK(factory_create_release);
BENCHMARK(new_delete);
BENCHMARK(scene_ops_queue);
BENCHMARK(locked_vector_queue);
BENCHMARK(scene_ops_queue_four)->UseRealTime();
BENCHMARK(locked_vector_queue_four)->UseRealTime();
BENCHMARK(grouped_classify);
BENCHMARK(loop_classify);
BENCHMARK(grouped_culled);
BENCHMARK(loop_culled);
BENCHMARK(settings_get_float);
BENCHMARK(unordered_map_get_float);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    rl_factory_startup();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    rl_factory_shutdown();
    std::printf("\ntime ratios (ours / comparator; below 1 is faster):\n");
    const char* const format = "%-58s %6.3f\n";
    print_time_ratio(reporter, format, "factory create + release / new + delete (target <= 0.5)",
                     "factory_create_release", "new_delete");
    print_time_ratio(reporter, format, "2,048 scene operations / locked vector (target <= 0.5)", "scene_ops_queue",
                     "locked_vector_queue");
    print_time_ratio(reporter, format, "  the same, four producers (wall time)", "scene_ops_queue_four/real_time",
                     "locked_vector_queue_four/real_time", bench_clock::real);
    print_time_ratio(reporter, format, "frustum_box_classify / per-plane loop (target <= 0.5)", "grouped_classify",
                     "loop_classify");
    print_time_ratio(reporter, format, "frustum_box_culled / per-plane loop (target <= 0.5)", "grouped_culled",
                     "loop_culled");
    print_time_ratio(reporter, format, "settings by name / unordered_map (target <= 1.0)", "settings_get_float",
                     "unordered_map_get_float");
    benchmark::Shutdown();
    return 0;
}
