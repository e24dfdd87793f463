// Writes the seed corpus of the world layout fuzz target: the sample grid's
// layout (data/world/grid3.xtbl) written by worldpack, the default grid, a
// layout giving one key, and layouts with texts the game refuses.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_write.h"

namespace {

bool write_layout(const std::filesystem::path& folder, const char* name, const worldpack_layout& layout)
{
    std::string text;
    std::string error;
    if (!worldpack_write_layout(layout, text, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return false;
    }
    return write_seed(folder, name, std::string_view(text));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    const auto source = std::filesystem::path(__FILE__).parent_path() / "../../data/world/grid3.xtbl";
    std::ifstream in(source, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    worldpack_layout sample;
    std::string error;
    if (!worldpack_read_layout(text, sample, error)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    bool ok = write_layout(*folder, "grid3.wlayoutx", sample);
    const worldpack_layout layouts[] = {
        {{{"zone_width", "320"},
          {"zone_height", "280"},
          {"num_zones_x", "25"},
          {"num_zones_z", "25"},
          {"max_city_x", "2000"},
          {"max_city_y", "2000"},
          {"max_city_z", "2000"}}},
        {{{"num_zones_x", "4"}}},
        {{{"zone_width", "nan"}, {"zone_height", "1.0e39"}, {"num_zones_x", "0x100000001"}, {"num_zones_z", "-3"}}},
        {{{"zone_width", "320"}, {"zone_height", "280"}, {"num_zones_x", "8193"}, {"num_zones_z", "1"}}},
    };
    const char* const names[] = {"default.wlayoutx", "columns_only.wlayoutx", "refused.wlayoutx",
                                 "too_many_cells.wlayoutx"};
    for (size_t i = 0; i < std::size(layouts); ++i) {
        ok &= write_layout(*folder, names[i], layouts[i]);
    }
    return ok ? 0 : 1;
}
