// Name lookups (hits and misses) in string_hash_table and
// str_data_hash_table, each against std::unordered_map holding the same names
// with the table's own case-insensitive hash and compare, and against
// absl::flat_hash_map with its own (case-sensitive) hash and compare; the
// ratios are printed at the end.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/string_hash_table.h"

namespace {

constexpr uint32_t NAMES = 4096;
constexpr int BATCH = 1024;

// Bone-like names built from joint words and a number, and as many that
// are not stored (the same shape). Names that differ only in digits in the
// middle ("bone_123_jnt") fill few buckets of the rotate-by-6 hash of
// string_hash_table; these vary the way skeleton and material names do.
struct name_set {
    std::vector<std::string> stored;
    std::vector<std::string> missing;
    std::vector<const char*> hit_order;  // BATCH lookups in a scattered order
    std::vector<const char*> miss_order;
};

const name_set& names()
{
    static const name_set set = [] {
        static const char* const words[] = {"pelvis",  "spine", "neck",   "head",  "clavicle", "upperarm",
                                            "forearm", "hand",  "finger", "thigh", "calf",     "foot",
                                            "toe",     "jaw",   "eye",    "brow"};
        name_set s;
        for (uint32_t i = 0; i < NAMES; ++i) {
            const std::string stem = std::string(words[i % 16]) + "_" + words[(i / 16) % 16];
            s.stored.push_back(stem + std::to_string(i / 256));
            s.missing.push_back(stem + "_aux" + std::to_string(i / 256));
        }
        uint32_t x = 2463534242u;
        for (int i = 0; i < BATCH; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s.hit_order.push_back(s.stored[x % NAMES].c_str());
            s.miss_order.push_back(s.missing[x % NAMES].c_str());
        }
        return s;
    }();
    return set;
}

struct engine_tables {
    std::vector<uint8_t> block = std::vector<uint8_t>(8u << 20);
    mempool source{block.data(), block.size(), "bench tables", 16, 0};
    string_hash_table strings;
    str_data_hash_table<uint16_t, NAMES, 32, uint16_t> fixed;

    engine_tables()
    {
        string_hash_table_init(&strings, static_cast<int32_t>(NAMES), &source, 128 * 1024);
        for (uint32_t i = 0; i < NAMES; ++i) {
            string_hash_table_add(&strings, names().stored[i].c_str(), static_cast<uint16_t>(i));
            fixed.add_with_data(names().stored[i].c_str(), static_cast<uint16_t>(i));
        }
    }
};

engine_tables& engine()
{
    static auto* tables = new engine_tables;
    return *tables;
}

// The engine tables' hashes as hash functors: string_hash_table files by
// string_hash_rol6_nocase, str_data_hash_table by string_hash (taken modulo
// the largest int, so nearly the full value).
struct rol6_nocase_hash {
    size_t operator()(const char* text) const { return string_hash_rol6_nocase(text); }
};
struct string_hash_full {
    size_t operator()(const char* text) const { return static_cast<size_t>(string_hash(text, INT32_MAX)); }
};
struct nocase_equal {
    bool operator()(const char* a, const char* b) const { return string_equal_nocase(a, b); }
};

template <class hash_type>
using nocase_map = std::unordered_map<const char*, uint16_t, hash_type, nocase_equal>;

// The map keeps pointers to its own copies of the names, as the engine
// tables keep their own copies: a lookup never meets its own pointer.
template <class hash_type>
const nocase_map<hash_type>& std_map()
{
    static const std::vector<std::string> copies = names().stored;
    static const auto map = [] {
        nocase_map<hash_type> m;
        for (uint32_t i = 0; i < NAMES; ++i) {
            m.emplace(copies[i].c_str(), static_cast<uint16_t>(i));
        }
        return m;
    }();
    return map;
}

const absl::flat_hash_map<std::string_view, uint16_t>& absl_map()
{
    static const auto map = [] {
        absl::flat_hash_map<std::string_view, uint16_t> m;
        for (uint32_t i = 0; i < NAMES; ++i) {
            m.emplace(names().stored[i], static_cast<uint16_t>(i));
        }
        return m;
    }();
    return map;
}

const std::vector<const char*>& order(const benchmark::State& state)
{
    return state.range(0) != 0 ? names().hit_order : names().miss_order;
}

// Each loop sums the results so that no lookup can be dropped.
void string_hash_table_find(benchmark::State& state)
{
    const auto& keys = order(state);
    const string_hash_table& table = engine().strings;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const char* k : keys) {
            sum += string_hash_table_find_value(&table, k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void str_data_hash_table_find(benchmark::State& state)
{
    const auto& keys = order(state);
    const auto& table = engine().fixed;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const char* k : keys) {
            const uint16_t* v = table.find_data(k);
            sum += v != nullptr ? *v : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

template <class key_type, class map_type>
void map_find(benchmark::State& state, const map_type& map)
{
    const auto& keys = order(state);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const char* k : keys) {
            const auto it = map.find(key_type(k));
            sum += it != map.end() ? it->second : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void unordered_map_rol6_find(benchmark::State& state)
{
    map_find<const char*>(state, std_map<rol6_nocase_hash>());
}
void unordered_map_string_hash_find(benchmark::State& state)
{
    map_find<const char*>(state, std_map<string_hash_full>());
}
void flat_hash_map_find(benchmark::State& state)
{
    map_find<std::string_view>(state, absl_map());
}

// Argument 1: every key is stored; 0: none is.
BENCHMARK(string_hash_table_find)->Arg(1)->Arg(0);
BENCHMARK(str_data_hash_table_find)->Arg(1)->Arg(0);
BENCHMARK(unordered_map_rol6_find)->Arg(1)->Arg(0);
BENCHMARK(unordered_map_string_hash_find)->Arg(1)->Arg(0);
BENCHMARK(flat_hash_map_find)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput ratios (ours / comparator; above 1 is faster), %u names:\n", NAMES);
    // Each table against std::unordered_map with the same hash and compare,
    // then against absl::flat_hash_map for reference.
    const char* const pairs[][2] = {{"string_hash_table_find", "unordered_map_rol6_find"},
                                    {"str_data_hash_table_find", "unordered_map_string_hash_find"},
                                    {"string_hash_table_find", "flat_hash_map_find"},
                                    {"str_data_hash_table_find", "flat_hash_map_find"}};
    for (const auto& [ours, theirs] : pairs) {
        for (const char* arg : {"/1", "/0"}) {
            const std::string a = std::string(ours) + arg;
            const std::string b = std::string(theirs) + arg;
            print_counter_ratio(reporter, "%-64s %6.2fx\n", a + " vs " + b, a, b);
        }
    }
    std::printf("(/1: hits, /0: misses)\n");
    benchmark::Shutdown();
    return 0;
}
