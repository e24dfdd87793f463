// AddEvent on the caller's thread with a ready "kill" payload (its JSON
// text, the client's lock, the event's text and the append into the batch)
// against snprintf of the same event text appended to a std::string; and
// the whole event function that also builds the payload, without a
// comparator. The client runs against an endpoint where nothing listens, so
// it keeps gathering events while its handshake waits to be retried.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "tkonline/http/httpcontext.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/ovra/dplatform.h"
#include "tkonline/telemetry/game_telemetry.h"
#include "tkonline/telemetry/telemetry.h"

namespace {

using namespace tk;
using utilities::DJSONMember;
using utilities::DJSONObject;
using utilities::DJSONValue;
using utilities::DString;

// Events per run: they all fit one batch of the default size.
constexpr int kEvents = 4000;
constexpr const char* kEndpoint = "https://127.0.0.1:9";

void PrepareProcess()
{
    static std::unique_ptr<uint8_t[]> arena;
    if (arena) {
        return;
    }
    arena.reset(new uint8_t[utilities::DAllocator::Get().RequiredMemorySize()]);
    utilities::DAllocator::Get().InitializeMemory(arena.get());
    // The install id and the spool of a folder of the benchmark's own.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("skyline-telemetry-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    telemetry::SetTelemetrySpoolFolder((folder / "spool").c_str());
}

DJSONValue Position(float x, float y, float z)
{
    return DJSONValue(DJSONObject{DJSONMember(DString("x"), DJSONValue(x, 7)),
                                  DJSONMember(DString("y"), DJSONValue(y, 7)),
                                  DJSONMember(DString("z"), DJSONValue(z, 7))});
}

DJSONValue KillPayload()
{
    return DJSONValue(DJSONObject{
        DJSONMember(DString("kill_type"), DJSONValue("range")),
        DJSONMember(DString("position"), Position(10.0f, -3.0f, 8.0f)),
        DJSONMember(DString("enemy_position"), Position(12.0f, -3.0f, 9.0f)),
        DJSONMember(DString("enemy"), DJSONValue("thug")),
        DJSONMember(DString("fine_aim"), DJSONValue(true)),
        DJSONMember(DString("weapon"), DJSONValue("pistol")),
    });
}

void bm_add_event(benchmark::State& state)
{
    PrepareProcess();
    http::CURLLibrary::Get().Initialize(true);
    ovra::InitializePlatform(ovra::GetPlatformSettings(), 1);
    telemetry::SetTelemetryEndpoint(kEndpoint);
    telemetry::TelemetryHandle* handle = telemetry::GetTelemetryManager().CreateClient();
    if (handle == nullptr ||
        handle->client->Initialize(ovra::AppIdentity("Bench", "BenchJan 1 2020"), telemetry::TelemetrySettings())
            .IsFailure()) {
        state.SkipWithError("the client did not start");
        return;
    }
    const DJSONValue payload = KillPayload();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handle->client->AddEvent("kill", payload));
    }
    telemetry::GetTelemetryManager().ReleaseClient(handle);
    std::filesystem::remove_all(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "spool");
}

void bm_snprintf_append(benchmark::State& state)
{
    PrepareProcess();
    const DJSONValue payload = KillPayload();
    const DString datum = utilities::ToJSON(payload, true);
    const std::string text(datum.Data(), datum.Length());
    std::string batch;
    batch.reserve(2000001);
    char event[1024];
    for (auto _ : state) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const int n = std::snprintf(
            event, sizeof event, ",{\"type\":\"%s\",\"t\":%llu,\"d\":%s}", "kill",
            static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()),
            text.c_str());
        batch.append(event, static_cast<size_t>(n));
        benchmark::DoNotOptimize(batch.data());
    }
}

void bm_telemetry_send_kill(benchmark::State& state)
{
    PrepareProcess();
    telemetry_config config;
    config.enabled = true;
    std::snprintf(config.endpoint, sizeof config.endpoint, "%s", kEndpoint);
    telemetry_startup_with(config);
    if (!telemetry_running()) {
        state.SkipWithError("telemetry did not start");
        return;
    }
    const telemetry_point killer{10.4f, -2.5f, 7.5f};
    const telemetry_point victim{12.0f, -3.0f, 9.0f};
    for (auto _ : state) {
        telemetry_send_kill(0, killer, victim, "thug", "pistol", true);
    }
    telemetry_shutdown();
    std::filesystem::remove_all(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "spool");
}

}  // namespace

BENCHMARK(bm_add_event)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_snprintf_append)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(bm_telemetry_send_kill)->Iterations(kEvents)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_time_ratio(reporter, "%s time vs snprintf + std::string::append: %.2fx (target 5x or less)\n", "AddEvent",
                     "bm_add_event/iterations:4000", "bm_snprintf_append/iterations:4000");
    print_time_ratio(reporter, "%s time vs snprintf + std::string::append: %.2fx (no target)\n", "telemetry_send_kill",
                     "bm_telemetry_send_kill/iterations:4000", "bm_snprintf_append/iterations:4000");
    return 0;
}
