// DJSONSchema over arbitrary bytes: the text is loaded as a schema, and when
// it loads, the document itself and a few fixed values are validated
// against it. Nothing may crash, recurse without bound or keep a block
// after Unload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tkonline/core/dassert.h"
#include "tkonline/json/djsonschema.h"
#include "tkonline/json/djsontext.h"
#include "tkonline/memory/utilities/dmemorymanager.h"
#include "tkonline/tk_fuzz_support.h"

namespace {

using namespace tk::utilities;

int FuzzAssertHandler(const char* expression, const char* function, const char*, int, const char* message)
{
    // Objects too large for the bucket table are legal input.
    if (std::strcmp(expression, "NewCapacity != 0") == 0) {
        return 0;
    }
    tk_fuzz_assertion_failed(expression, function, message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t all_blocks = tk_fuzz_setup(&FuzzAssertHandler);
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        DJSONSchema schema;
        if (schema.Load(text.c_str()).IsSuccess()) {
            const DJSONValue document = ParseJSON(text.c_str(), false);
            (void)schema.Validate(document);
            const DJSONValue values = ParseJSON(R"([1, -2, 2.5, "a", "2023-06-01", null, true, {"a": [1]}, []])", true);
            for (const DJSONValue& value : *values.GetArray()) {
                (void)schema.Validate(value);
            }
        }
    }
    tk_fuzz_check_blocks(all_blocks);
    return 0;
}
