// bmpman_get_handle over 32,768 known names (a full table) against a
// case-insensitive std::unordered_map from name to handle.
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "lib/jolib/bmpman/bmpman.h"

namespace {

constexpr int32_t k_names = BMPMAN_CAPACITY - 1;  // every slot a new name may take

std::vector<std::string> make_names()
{
    std::vector<std::string> names;
    names.reserve(k_names);
    for (int32_t i = 0; i < k_names; ++i) {
        names.push_back("textures/level_" + std::to_string(i % 97) + "/bitmap_" + std::to_string(i) + ".tga");
    }
    return names;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> all = make_names();
    return all;
}

struct nocase_hash {
    size_t operator()(const std::string& s) const
    {
        size_t h = 1469598103934665603ull;
        for (const char c : s) {
            h = (h ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 1099511628211ull;
        }
        return h;
    }
};

struct nocase_equal {
    bool operator()(const std::string& a, const std::string& b) const
    {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
                return false;
            }
        }
        return true;
    }
};

void bm_bmpman_get_handle(benchmark::State& state)
{
    bmpman_init(nullptr, nullptr, nullptr, BMPMAN_CAPACITY, nullptr);
    for (const std::string& n : names()) {
        bmpman_get_handle(n.c_str());
    }
    if (bmpman_used_count() != k_names) {
        state.SkipWithError("the table did not take every name");
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& n : names()) {
            sum += bmpman_get_handle(n.c_str());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_names);
    bmpman_shutdown();
}

void bm_unordered_map_lookup(benchmark::State& state)
{
    std::unordered_map<std::string, int32_t, nocase_hash, nocase_equal> map;
    int32_t next = 0;
    for (const std::string& n : names()) {
        map.emplace(n, next++);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (const std::string& n : names()) {
            // The engine is asked with a C string: the comparator builds its
            // key from one as well.
            sum += map.find(std::string(n.c_str()))->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * k_names);
}

BENCHMARK(bm_bmpman_get_handle)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_unordered_map_lookup)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%-40s engine/comparator time = %.3f\n", "get_handle 32,767 names / unordered_map",
                     "bm_bmpman_get_handle", "bm_unordered_map_lookup");
    return 0;
}
