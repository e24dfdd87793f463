// Read throughput of rwlock_mt against std::shared_mutex with 1 to 8 reader
// threads and no writer: the cost every lookup in a shared table pays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <shared_mutex>

#include "lib/jolib/util/threads/rwlock.h"

namespace {

rwlock_mt g_rwlock_mt;
std::shared_mutex g_shared_mutex;
uint64_t g_value = 42;

void bm_rwlock_mt_read(benchmark::State& state)
{
    for (auto _ : state) {
        g_rwlock_mt.lock_read();
        benchmark::DoNotOptimize(g_value);
        g_rwlock_mt.unlock_read();
    }
    state.SetItemsProcessed(state.iterations());
}

void bm_shared_mutex_read(benchmark::State& state)
{
    for (auto _ : state) {
        g_shared_mutex.lock_shared();
        benchmark::DoNotOptimize(g_value);
        g_shared_mutex.unlock_shared();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(bm_rwlock_mt_read)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(bm_shared_mutex_read)->ThreadRange(1, 8)->UseRealTime();

// Prints the usual table and keeps each run's reads per second by thread
// count, so that the ratio can be printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    std::map<int64_t, double> mt;
    std::map<int64_t, double> shared;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) {
                continue;
            }
            const std::string name = r.benchmark_name();
            auto& into = name.find("rwlock_mt") != std::string::npos ? mt : shared;
            into[r.threads] = it->second.value;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [threads, mt_rate] : reporter.mt) {
        const auto it = reporter.shared.find(threads);
        if (it != reporter.shared.end() && it->second > 0) {
            std::printf("rwlock_mt read throughput vs std::shared_mutex, %lld thread(s): %.2fx\n",
                        static_cast<long long>(threads), mt_rate / it->second);
        }
    }
    return 0;
}
