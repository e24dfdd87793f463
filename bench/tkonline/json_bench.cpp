// ParseJSON and ToJSON on a generated 1 MiB document against rapidjson's
// in-situ-free DOM parser and its writer, in the same process.
//
// The document is shaped to fit the library's fixed pools (they serve
// telemetry replies and batches, not large documents): a small session
// object and an array of about 270 event texts of 3.9 KB each, so that each
// text fits the 8 KB pool that has blocks to spare.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "bench_ratio.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"

namespace {

using namespace tk::utilities;

const std::string& Document()
{
    static const std::string text = [] {
        std::mt19937 random(2024);
        std::string out = "{\"session\":{\"sid\":\"a81f3c\",\"turi\":\"/t/1\",\"n\":[";
        for (int i = 0; i < 30; ++i) {
            if (i > 0) {
                out += ',';
            }
            out += std::to_string(random() % 100000);
            out += '.';
            out += std::to_string(random() % 1000);
        }
        out += "]},\"events\":[";
        const char* const words[] = {"north", "dock", "pistol", "sedan", "roof", "alley", "crowd", "siren"};
        for (int i = 0; out.size() < (1u << 20) - 4000; ++i) {
            out += i > 0 ? ",\"" : "\"";
            const size_t start = out.size();
            while (out.size() - start < 3900) {
                out += words[random() % 8];
                out += (random() % 16 == 0) ? "\\n" : " ";
            }
            out += '"';
        }
        out += "]}";
        return out;
    }();
    return text;
}

void EnsureArena()
{
    static std::unique_ptr<uint8_t[]> arena;
    if (!arena) {
        arena.reset(new uint8_t[DAllocator::Get().RequiredMemorySize()]);
        DAllocator::Get().InitializeMemory(arena.get());
    }
}

void bm_tk_parse(benchmark::State& state)
{
    EnsureArena();
    const std::string& text = Document();
    for (auto _ : state) {
        const DJSONValue value = ParseJSON(text.c_str(), true);
        if (!value.IsValid()) {
            state.SkipWithError("ParseJSON failed");
            break;
        }
        benchmark::DoNotOptimize(value.Kind());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void bm_rapidjson_parse(benchmark::State& state)
{
    const std::string& text = Document();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.c_str());
        if (document.HasParseError()) {
            state.SkipWithError("rapidjson Parse failed");
            break;
        }
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void bm_tk_write(benchmark::State& state)
{
    EnsureArena();
    const DJSONValue value = ParseJSON(Document().c_str(), true);
    if (!value.IsValid()) {
        state.SkipWithError("ParseJSON failed");
        return;
    }
    size_t written = 0;
    for (auto _ : state) {
        const DString text = ToJSON(value, true);
        if (!text.IsValid()) {
            state.SkipWithError("ToJSON failed");
            break;
        }
        written = text.Length();
        benchmark::DoNotOptimize(text.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

void bm_rapidjson_write(benchmark::State& state)
{
    rapidjson::Document document;
    document.Parse(Document().c_str());
    size_t written = 0;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        document.Accept(writer);
        written = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * written));
}

BENCHMARK(bm_tk_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_rapidjson_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_tk_write)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_rapidjson_write)->Unit(benchmark::kMillisecond);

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
    std::printf("document: %zu bytes\n", Document().size());
    // Real time per iteration, ours / rapidjson's.
    const char* const format = "%s time vs rapidjson: %.2fx\n";
    print_time_ratio(reporter, format, "ParseJSON", "bm_tk_parse", "bm_rapidjson_parse", bench_clock::real);
    print_time_ratio(reporter, format, "ToJSON", "bm_tk_write", "bm_rapidjson_write", bench_clock::real);
    return 0;
}
