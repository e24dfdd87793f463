// Writes the seed corpus of the stream grid fuzz target with worldpack: a
// grid of city zones with a variant, a trigger and the always-loaded
// container as version 5 and as version 4, and a package's grid that adds a
// variant in a sub-table.
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "worldpack/worldpack_write.h"

namespace {

bool write_grid(const std::filesystem::path& folder, const char* name, const worldpack_stream_grid& grid,
                uint32_t version)
{
    std::vector<uint8_t> bytes;
    std::string error;
    return worldpack_write_grid(grid, version, bytes, error) && write_seed(folder, name, bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    worldpack_stream_grid base;
    base.blocks.resize(4);
    for (uint16_t layer = 0; layer < 4; ++layer) {
        base.blocks[layer].layer = layer;
        base.blocks[layer].tables.resize(1);
    }
    base.blocks[0].tables[0].records.push_back(worldpack_grid_entry(0, 0, 0, 0, {"awld_compact"}));
    base.blocks[1].tables[0].records.push_back(worldpack_grid_entry(0, 1, 0, 0, {"int01!"}));
    base.blocks[3].tables[0].records.push_back(worldpack_grid_entry(0, 3, 0, 0, {"0000"}));
    base.blocks[3].tables[0].records.push_back(worldpack_grid_entry(4, 3, 1, 1, {"0101", "0101^night"}));
    worldpack_stream_grid package;
    package.blocks.resize(1);
    package.blocks[0].layer = 1;
    package.blocks[0].tables.resize(1);
    package.blocks[0].tables[0].index = 1;
    package.blocks[0].tables[0].records.push_back(worldpack_grid_entry(3, 1, 3, 0, {"dlc1_int02!"}));
    bool ok = write_grid(*folder, "grid_v5.grid_pc", base, 5);
    ok &= write_grid(*folder, "grid_v4.grid_pc", base, 4);
    ok &= write_grid(*folder, "dlc1_grid.grid_pc", package, 5);
    return ok ? 0 : 1;
}
