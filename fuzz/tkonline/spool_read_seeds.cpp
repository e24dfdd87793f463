// Writes the seed corpus of the spool reader's fuzz target with the spool's
// own writer: batches as the telemetry client makes them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "fuzz_seeds.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/telemetry/telemetry_spool.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> corpus = seed_corpus_folder(argc, argv);
    if (!corpus) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> arena(new uint8_t[tk::utilities::DAllocator::Get().RequiredMemorySize()]);
    if (!tk::utilities::DAllocator::Get().InitializeMemory(arena.get())) {
        return 1;
    }
    const std::string head =
        R"({"s":{"gid":"KMZ_Vastrel","bid":"KMZ_VastrelApr 30 2020-2.0.0","pid":"Windows-Generic",)"
        R"("uid":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","sec":0},"e":[)";
    const std::string batches[] = {
        head + R"({"type":"tst","t":1700000000000,"d":{}}]})",
        head + R"({"type":"kill","t":1700000000001,"d":{"kill_type":"range","position":{"x":10.0,"y":-3.0,)"
               R"("z":8.0},"enemy":"thug","fine_aim":true}},{"type":"tsc","t":1700000000002,"d":{"coop":null}}]})",
        head + "]}",
    };
    tk::telemetry::TelemetrySpool spool;
    tk::telemetry::SpoolLimits limits;
    if (!spool.Open(corpus->c_str(), limits, 65536)) {
        std::fprintf(stderr, "cannot open %s\n", corpus->c_str());
        return 1;
    }
    bool ok = true;
    for (const std::string& batch : batches) {
        ok &= spool.Add(batch.data(), static_cast<uint32_t>(batch.size()), true) != 0;
    }
    spool.Close();
    return ok ? 0 : 1;
}
