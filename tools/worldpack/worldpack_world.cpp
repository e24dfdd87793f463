#include "worldpack/worldpack_world.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "content_write/packfile_write.h"
#include "content_write/stream2_write.h"

namespace {

constexpr uint8_t k_always_loaded_type = 27;
constexpr uint8_t k_interior_type = 31;
constexpr uint8_t k_large_interior_type = 32;
constexpr uint8_t k_zone_type = 29;
constexpr uint8_t k_high_detail_type = 30;
constexpr size_t k_file_name_max = 63;

// Zone header type bytes of the trigger layers: their meshes carry no
// detail suffix.
constexpr uint8_t k_trigger_header_type = 7;
constexpr uint8_t k_second_trigger_header_type = 9;

// A level mesh file holds no data the game reads yet: it is found by name.
const std::vector<uint8_t> k_mesh_placeholder(16, 0);

const worldpack_grid_cell* cell_of(const worldpack_world& world, const std::string& zone)
{
    for (const worldpack_grid_cell& c : world.grid.cells) {
        if (c.zone == zone) {
            return &c;
        }
    }
    return nullptr;
}

// The level mesh files a placement of `mesh` is looked for by in a zone of
// this header type and container type.
std::vector<std::string> mesh_files(const std::string& mesh, uint8_t header_type, uint8_t container_type)
{
    if (header_type == k_trigger_header_type || header_type == k_second_trigger_header_type) {
        return {mesh + ".clmesh_pc", mesh + "~l1.clmesh_pc"};
    }
    return {mesh + (container_type == k_always_loaded_type ? "~l2" : "~l1") + ".clmesh_pc"};
}

// The files of one zone, added to its container's definition (header,
// data, "Buffer" per part as the zone load groups them, then its meshes)
// and to the packfile's list.
bool add_zone(const worldpack_world& world, const worldpack_zone& zone, uint8_t type,
              stream2_write_container& container, std::vector<packfile_write_entry>& files,
              std::set<std::string>& named, std::string& error)
{
    worldpack_zone_data data;
    if (!worldpack_write_zone(zone, data, error)) {
        return false;
    }
    const std::string stem = world.name + "~";
    const struct {
        const char* letter;
        const std::vector<uint8_t>* header;
        const std::vector<uint8_t>* bytes;
        const char* header_class;
        const char* data_class;
    } parts[] = {
        {"f", &data.fast_header, &data.fast_data, "Zone header (fast)", "Zone (fast)"},
        {"s", &data.slow_header, &data.slow_data, "Zone header (slow)", "Zone (slow)"},
    };
    auto add_file = [&](const std::string& name, const char* prim_type, const std::vector<uint8_t>& bytes) {
        if (name.size() > k_file_name_max) {
            error = "zone " + zone.name + ": the file name " + name + " is longer than 63 characters";
            return false;
        }
        stream2_write_prim prim;
        prim.name = name;
        prim.prim_type = prim_type;
        prim.cpu_size = bytes.size();
        container.prims.push_back(prim);
        if (named.insert(name).second) {
            files.push_back({name, bytes});
        }
        return true;
    };
    if (data.fast_data.empty() && data.slow_data.empty()) {
        error = "zone " + zone.name + " has nothing to write (the load refuses a zone without its headers)";
        return false;
    }
    for (const auto& part : parts) {
        if (part.bytes->empty()) {
            continue;
        }
        const std::string data_name = stem + part.letter + zone.name + ".czn_pc";
        if (!add_file(stem + part.letter + zone.name, part.header_class, *part.header) ||
            !add_file(data_name, part.data_class, *part.bytes)) {
            return false;
        }
    }
    stream2_write_prim buffer;
    buffer.name = stem + "b" + zone.name;
    if (buffer.name.size() > k_file_name_max) {
        error = "zone " + zone.name + ": the file name " + buffer.name + " is longer than 63 characters";
        return false;
    }
    buffer.prim_type = "Buffer";
    buffer.cpu_size = data.buffer_size;
    buffer.no_file_data = true;
    container.prims.push_back(buffer);
    std::set<std::string> meshes;
    for (const worldpack_zone_placement& p : zone.placements) {
        if (std::find(world.meshes.begin(), world.meshes.end(), p.mesh) == world.meshes.end()) {
            continue;  // a missing mesh: the load substitutes the world's
        }
        for (const std::string& f : mesh_files(p.mesh, zone.type, type)) {
            if (meshes.insert(f).second && !add_file(f, "Level Mesh", k_mesh_placeholder)) {
                return false;
            }
        }
    }
    if (type == k_always_loaded_type && !add_file("missing_mesh.clmesh_pc", "Level Mesh", k_mesh_placeholder)) {
        return false;
    }
    return true;
}

// The zone as its files hold it: the compact container's always-loaded
// zone is the one the game knows by the name "awld", and it carries the
// world's trigger definitions.
worldpack_zone zone_as_written(const worldpack_world& world, const worldpack_zone& source, uint8_t type)
{
    worldpack_zone zone = source;
    if (type == k_always_loaded_type) {
        zone.name = "awld";
        for (const worldpack_trigger& t : world.grid.triggers) {
            const uint32_t kind = t.name.find('$') != std::string::npos ? 9u : 8u;
            zone.triggers.push_back({kind, t.name, t.min, t.max, t.depends});
        }
    }
    return zone;
}

bool pack(const std::string& name, const std::vector<packfile_write_entry>& entries, worldpack_world_files& out,
          std::string& error)
{
    worldpack_zone_file file{name + ".qpf_pc", {}};
    if (!packfile_write(entries, {}, &file.data, &error)) {
        error = name + ": " + error;
        return false;
    }
    out.packfiles.push_back(std::move(file));
    return true;
}

}  // namespace

const char* worldpack_container_type_name(uint8_t id)
{
    switch (id) {
#define STREAM2_CONTAINER_TYPE(type_id, name) \
    case type_id:                             \
        return name;
#include "lib/jolib/stream2/stream2_type_names.inc"
        default:
            return nullptr;
    }
}

uint8_t worldpack_zone_container_type(const worldpack_world& world, const std::string& zone)
{
    if (const worldpack_grid_cell* const cell = cell_of(world, zone)) {
        const uint8_t by_layer[] = {k_always_loaded_type, k_interior_type, k_large_interior_type, k_zone_type,
                                    k_high_detail_type};
        return cell->layer < sizeof(by_layer) ? by_layer[cell->layer] : 0;
    }
    if (zone.find('!') != std::string::npos) {
        return k_interior_type;
    }
    if (zone.find('$') != std::string::npos) {
        return k_large_interior_type;
    }
    return 0;
}

bool worldpack_read_world_file(const std::string& path, worldpack_world& out, std::string& error)
{
    std::vector<uint8_t> text;
    if (!read_file(path, &text)) {
        error = "cannot read " + path;
        return false;
    }
    return worldpack_read_world(std::filesystem::path(path).stem().string(), std::string(text.begin(), text.end()), out,
                                error);
}

bool worldpack_world_zone(const worldpack_world& world, const std::string& name, worldpack_zone& out)
{
    for (const worldpack_zone& z : world.zones) {
        if (z.name == name) {
            out = zone_as_written(world, z, worldpack_zone_container_type(world, name));
            return true;
        }
    }
    return false;
}

bool worldpack_write_world(const worldpack_world& world, worldpack_world_files& out, std::string& error)
{
    if (world.name.empty() || world.name.find_first_of("~/\\") != std::string::npos) {
        error = "the world name \"" + world.name + "\" is empty or holds a '~' or a folder";
        return false;
    }
    worldpack_stream_grid grid;
    std::vector<uint8_t> grid_bytes;
    if (!worldpack_stream_grid_of(world.grid, "", grid, error) || !worldpack_write_grid(grid, 5, grid_bytes, error)) {
        return false;
    }
    std::vector<packfile_write_entry> files;
    std::set<std::string> named;
    std::vector<stream2_write_container> containers;
    for (const worldpack_zone& source : world.zones) {
        const uint8_t type = worldpack_zone_container_type(world, source.name);
        const char* const type_name = worldpack_container_type_name(type);
        if (type_name == nullptr) {
            error = "zone " + source.name + " has neither a Cell nor a trigger marker ('!', '$')";
            return false;
        }
        stream2_write_container container;
        container.name = source.name;
        container.type = type_name;
        if (!add_zone(world, zone_as_written(world, source, type), type, container, files, named, error)) {
            return false;
        }
        containers.push_back(std::move(container));
    }
    stream2_write_output definitions;
    if (!stream2_write_asm(containers, &definitions, &error)) {
        return false;
    }
    files.push_back({world.name + ".grid_pc", grid_bytes});
    files.push_back({"stream_grid.asm_pc", definitions.asm_bytes});

    worldpack_world_files written;
    const std::string stem = world.single_zone ? world.name + "~dflt" : world.name;
    if (!pack(stem + "_0", files, written, error) || !pack(stem + "_1", {}, written, error) ||
        (world.single_zone && !pack(stem, {}, written, error))) {
        return false;
    }
    if (!world.layout.values.empty()) {
        std::string text;
        if (!worldpack_write_layout(world.layout, text, error)) {
            return false;
        }
        written.loose.push_back({world.name + ".wlayoutx", std::vector<uint8_t>(text.begin(), text.end())});
    }
    out = std::move(written);
    return true;
}
