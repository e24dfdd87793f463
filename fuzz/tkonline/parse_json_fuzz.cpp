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

#include "core/dassert.h"
#include "json/djsontext.h"
#include "memory/utilities/dmemorymanager.h"

namespace {

using namespace tk::utilities;

int FuzzAssertHandler(const char* expression, const char* function, const char*, int, const char* message)
{
    if (std::strcmp(expression, "NewCapacity != 0") == 0 || std::strcmp(expression, "Key needs no escaping") == 0) {
        return 0;
    }
    std::fprintf(stderr, "assertion '%s' in %s: %s\n", expression, function, message);
    std::abort();
}

// Every block still free: the reader must give back all it took.
uint32_t FreeBlocks()
{
    static DMemoryHandle taken[4096];
    uint32_t count = 0;
    for (; count < 4096; ++count) {
        DAllocator::Get().Allocate(taken[count], 0);
        if (!taken[count].IsValid()) {
            break;
        }
    }
    for (uint32_t i = count; i-- > 0;) {
        DAllocator::Get().Free(taken[i]);
    }
    return count;
}

uint32_t Setup()
{
    static std::unique_ptr<uint8_t[]> arena(new uint8_t[DAllocator::Get().RequiredMemorySize()]);
    DAllocator::Get().InitializeMemory(arena.get());
    tk::core::SetAssertHandler(&FuzzAssertHandler);
    return FreeBlocks();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t all_blocks = Setup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const bool strict : {true, false}) {
        const DJSONValue value = ParseJSON(text.c_str(), strict);
        if (value.IsValid()) {
            const DString written = ToJSON(value, true);
            (void)written;
        }
    }
    if (FreeBlocks() != all_blocks) {
        std::fprintf(stderr, "memory blocks were not given back\n");
        std::abort();
    }
    return 0;
}
