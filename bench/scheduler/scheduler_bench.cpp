// The job scheduler against oneTBB's task_group: the round trip of one empty
// job (queue, run, wait) and batches of 200 jobs that each spin for 1, 10 or
// 100 microseconds. A scheduler group has two workers while its caller only
// waits, so TBB runs in an arena of two threads (its waiting caller works).
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

void empty_job(void*, void*) {}

void spin(int64_t microseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

void spin_job(void* microseconds, void*)
{
    spin(static_cast<int64_t>(reinterpret_cast<intptr_t>(microseconds)));
}

tbb::task_arena& arena()
{
    static tbb::task_arena a(2);
    return a;
}

void bm_scheduler_round_trip(benchmark::State& state)
{
    for (auto _ : state) {
        scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_0);
        scheduler_queue_job(empty_job, nullptr, nullptr, list);
        scheduler_wait_list(&list);
    }
}

void bm_tbb_round_trip(benchmark::State& state)
{
    arena().execute([&] {
        tbb::task_group group;
        for (auto _ : state) {
            group.run([] {});
            group.wait();
        }
    });
}

void bm_scheduler_batch(benchmark::State& state)
{
    void* const microseconds = reinterpret_cast<void*>(static_cast<intptr_t>(state.range(0)));
    for (auto _ : state) {
        scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_0);
        for (uint32_t i = 0; i < SCHEDULER_JOBS_PER_LIST; ++i) {
            scheduler_queue_job(spin_job, microseconds, nullptr, list);
        }
        scheduler_wait_list(&list);
    }
    state.SetItemsProcessed(state.iterations() * SCHEDULER_JOBS_PER_LIST);
}

void bm_tbb_batch(benchmark::State& state)
{
    const int64_t microseconds = state.range(0);
    arena().execute([&] {
        tbb::task_group group;
        for (auto _ : state) {
            for (uint32_t i = 0; i < SCHEDULER_JOBS_PER_LIST; ++i) {
                group.run([microseconds] { spin(microseconds); });
            }
            group.wait();
        }
    });
    state.SetItemsProcessed(state.iterations() * SCHEDULER_JOBS_PER_LIST);
}

BENCHMARK(bm_scheduler_round_trip)->UseRealTime();
BENCHMARK(bm_tbb_round_trip)->UseRealTime();
BENCHMARK(bm_scheduler_batch)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_tbb_batch)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    thread_table_init(nullptr, nullptr);
    const auto block = std::make_unique<uint8_t[]>(scheduler_memory_needed());
    mempool pool(block.get(), scheduler_memory_needed(), "scheduler bench", 16, 0);
    if (!scheduler_start(&pool)) {
        std::fprintf(stderr, "the scheduler did not start\n");
        return 1;
    }
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    scheduler_stop();

    const std::pair<const char*, const char*> pairs[] = {
        {"bm_scheduler_round_trip/real_time", "bm_tbb_round_trip/real_time"},
        {"bm_scheduler_batch/1/real_time", "bm_tbb_batch/1/real_time"},
        {"bm_scheduler_batch/10/real_time", "bm_tbb_batch/10/real_time"},
        {"bm_scheduler_batch/100/real_time", "bm_tbb_batch/100/real_time"},
    };
    for (const auto& [ours, theirs] : pairs) {
        print_time_ratio(reporter, "%s: scheduler takes %.2fx the time of task_group\n",
                         std::string(ours) + " vs " + theirs, ours, theirs, bench_clock::real);
    }
    return 0;
}
