// Allocation speed of the engine's stack pool and general heap, each against
// a comparator run in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"

// Debian's libmimalloc takes over malloc and free for the whole process when
// it is linked, so the C library's own allocator is called by its own names.
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace {

constexpr int BATCH = 256;

// Request sizes from 16 to 256 bytes in a fixed, irregular order.
const std::vector<uint64_t>& request_sizes()
{
    static const std::vector<uint64_t> sizes = [] {
        std::vector<uint64_t> s(BATCH);
        uint32_t x = 12345;
        for (auto& v : s) {
            x = x * 1664525u + 1013904223u;
            v = 16 + (x >> 8) % 241;
        }
        return s;
    }();
    return sizes;
}

// Every loop keeps its results in an array and lets the optimiser see them
// once per batch, so each side pays only for its own work.
void stack_pool_alloc(benchmark::State& state)
{
    static std::vector<uint8_t> block(BATCH * 256 + 4096);
    mempool pool(block.data(), block.size(), "bench", 16, 0);
    const auto& sizes = request_sizes();
    void* blocks[BATCH];
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            blocks[i] = pool.alloc(sizes[i]);
        }
        benchmark::DoNotOptimize(blocks);
        benchmark::ClobberMemory();
        pool.release_all();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

// The same through the interface, as code that only holds a v_allocator*
// calls it: one virtual call per request.
void stack_pool_alloc_virtual(benchmark::State& state)
{
    static std::vector<uint8_t> block(BATCH * 256 + 4096);
    mempool pool(block.data(), block.size(), "bench", 16, 0);
    v_allocator* allocator = &pool;
    benchmark::DoNotOptimize(allocator);
    const auto& sizes = request_sizes();
    void* blocks[BATCH];
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            blocks[i] = allocator->alloc(sizes[i]);
        }
        benchmark::DoNotOptimize(blocks);
        benchmark::ClobberMemory();
        allocator->release_all();
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void mimalloc_alloc(benchmark::State& state)
{
    const auto& sizes = request_sizes();
    void* blocks[BATCH];
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            blocks[i] = mi_malloc(sizes[i]);
        }
        benchmark::DoNotOptimize(blocks);
        benchmark::ClobberMemory();
        for (int i = 0; i < BATCH; ++i) {
            mi_free(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void glibc_alloc(benchmark::State& state)
{
    const auto& sizes = request_sizes();
    void* blocks[BATCH];
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            blocks[i] = __libc_malloc(sizes[i]);
        }
        benchmark::DoNotOptimize(blocks);
        benchmark::ClobberMemory();
        for (int i = 0; i < BATCH; ++i) {
            __libc_free(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void global_alloc_threads(benchmark::State& state)
{
    const auto& sizes = request_sizes();
    void* blocks[BATCH];
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) {
            blocks[i] = global_alloc(sizes[i]);
        }
        benchmark::DoNotOptimize(blocks);
        benchmark::ClobberMemory();
        for (int i = 0; i < BATCH; ++i) {
            global_free(blocks[i]);
        }
    }
    state.SetItemsProcessed(state.iterations() * BATCH);
}

void mimalloc_threads(benchmark::State& state)
{
    mimalloc_alloc(state);
}

BENCHMARK(stack_pool_alloc);
BENCHMARK(stack_pool_alloc_virtual);
BENCHMARK(mimalloc_alloc);
BENCHMARK(glibc_alloc);
BENCHMARK(global_alloc_threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(mimalloc_threads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// Console output as usual, and each run's throughput kept for the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) {
                rate[r.benchmark_name()] = it->second.value;
            }
        }
    }
    std::map<std::string, double> rate;
};

void print_ratio(const ratio_reporter& rep, const std::string& ours, const std::string& theirs, const char* what)
{
    const auto a = rep.rate.find(ours);
    const auto b = rep.rate.find(theirs);
    if (a == rep.rate.end() || b == rep.rate.end() || b->second <= 0) {
        return;
    }
    std::printf("%-58s %6.2fx\n", what, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput ratios (ours / comparator; above 1 is faster):\n");
    print_ratio(reporter, "stack_pool_alloc", "mimalloc_alloc", "stack pool vs mi_malloc/mi_free, 16-256 bytes");
    print_ratio(reporter, "stack_pool_alloc_virtual", "mimalloc_alloc",
                "stack pool through v_allocator* vs mi_malloc/mi_free");
    print_ratio(reporter, "stack_pool_alloc", "glibc_alloc", "stack pool vs glibc malloc/free, 16-256 bytes");
    for (const char* t : {"1", "2", "4", "8"}) {
        const std::string suffix = std::string("/real_time/threads:") + t;
        const std::string what = std::string("global_alloc vs mimalloc directly, ") + t + " thread(s)";
        print_ratio(reporter, "global_alloc_threads" + suffix, "mimalloc_threads" + suffix, what.c_str());
    }
    benchmark::Shutdown();
    return 0;
}
