// The resident bitmap list against the obvious alternative, run in the same
// process: resident_bitmap_contains over 8,192 listed names, hits and
// misses, against std::unordered_set<std::string> of the lower-cased names
// (the query lower-cased into a reused string, its extension replaced as the
// list does). Ratios (ours / comparator time) are printed at the end.
#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "game/level/resident_bitmaps.h"

namespace {

constexpr uint32_t LISTED = RESIDENT_BITMAP_SLOTS;

std::vector<std::string> queries(bool hits)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < LISTED; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, hits ? "City_Bitmap_%05u.tga" : "city_missing_%05u.tga", i * 7 % LISTED);
        out.emplace_back(name);
    }
    return out;
}

void fill_list()
{
    resident_bitmaps_reset();
    for (uint32_t i = 0; i < LISTED; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "city_bitmap_%05u.tga", i);
        preload_names_add(name);
    }
}

void bm_resident_contains(benchmark::State& state)
{
    fill_list();
    const std::vector<std::string> q = queries(state.range(0) != 0);
    for (auto _ : state) {
        uint32_t found = 0;
        for (const std::string& name : q) {
            found += resident_bitmap_contains(name.c_str()) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(bm_resident_contains)->Arg(1)->Arg(0);

void bm_set_contains(benchmark::State& state)
{
    std::unordered_set<std::string> set;
    for (uint32_t i = 0; i < LISTED; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "city_bitmap_%05u.cvbm_pc", i);
        set.insert(name);
    }
    const std::vector<std::string> q = queries(state.range(0) != 0);
    std::string key;
    for (auto _ : state) {
        uint32_t found = 0;
        for (const std::string& name : q) {
            const size_t dot = name.find_last_of('.');
            key.assign(name, 0, dot);
            for (char& c : key) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            key += ".cvbm_pc";
            found += set.count(key) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(bm_set_contains)->Arg(1)->Arg(0);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (resident list / unordered_set time):\n");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 1.0)\n", "contains, hits", "bm_resident_contains/1",
                     "bm_set_contains/1");
    print_time_ratio(reporter, "%-48s %6.3f  (target: at most 1.0)\n", "contains, misses", "bm_resident_contains/0",
                     "bm_set_contains/0");
    benchmark::Shutdown();
    resident_bitmaps_reset();
    return 0;
}
