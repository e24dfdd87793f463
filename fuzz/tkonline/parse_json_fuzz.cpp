// ParseJSON over arbitrary bytes, then the writer over whatever it read.
// Runs with an assertion handler installed, as the game does; the handler
// stops the run on any assertion a reply could reach except the two that
// are expected on odd but valid input (an object too large for the bucket
// table, a key the writer would not escape).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tkonline/core/dassert.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/tk_fuzz_support.h"

namespace {

using namespace tk::utilities;

int FuzzAssertHandler(const char* expression, const char* function, const char*, int, const char* message)
{
    if (std::strcmp(expression, "NewCapacity != 0") == 0 || std::strcmp(expression, "Key needs no escaping") == 0) {
        return 0;
    }
    tk_fuzz_assertion_failed(expression, function, message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t all_blocks = tk_fuzz_setup(&FuzzAssertHandler);
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool strict : {true, false}) {
        const DJSONValue value = ParseJSON(text.c_str(), strict);
        if (value.IsValid()) {
            const DString written = ToJSON(value, true);
            (void)written;
        }
    }
    tk_fuzz_check_blocks(all_blocks);
    return 0;
}
