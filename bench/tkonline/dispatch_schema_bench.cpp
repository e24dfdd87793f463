// The dispatcher's post-and-run path against a plain queue of std::function
// behind a std::mutex (the same swap-and-run scheme, on the general heap),
// and the cost of loading the handshake schema and validating a reply.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "tkonline/async/dispatcher.h"
#include "tkonline/json/djsonschema.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

namespace {

using namespace tk;

constexpr int kJobsPerUpdate = 256;

constexpr const char* kHandshakeSchema = R"({
  "type": "object", "required": ["sid", "turi", "topic"], "additionalProperties": false,
  "properties": {
    "sid": {"type": "string", "minLength": 1},
    "turi": {"type": "string", "pattern": "(/[^/]+)+$"},
    "topic": {"type": "string", "minLength": 1},
    "whitelist": {"type": "array", "items": {"type": "string"}, "uniqueItems": true},
    "usc": {"type": "object", "properties": {"ast": {"type": "integer"}}}
  }
})";
constexpr const char* kReply =
    R"({"sid": "a81f3c", "turi": "/t/1", "topic": "q", "whitelist": ["kill", "death", "spawn"], "usc": {"ast": 2}})";

void EnsureArena()
{
    static std::unique_ptr<uint8_t[]> arena;
    if (!arena) {
        arena.reset(new uint8_t[utilities::DAllocator::Get().RequiredMemorySize()]);
        utilities::DAllocator::Get().InitializeMemory(arena.get());
    }
}

// Runs the benchmark body on a thread registered as a dispatcher, so the
// main thread holds no dispatcher state.
void bm_dispatcher_post_update(benchmark::State& state)
{
    EnsureArena();
    std::thread([&state] {
        async::Dispatcher& d = async::Dispatcher::Instance();
        const async::DispatcherHandle self = d.CreateDispatcher("Bench");
        uint64_t sum = 0;
        for (auto _ : state) {
            for (int i = 0; i < kJobsPerUpdate; ++i) {
                d.Post(self, async::DispatcherJob([&sum, i] { sum += static_cast<uint64_t>(i); }), false);
            }
            d.Update(false, 0);
        }
        benchmark::DoNotOptimize(sum);
    }).join();
    state.SetItemsProcessed(state.iterations() * kJobsPerUpdate);
}

void bm_std_queue_post_run(benchmark::State& state)
{
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    uint64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kJobsPerUpdate; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.emplace_back([&sum, i] { sum += static_cast<uint64_t>(i); });
        }
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> lock(mutex);
            std::swap(jobs, queue);
        }
        for (auto& job : jobs) {
            job();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kJobsPerUpdate);
}

void bm_schema_load(benchmark::State& state)
{
    EnsureArena();
    for (auto _ : state) {
        utilities::DJSONSchema schema;
        if (schema.Load(kHandshakeSchema).IsFailure()) {
            state.SkipWithError("Load failed");
            break;
        }
    }
}

void bm_schema_validate(benchmark::State& state)
{
    EnsureArena();
    utilities::DJSONSchema schema;
    const utilities::DJSONValue reply = utilities::ParseJSON(kReply, true);
    if (schema.Load(kHandshakeSchema).IsFailure() || !reply.IsValid()) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        if (schema.Validate(reply).IsFailure()) {
            state.SkipWithError("Validate failed");
            break;
        }
    }
}

BENCHMARK(bm_dispatcher_post_update)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_std_queue_post_run)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_schema_load)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_schema_validate)->Unit(benchmark::kMicrosecond);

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
    print_time_ratio(reporter, "%s time vs std::function queue: %.2fx\n", "Post + Update", "bm_dispatcher_post_update",
                     "bm_std_queue_post_run", bench_clock::real);
    return 0;
}
