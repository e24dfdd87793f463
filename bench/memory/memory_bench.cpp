// Allocation speed of the engine's stack pool and general heap, each against
// a comparator run in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <mimalloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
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

// Each ratio line: what is compared, then ours / comparator of the
// throughput (items per second).
constexpr const char* k_ratio_format = "%-58s %6.2fx\n";

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nthroughput ratios (ours / comparator; above 1 is faster):\n");
    print_counter_ratio(reporter, k_ratio_format, "stack pool vs mi_malloc/mi_free, 16-256 bytes", "stack_pool_alloc",
                        "mimalloc_alloc");
    print_counter_ratio(reporter, k_ratio_format, "stack pool through v_allocator* vs mi_malloc/mi_free",
                        "stack_pool_alloc_virtual", "mimalloc_alloc");
    print_counter_ratio(reporter, k_ratio_format, "stack pool vs glibc malloc/free, 16-256 bytes", "stack_pool_alloc",
                        "glibc_alloc");
    for (const char* t : {"1", "2", "4", "8"}) {
        const std::string suffix = std::string("/real_time/threads:") + t;
        const std::string what = std::string("global_alloc vs mimalloc directly, ") + t + " thread(s)";
        print_counter_ratio(reporter, k_ratio_format, what, "global_alloc_threads" + suffix,
                            "mimalloc_threads" + suffix);
    }
    benchmark::Shutdown();
    return 0;
}
