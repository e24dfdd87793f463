// Reads arbitrary bytes as a stream grid file, in both byte orders: the
// check must accept or refuse without reading past the bytes, and what it
// accepts must stay inside the layers' table and entry limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/level/world_zone_layout_build_shared.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy: a read past the end shows under AddressSanitizer.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size > 0 ? size : 1]);
    if (size > 0) {
        std::memcpy(bytes.get(), data, size);
    }
    for (const bool swap : {false, true}) {
        stream_grid_sizes sizes{};
        if (!stream_grid_check(bytes.get(), size, swap, &sizes)) {
            continue;
        }
        for (uint32_t layer = 0; layer <= STREAM_GRID_LAYER_MAX; ++layer) {
            if (sizes.tables[layer] > STREAM_GRID_TABLES) {
                std::abort();
            }
            for (uint32_t table = 0; table < STREAM_GRID_TABLES; ++table) {
                const uint32_t limit = table == 0 ? STREAM_GRID_TABLE0_ENTRIES : STREAM_GRID_SUBTABLE_ENTRIES;
                if (sizes.entries[layer][table] > limit) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
