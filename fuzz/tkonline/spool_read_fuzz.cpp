// The telemetry spool's reader over arbitrary file contents: the bytes are
// put in a spool folder as a batch file, the spool opens the folder and
// takes its oldest batch. Whatever it hands back must be a batch; whatever
// it refuses must be gone from the folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tkonline/telemetry/telemetry_spool.h"
#include "tkonline/tk_fuzz_support.h"

namespace {

int FuzzAssertHandler(const char* expression, const char* function, const char*, int, const char* message)
{
    tk_fuzz_assertion_failed(expression, function, message);
}

std::string Folder()
{
    static const std::string folder =
        (std::filesystem::temp_directory_path() / ("skyline-spool-fuzz-" + std::to_string(getpid()))).string();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t all_blocks = tk_fuzz_setup(&FuzzAssertHandler);
    const std::string folder = Folder();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/batch-0000000000000001.json";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    {
        tk::telemetry::TelemetrySpool spool;
        tk::telemetry::SpoolLimits limits;
        if (spool.Open(folder.c_str(), limits, 65536)) {
            tk::utilities::DString text;
            const uint64_t id = spool.TakeOldest(text);
            if (id != 0 && !tk::telemetry::IsSpoolBatchText(text.Data(), text.Length())) {
                std::abort();
            }
            if (id == 0 && std::filesystem::exists(path)) {
                std::abort();
            }
            spool.DeleteAll();
        }
    }
    tk_fuzz_check_blocks(all_blocks);
    return 0;
}
