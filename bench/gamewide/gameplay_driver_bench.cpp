// One unpaused pass of the gameplay driver (no cutscene, no completion
// screen, the trace off) against the same functions called in the same
// order from a plain array of function pointers: the ratio is what the
// driver's tables, conditions and trace checks add to the calls. Most hooks
// are still empty, so the ratio is a ceiling that falls as they fill in.
// The pass with the trace on (cleared every pass) is printed beside it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "game/gamewide/gameplay_driver.h"
#include "lib/jolib/util/debug/call_trace.h"

namespace {

constexpr uint32_t DRIVER_BENCH_CAPACITY = 256;

void bm_driver_pass(benchmark::State& state)
{
    call_trace_enable(false);
    for (auto _ : state) {
        gameplay_driver();
    }
}

void bm_plain_array_pass(benchmark::State& state)
{
    void (*functions[DRIVER_BENCH_CAPACITY])() = {};
    const uint32_t count = gameplay_driver_unpaused_functions(functions, DRIVER_BENCH_CAPACITY);
    if (count > DRIVER_BENCH_CAPACITY) {
        state.SkipWithError("more driver functions than the array holds");
        return;
    }
    for (auto _ : state) {
        for (uint32_t i = 0; i < count; ++i) {
            functions[i]();
        }
        benchmark::ClobberMemory();
    }
}

void bm_driver_pass_traced(benchmark::State& state)
{
    call_trace_enable(true);
    for (auto _ : state) {
        gameplay_driver();
        call_trace_clear();
    }
    call_trace_enable(false);
}

BENCHMARK(bm_driver_pass);
BENCHMARK(bm_plain_array_pass);
BENCHMARK(bm_driver_pass_traced);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ntime per unpaused pass (target: driver / plain array <= 1.5):\n");
    print_time_ratio(reporter, "%-40s %8.3f\n", "driver / plain array", "bm_driver_pass", "bm_plain_array_pass");
    print_time_ratio(reporter, "%-40s %8.3f\n", "driver traced / driver", "bm_driver_pass_traced", "bm_driver_pass");
    benchmark::Shutdown();
    return 0;
}
