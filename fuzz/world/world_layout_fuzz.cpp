// Reads arbitrary bytes as a world layout file and checks the grid it gives:
// the reader must refuse or fill the record, never read past the text, and
// the check must answer for any record the reader can produce. The table's
// memory comes from one pool that must end where it began.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/level/world_layout.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/memory/mempool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> block(8 << 20);
    static mempool pool;
    pool.init(block.data(), block.size(), "layout fuzz", 8, 0);
    xml_table_set_default_allocator(&pool);
    const uint64_t top = pool.top;

    // An exact-size copy: a read past the text shows under AddressSanitizer.
    std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
    if (size > 0) {
        std::memcpy(text.get(), data, size);
    }
    world_grid_settings g;
    if (world_layout_read_from_memory(text.get(), size, &g)) {
        const char* why = nullptr;
        if (!world_layout_valid(g, &why) && why == nullptr) {
            std::abort();
        }
    }
    if (pool.top != top) {
        std::abort();
    }
    xml_table_set_default_allocator(nullptr);
    return 0;
}
