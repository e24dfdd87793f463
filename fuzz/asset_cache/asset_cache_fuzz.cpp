// Arbitrary bytes as an asset cache file: loaded, then a few names queried
// (with files on disk, so that cached entries are validated and returned)
// and their dependencies joined.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "content_write/vfh_write.h"
#include "fuzz_content_dir.h"
#include "lib/jolib/cfile/asset_cache.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

const char* const g_names[] = {"a.vf", "b.vf", "c.vf"};

// The content folder, with a small valid file for each queried name.
const std::filesystem::path& folder()
{
    static const std::filesystem::path& dir = []() -> const std::filesystem::path& {
        const std::filesystem::path& d = fuzz_content_folder("skyline_asset_cache_fuzz");
        for (const char* name : g_names) {
            const std::vector<uint8_t> file = vfh_write({"dep.x"}, {1, 2, 3});
            fuzz_write_file(d / name, file.data(), file.size());
        }
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_write_file(folder() / "world.ac_pc", data, size);
    static std::vector<uint8_t> cache_block(16 << 20);
    static std::vector<uint8_t> scratch_block(1 << 20);
    mempool cache(cache_block.data(), cache_block.size(), "cache", 16, 0);
    mempool scratch(scratch_block.data(), scratch_block.size(), "scratch", 16, 0);
    if (!asset_cache_load("world", 0, &scratch, &cache)) {
        return 0;
    }
    for (const char* name : g_names) {
        const asset_cache_vfile_data* e = asset_cache_get_vfile(name, 64, false);
        if (e == nullptr) {
            continue;
        }
        volatile uint8_t sink = e->data_size != 0 ? e->data[e->data_size - 1] : 0;
        (void)sink;
        char joined[256];
        for (uint32_t i = 0; i < e->dependency_count; ++i) {
            asset_cache_vfile_dependency_name(e, i, joined, sizeof joined);
        }
    }
    asset_cache_unload();
    return 0;
}
