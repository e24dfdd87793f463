// Read throughput of rwlock_mt against std::shared_mutex with 1 to 8 reader
// threads and no writer: the cost every lookup in a shared table pays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <shared_mutex>
#include <string>

#include "bench_ratio.h"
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

// The thread counts ThreadRange(1, 8) runs: the powers of two up to 8.
constexpr int k_thread_counts[] = {1, 2, 4, 8};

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
    for (const int threads : k_thread_counts) {
        const std::string suffix = "/real_time/threads:" + std::to_string(threads);
        const std::string what =
            "rwlock_mt read throughput vs std::shared_mutex, " + std::to_string(threads) + " thread(s)";
        print_counter_ratio(reporter, "%s: %.2fx\n", what, "bm_rwlock_mt_read" + suffix,
                            "bm_shared_mutex_read" + suffix);
    }
    return 0;
}
