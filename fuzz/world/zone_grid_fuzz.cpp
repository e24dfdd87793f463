// Reads arbitrary bytes as the payload of a zone's fading grid: the fix-up
// must accept or refuse without touching anything past the bytes, and every
// cell of a grid it accepts must list objects inside the index list and
// below the object count.
#include <cstdint>
#include <cstdlib>

#include "game/level/zone_file_format.h"
#include "game/level/zone_sections.h"
#include "world/zone_fuzz_copy.h"

namespace {

constexpr uint64_t k_zone_fuzz_objects = 64;

void zone_fuzz_walk_level(const zone_grid_level& g)
{
    const int64_t cells = int64_t{g.width} * g.height;
    for (int64_t c = 0; c < cells; ++c) {
        const uint32_t n =
            g.count_size == 1 ? static_cast<const uint8_t*>(g.counts)[c] : static_cast<const uint16_t*>(g.counts)[c];
        for (uint32_t k = 0; k < n; ++k) {
            if (g.index_list[g.first_index[c] + k] >= k_zone_fuzz_objects) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zone_fuzz_copy f(data, size);
    zone_fading_grid* grid = nullptr;
    if (!zone_section_fixup(&grid, f.data, f.size, k_zone_fuzz_objects)) {
        return 0;
    }
    zone_fuzz_walk_level(grid->whole);
    for (uint64_t i = 0; i < grid->sub_grid_count; ++i) {
        zone_fuzz_walk_level(grid->sub_grids[i]);
    }
    return 0;
}
