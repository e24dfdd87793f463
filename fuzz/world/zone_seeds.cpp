// Writes the seed corpus of one zone fuzz target (chosen by ZONE_SEEDS_KIND:
// 0 header files, 1 data files, 2 fading grid payloads) from the zones that
// worldpack writes from the worlds' descriptions: every zone of the single
// world "tw" (data/world/tw.xtbl; its always-loaded zone with the trigger
// definitions) and of the sample world "kmz_city", and variants damaged at
// the format's offsets.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_seeds.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_sections.h"
#include "worldpack/worldpack_world.h"
#include "worldpack/worldpack_zone.h"

int main(int argc, char** argv)
{
    const std::optional<std::filesystem::path> folder = seed_corpus_folder(argc, argv);
    if (!folder) {
        return 2;
    }
    bool ok = true;
    std::vector<std::pair<std::string, worldpack_zone>> zones;
    for (const char* world_name : {"tw", "kmz_city"}) {
        const auto source = std::filesystem::path(__FILE__).parent_path() / "../../data/world" / world_name;
        worldpack_world world;
        std::string error;
        if (!worldpack_read_world_file(source.string() + ".xtbl", world, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (const worldpack_zone& described : world.zones) {
            worldpack_zone zone;
            worldpack_world_zone(world, described.name, zone);
            zones.emplace_back(std::string(world_name) + "_" + described.name, std::move(zone));
        }
    }
    for (const auto& [stem, zone] : zones) {
        worldpack_zone_data files;
        std::string error;
        if (!worldpack_write_zone(zone, files, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
#if ZONE_SEEDS_KIND == 0
        if (!files.fast_header.empty()) {
            ok &= write_seed(*folder, stem + "_fast.hdr", files.fast_header);
        }
        if (!files.slow_header.empty()) {
            ok &= write_seed(*folder, stem + "_slow.hdr", files.slow_header);
        }
        std::vector<uint8_t> old = worldpack_zone_header(zone.type, 26, {"a", "a.lmeshx"});
        ok &= write_seed(*folder, stem + "_v26.hdr", old);
#elif ZONE_SEEDS_KIND == 1
        ok &= write_seed(*folder, stem + "_fast.czn", files.fast_data);
        if (!files.slow_data.empty()) {
            ok &= write_seed(*folder, stem + "_slow.czn", files.slow_data);
        }
        // The first section's payload size past the end of the file.
        if (files.fast_data.size() >= sizeof(zone_section_header)) {
            std::vector<uint8_t> long_section = files.fast_data;
            put_le64(&long_section[offsetof(zone_section_header, payload_size)], long_section.size());
            ok &= write_seed(*folder, stem + "_long_section.czn", long_section);
        }
#else
        zone_section s;
        if (zone_section_find(files.fast_data.data(), files.fast_data.size(), ZONE_SECTION_FADING_GRID, &s)) {
            const auto begin = files.fast_data.begin() + static_cast<std::ptrdiff_t>(s.offset);
            ok &= write_seed(*folder, stem + "_grid.bin",
                             std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(s.size)));
        }
#endif
    }
    return ok ? 0 : 1;
}
