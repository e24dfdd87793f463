// content_tool world: world blobs, world layouts and stream grids from
// their readable source; the grammar is in worldpack/worldpack_source.h.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "content_tool/commands.h"
#include "content_write/packfile_write.h"
#include "content_write/stream2_write.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_world.h"
#include "worldpack/worldpack_write.h"

namespace {

// The container type of each layer's zones (the game's registered names).
const char* layer_container_type(uint16_t layer)
{
    const uint8_t ids[] = {27, 31, 32, 29, 30};
    return worldpack_container_type_name(layer < sizeof(ids) ? ids[layer] : 0);
}

constexpr const char* k_zone_prim_type = "Zone (fast)";

// world grid [-v4] [-p <package>] <source> <out folder>: the stream grid
// "[<package>_]<world>.grid_pc" and the definitions of the containers it
// names, "[<package>_]stream_grid.asm_pc", each holding one placeholder
// file of its zone ("<zone>.czn_pc"), all written into the folder. The
// world is the source's file name without its extension.
int grid_command(int argc, char** argv)
{
    uint32_t version = 5;
    std::string package;
    int at = 2;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        if (std::strcmp(argv[at], "-v4") == 0) {
            version = 4;
        } else if (std::strcmp(argv[at], "-p") == 0 && at + 1 < argc) {
            package = argv[++at];
        } else {
            break;
        }
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: world grid [-v4] [-p <package>] <source.xtbl> <out folder>\n");
        return 2;
    }
    const std::filesystem::path source_path(argv[at]);
    const std::filesystem::path folder(argv[at + 1]);
    std::vector<uint8_t> text;
    if (!read_file(source_path.string(), &text)) {
        std::fprintf(stderr, "world: cannot read %s\n", argv[at]);
        return 1;
    }
    worldpack_grid grid;
    worldpack_stream_grid stream;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!worldpack_read_grid(std::string(text.begin(), text.end()), grid, error) ||
        !worldpack_stream_grid_of(grid, package, stream, error) ||
        !worldpack_write_grid(stream, version, bytes, error)) {
        std::fprintf(stderr, "world: %s: %s\n", argv[at], error.c_str());
        return 1;
    }
    const std::string prefix = package.empty() ? "" : package + "_";
    std::vector<stream2_write_container> containers;
    std::set<std::string> defined;
    bool ok = true;
    for (const worldpack_grid_block& block : stream.blocks) {
        const char* const type = layer_container_type(block.layer);
        for (const worldpack_grid_table& table : block.tables) {
            for (const worldpack_grid_record& record : table.records) {
                for (const worldpack_grid_name& name : record.names) {
                    if (!defined.insert(name.container).second) {
                        continue;
                    }
                    if (type == nullptr) {
                        std::fprintf(stderr, "world: %s: layer %u has no zone container type\n", argv[at], block.layer);
                        return 1;
                    }
                    const std::string placeholder = "placeholder of zone " + name.container + "\n";
                    stream2_write_container container;
                    container.name = name.container;
                    container.type = type;
                    stream2_write_prim prim;
                    prim.name = name.container + ".czn_pc";
                    prim.prim_type = k_zone_prim_type;
                    prim.cpu_size = placeholder.size();
                    container.prims.push_back(prim);
                    containers.push_back(container);
                    ok = ok && write_file((folder / prim.name).string(),
                                          std::vector<uint8_t>(placeholder.begin(), placeholder.end()));
                }
            }
        }
    }
    stream2_write_output definitions;
    if (!stream2_write_asm(containers, &definitions, &error)) {
        std::fprintf(stderr, "world: %s: %s\n", argv[at], error.c_str());
        return 1;
    }
    const std::string world = source_path.stem().string();
    ok = ok && write_file((folder / (prefix + world + ".grid_pc")).string(), bytes) &&
         write_file((folder / (prefix + "stream_grid.asm_pc")).string(), definitions.asm_bytes);
    if (!ok) {
        std::fprintf(stderr, "world: cannot write into %s\n", argv[at + 1]);
        return 1;
    }
    return 0;
}

// world zones [-p <package>] <source> <out.qpf_pc>: the world packfile
// holding a placeholder zone file pair per streamed zone of the package
// (the zones with a Cell in layers 1, 2, 3 and 5) and the always-loaded
// zone "awld", named as the layout build trawls them
// ("<world>~f[<package>_]<zone>.czn_pc"). The world is the source's file
// name without its extension.
int zones_command(int argc, char** argv)
{
    std::string package;
    int at = 2;
    if (at + 1 < argc && std::strcmp(argv[at], "-p") == 0) {
        package = argv[at + 1];
        at += 2;
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: world zones [-p <package>] <source.xtbl> <out.qpf_pc>\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!read_file(argv[at], &text)) {
        std::fprintf(stderr, "world: cannot read %s\n", argv[at]);
        return 1;
    }
    worldpack_grid grid;
    std::string error;
    if (!worldpack_read_grid(std::string(text.begin(), text.end()), grid, error)) {
        std::fprintf(stderr, "world: %s: %s\n", argv[at], error.c_str());
        return 1;
    }
    std::vector<std::string> zones = {"awld"};
    for (const worldpack_grid_cell& cell : grid.cells) {
        if (cell.package == package && cell.layer != 0 && cell.layer != 4 &&
            std::find(zones.begin(), zones.end(), cell.zone) == zones.end()) {
            zones.push_back(cell.zone);
        }
    }
    std::vector<worldpack_zone_file> files;
    const std::string world = std::filesystem::path(argv[at]).stem().string();
    if (!worldpack_zone_files(world, package, zones, files, error)) {
        std::fprintf(stderr, "world: %s: %s\n", argv[at], error.c_str());
        return 1;
    }
    std::vector<packfile_write_entry> entries;
    for (worldpack_zone_file& f : files) {
        entries.push_back({std::move(f.name), std::move(f.data)});
    }
    std::vector<uint8_t> image;
    if (!packfile_write(entries, {}, &image, &error)) {
        std::fprintf(stderr, "world: %s: %s\n", argv[at], error.c_str());
        return 1;
    }
    if (!write_file(argv[at + 1], image)) {
        std::fprintf(stderr, "world: cannot write %s\n", argv[at + 1]);
        return 1;
    }
    return 0;
}

// world build <description> <out folder>: every file of the world the
// description names (worldpack/worldpack_world.h): its packfiles into the
// folder's "cache" and its layout file into the folder, where the game
// looks for them. The world is the description's file name without its
// extension.
int build_command(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: world build <description.xtbl> <out folder>\n");
        return 2;
    }
    const std::filesystem::path folder(argv[3]);
    worldpack_world world;
    worldpack_world_files files;
    std::string error;
    if (!worldpack_read_world_file(argv[2], world, error) || !worldpack_write_world(world, files, error)) {
        std::fprintf(stderr, "world: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::error_code made;
    std::filesystem::create_directories(folder / "cache", made);
    const std::pair<const std::vector<worldpack_zone_file>*, std::filesystem::path> lists[] = {
        {&files.packfiles, folder / "cache"}, {&files.loose, folder}};
    for (const auto& [list, into] : lists) {
        for (const worldpack_zone_file& f : *list) {
            if (!write_file((into / f.name).string(), f.data)) {
                std::fprintf(stderr, "world: cannot write %s into %s\n", f.name.c_str(), into.string().c_str());
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace

int world_command(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "build") == 0) {
        return build_command(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "grid") == 0) {
        return grid_command(argc, argv);
    }
    if (argc >= 2 && std::strcmp(argv[1], "zones") == 0) {
        return zones_command(argc, argv);
    }
    // world blob|layout <source> <out>
    const bool blob_kind = argc == 4 && std::strcmp(argv[1], "blob") == 0;
    if (argc != 4 || (!blob_kind && std::strcmp(argv[1], "layout") != 0)) {
        std::fprintf(stderr,
                     "usage: world blob|layout <source.xtbl> <out>\n"
                     "       world grid [-v4] [-p <package>] <source.xtbl> <out folder>\n"
                     "       world zones [-p <package>] <source.xtbl> <out.qpf_pc>\n"
                     "       world build <description.xtbl> <out folder>\n");
        return 2;
    }
    std::vector<uint8_t> text;
    if (!read_file(argv[2], &text)) {
        std::fprintf(stderr, "world: cannot read %s\n", argv[2]);
        return 1;
    }
    const std::string source(text.begin(), text.end());
    std::vector<uint8_t> bytes;
    std::string error;
    bool ok = false;
    if (blob_kind) {
        worldpack_blob blob;
        ok = worldpack_read_blob(source, blob, error) && worldpack_write(blob, bytes, error);
    } else {
        worldpack_layout layout;
        std::string out;
        ok = worldpack_read_layout(source, layout, error) && worldpack_write_layout(layout, out, error);
        bytes.assign(out.begin(), out.end());
    }
    if (!ok) {
        std::fprintf(stderr, "world: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    if (!write_file(argv[3], bytes)) {
        std::fprintf(stderr, "world: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
