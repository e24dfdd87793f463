#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "game/gamewide/packfile_table.h"
#include "game/level/package_manager.h"
#include "game/level/resident_bitmaps.h"
#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"
#include "game/level/world_test_files.h"
#include "game/level/world_zone_layout_build_shared.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_sections.h"
#include "lib/jolib/stream2/stream2_test_support.h"
#include "platform/physics/physics_data.h"
#include "support/debug_capture.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_world.h"
#include "worldpack/worldpack_write.h"

namespace {

// The sample grid: 3 x 3 city zones with their quarters, the night variant
// of 0101, one interior and one mall trigger, the compact container.
worldpack_stream_grid sample_grid()
{
    worldpack_stream_grid grid = worldpack_city_stream_grid(3, 3);
    grid.blocks[1].tables[0].records.push_back(worldpack_grid_entry(0, 1, 0, 0, {"int01!"}));
    grid.blocks[2].tables[0].records.push_back(worldpack_grid_entry(0, 2, 0, 0, {"mall02$"}));
    grid.blocks[3].tables[0].records[4].names.push_back({"0101^night"});
    return grid;
}

std::vector<std::string> container_names(const worldpack_stream_grid& grid)
{
    std::vector<std::string> names;
    for (const worldpack_grid_block& block : grid.blocks) {
        for (const worldpack_grid_table& table : block.tables) {
            for (const worldpack_grid_record& r : table.records) {
                for (const worldpack_grid_name& name : r.names) {
                    names.push_back(name.container);
                }
            }
        }
    }
    return names;
}

// One entry as the build left it: "layer column row current: slot names".
std::vector<std::string> layer_dump()
{
    std::vector<std::string> lines;
    const world_streamer* const streamer = world_streamer_get();
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        const stream_layer_base* const l = streamer->layers[layer];
        for (uint32_t t = 0; l != nullptr && l->tables != nullptr && t < l->table_count; ++t) {
            for (uint32_t e = 0; e < l->tables[t].count; ++e) {
                const stream_layer_entry* const entry = l->tables[t].entries[e];
                if (entry == nullptr) {
                    continue;
                }
                std::string line = std::to_string(entry->layer) + " " + std::to_string(entry->column) + " " +
                                   std::to_string(entry->row) + " " + std::to_string(entry->current_variant) + ":";
                for (uint16_t s = 0; s < entry->slot_count; ++s) {
                    line += " ";
                    line += entry->slots[s] != nullptr ? entry->slots[s]->name : "-";
                }
                lines.push_back(line);
            }
        }
    }
    return lines;
}

std::vector<uint8_t> grid_bytes(const worldpack_stream_grid& grid, uint32_t version)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(worldpack_write_grid(grid, version, bytes, error)) << error;
    return bytes;
}

dlc_package g_package_candidates[2];

void enumerate_packages(dlc_package_list* list)
{
    for (uint8_t at = 0; at < 2; ++at) {
        dlc_package& p = g_package_candidates[at];
        p = dlc_package{};
        p.id = static_cast<uint8_t>(at + 1);
        p.order = static_cast<uint8_t>(at + 1);
        p.flags = PACKAGE_FLAG_PACKFILE;
        std::snprintf(p.packfile, sizeof(p.packfile), "dlc%u", at + 1);
        list->items[list->count++] = &p;
    }
}

class zone_layout_build_test : public stream2_fixture {
protected:
    void SetUp() override
    {
        stream2_fixture::SetUp();
        restart_with_packfiles();
        world_grid_reset();
        m_world_block.resize(24u << 20);
        world.init(m_world_block.data(), m_world_block.size(), "city", 16, 0);
        // The zone file trawl takes 3 MiB and its name table 1.25 MiB.
        m_temp_block.resize(8u << 20);
        build_temp.init(m_temp_block.data(), m_temp_block.size(), "temp asset pool", 16, 0);
        // The world packfile marks the grid as precomputed.
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(packfile_write({{"grid3_placeholder.txt", {1}}}, {}, &image, &error)) << error;
        write_file("cache/grid3_0.qpf_pc", image);
        // What the compact container and its zone files are registered as.
        stream2_container_type_desc always;
        always.id = 27;
        always.name = "Level Always Loaded";
        always.default_allocator = TEST_ALLOCATOR;
        ASSERT_TRUE(stream2_container_type_register(&always, &permanent));
        for (const auto& [id, name] : {std::pair<uint8_t, const char*>{29, "Zone (fast)"}, {30, "Zone (slow)"}}) {
            stream2_prim_type_desc zone;
            zone.id = id;
            zone.name = name;
            zone.cpu_extension[0] = ".czn_pc";
            zone.gpu_extension[0] = ".gzn_pc";
            zone.cpu_alignment = 16;
            zone.gpu_alignment = 16;
            zone.flags = STREAM2_PTYPE_GPU_BLOCK;
            ASSERT_TRUE(stream2_prim_type_register(&zone, &permanent));
        }
    }

    void TearDown() override
    {
        world_streamer_clear(world_streamer_get());
        package_manager_shutdown();
        stream2_fixture::TearDown();
    }

    // The container definitions of the names (one placeholder file each)
    // under "stream_grid.asm_pc" or "<package>_stream_grid.asm_pc".
    void write_containers(const std::vector<std::string>& names, const std::string& package = "")
    {
        std::vector<stream2_write_container> containers;
        for (const std::string& name : names) {
            bool seen = false;
            for (const stream2_write_container& c : containers) {
                seen = seen || c.name == name;
            }
            if (seen) {
                continue;
            }
            write_file(name + ".bin", pattern_bytes(4, 1));
            stream2_write_container c;
            c.name = name;
            c.type = "test container";
            stream2_write_prim prim;
            prim.name = name + ".bin";
            prim.prim_type = "test prim";
            prim.cpu_size = 4;
            c.prims.push_back(prim);
            containers.push_back(c);
        }
        stream2_write_output out;
        std::string error;
        ASSERT_TRUE(stream2_write_asm(containers, &out, &error)) << error;
        write_file((package.empty() ? "" : package + "_") + "stream_grid.asm_pc", out.asm_bytes);
    }

    // The same, defined at once (as the zone file trawl finds them).
    void define_containers(const std::vector<std::string>& names)
    {
        write_containers(names);
        stream2_definition_source source;
        source.path = "stream_grid.asm_pc";
        source.record_allocator = &world;
        source.temp_allocator = &build_temp;
        source.required = 1;
        ASSERT_TRUE(stream2_container_load_definition(&source));
    }

    void write_grid(const std::string& name, const std::vector<uint8_t>& bytes) { write_file(name, bytes); }

    // The world packfile cache/<world>.qpf_pc holding placeholder zone
    // files, mounted.
    void mount_zone_files(const char* world_name,
                          const std::vector<std::pair<std::string, std::vector<std::string>>>& zones)
    {
        std::vector<worldpack_zone_file> files;
        std::string error;
        for (const auto& [package, names] : zones) {
            ASSERT_TRUE(worldpack_zone_files(world_name, package, names, files, error)) << error;
        }
        std::vector<packfile_write_entry> entries;
        for (const worldpack_zone_file& f : files) {
            entries.push_back({f.name, f.data});
        }
        std::vector<uint8_t> image;
        ASSERT_TRUE(packfile_write(entries, {}, &image, &error)) << error;
        write_file(std::string("cache/") + world_name + ".qpf_pc", image);
        ASSERT_TRUE(packfile_table_mount_named(world_name, nullptr, false, nullptr, nullptr));
    }

    bool build(uint32_t* count = nullptr, const char* world_name = "grid3")
    {
        std::vector<stream2_container*> out(64);
        uint32_t listed = 0;
        build_temp.release_all();
        const bool ok = zone_layout_build(world_name, &build_temp, &world, 0, out.data(),
                                          static_cast<uint32_t>(out.size()), &listed, false, "", false);
        if (count != nullptr) {
            *count = listed;
        }
        return ok;
    }

    // Installs and mounts packages 1 and 2 ("dlc1", "dlc2").
    static void mount_packages()
    {
        package_manager_config config{};
        config.max_packages = 160;
        config.max_order = 99;
        config.enumerate = enumerate_packages;
        package_manager_shutdown();
        package_manager_init(nullptr, &config);
        for (const int32_t state : {PACKAGE_STATE_SCAN, PACKAGE_STATE_MOUNT}) {
            package_manager_request_state(state);
            for (int step = 0; step < 5; ++step) {
                package_manager_update(0.0f);
            }
        }
        ASSERT_TRUE(dlc_package_is_loaded(1));
        ASSERT_TRUE(dlc_package_is_loaded(2));
    }

    mempool world;
    mempool build_temp;

private:
    std::vector<uint8_t> m_world_block;
    std::vector<uint8_t> m_temp_block;
};

TEST_F(zone_layout_build_test, both_versions_give_the_same_layers_and_register_every_name)
{
    const worldpack_stream_grid grid = sample_grid();
    write_containers(container_names(grid));
    write_grid("grid3.grid_pc", grid_bytes(grid, 5));
    uint32_t listed = 0;
    ASSERT_TRUE(build(&listed));
    const std::vector<std::string> from_v5 = layer_dump();
    EXPECT_EQ(listed, 1u + 1 + 1 + 10 + 36);
    ASSERT_EQ(from_v5.size(), 1u + 1 + 1 + 9 + 36);
    EXPECT_EQ(from_v5[7], "3 1 1 0: 0101 0101^night");

    // Every name of layers 1, 2, 3 and 5 resolves to its id.
    const world_streamer* const streamer = world_streamer_get();
    const std::pair<const char*, world_cell_id> ids[] = {{"int01!", 0x2000}, {"mall02$", 0x4000},    {"0000", 0x6000},
                                                         {"0101", 0x6004},   {"0101^night", 0x6004}, {"0202", 0x6008}};
    for (const auto& [name, id] : ids) {
        const world_cell_id* const found = streamer->cell_ids.find_data(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(*found, id) << name;
    }
    // The night variant lists 0101, and the switch finds it.
    const stream_variant_record* const night = world_streamer_variant_find(streamer, checksum_stri("night").value);
    ASSERT_NE(night, nullptr);
    ASSERT_EQ(night->count, 1u);
    EXPECT_EQ(night->ids[0], 0x6004);
    world_streamer_switch_variant(world_streamer_get(), 0x6004, checksum_stri("night"));
    EXPECT_EQ(world_streamer_entry(streamer, 0x6004)->current_variant, 1u);

    write_grid("grid3.grid_pc", grid_bytes(grid, 4));
    ASSERT_TRUE(build());
    EXPECT_EQ(layer_dump(), from_v5);
}

TEST_F(zone_layout_build_test, package_grids_add_slots_after_the_base_files)
{
    const worldpack_stream_grid grid = sample_grid();
    write_containers(container_names(grid));
    write_grid("grid3.grid_pc", grid_bytes(grid, 5));
    worldpack_stream_grid package;
    package.blocks.resize(1);
    package.blocks[0].layer = 3;
    package.blocks[0].tables.resize(1);
    package.blocks[0].tables[0].records.push_back(worldpack_grid_entry(4, 3, 1, 1, {"0101^dlc_a"}));
    package.blocks[0].tables[0].records.push_back(worldpack_grid_entry(8, 3, 2, 2, {"0202^dlc_b"}));
    write_containers(container_names(package), "dlc1");
    write_grid("dlc1_grid3.grid_pc", grid_bytes(package, 5));
    mount_packages();  // dlc2 has no grid file: nothing of it is read

    ASSERT_TRUE(build());
    const std::vector<std::string> dump = layer_dump();
    EXPECT_EQ(dump[7], "3 1 1 0: 0101 0101^night 0101^dlc_a");
    EXPECT_EQ(dump[11], "3 2 2 0: 0202 0202^dlc_b");
    EXPECT_NE(world_streamer_variant_find(world_streamer_get(), checksum_stri("dlc_b").value), nullptr);
}

TEST_F(zone_layout_build_test, layer_zero_tables_and_missing_grids)
{
    // No grid file: reported, nothing built, no container listed.
    {
        debug_error_capture capture;
        uint32_t listed = 5;
        EXPECT_FALSE(build(&listed));
        EXPECT_EQ(listed, 0u);
        EXPECT_NE(capture.lines.find("grid3.grid_pc is missing"), std::string::npos);
    }
    // A layer-0 table of two entries fails the build.
    worldpack_stream_grid grid = sample_grid();
    grid.blocks[0].tables[0].records.push_back(worldpack_grid_entry(1, 0, 0, 0, {"awld_compact"}));
    write_containers(container_names(grid));
    write_grid("grid3.grid_pc", grid_bytes(grid, 5));
    EXPECT_FALSE(build());
    // A layer-0 entry whose slot 0 is empty takes its last slot there.
    grid.blocks[0].tables[0].records.clear();
    grid.blocks[0].tables[0].records.push_back(
        worldpack_grid_entry(0, 0, 0, 0, {"missing_container", "awld_compact"}, 0));
    grid.blocks[0].tables[0].records[0].names[1].slot = 1;
    write_grid("grid3.grid_pc", grid_bytes(grid, 5));
    ASSERT_TRUE(build());
    EXPECT_EQ(layer_dump()[0], "0 0 0 0: awld_compact");
}

TEST_F(zone_layout_build_test, zone_files_go_to_the_layer_their_name_marks)
{
    world_grid_settings settings;
    settings.num_zones_x = 3;
    settings.num_zones_z = 3;
    world_grid_set(settings);
    define_containers({"awld_compact", "0101", "0101^night", "0101h0", "0101h1", "0101h2", "0101h3", "0202", "int01!",
                       "int01!^night", "mall02$"});
    world_streamer* const streamer = world_streamer_get();
    world_streamer_clear(streamer);
    ASSERT_TRUE(world_streamer_create_layers(streamer, &world, world_grid(), false, true));

    const char* const files[] = {"grid3~fawld.czn_pc",    "grid3~f0101^night.czn_pc",   "grid3~s0101.czn_pc",
                                 "grid3~f0101.czn_pc",    "grid3~fint01!^night.czn_pc", "grid3~fint01!.czn_pc",
                                 "grid3~fmall02$.czn_pc", "grid3~fdlc7_0202.czn_pc"};
    const uint32_t count = static_cast<uint32_t>(std::size(files));
    {
        debug_error_capture capture;
        ASSERT_TRUE(zone_layout_add_zone_files(files, count, &build_temp, &world, "grid3", "", true, true));
        ASSERT_TRUE(zone_layout_add_zone_files(files, count, &build_temp, &world, "grid3", "", false, false));
        EXPECT_NE(capture.lines.find("dlc7_0202 names no entry table"), std::string::npos);
    }
    const std::vector<std::string> dump = layer_dump();
    const std::vector<std::string> want = {
        "0 0 0 0: awld_compact",
        // A variant seen first keeps slot 0 for its plain zone.
        "1 0 0 0: int01! int01!^night",
        "2 0 0 0: mall02$",
        "3 1 1 0: 0101 0101^night",
        // The quarters of 0101; its night variant has none.
        "4 2 2 0: 0101h0",
        "4 3 2 0: 0101h1",
        "4 2 3 0: 0101h2",
        "4 3 3 0: 0101h3",
    };
    EXPECT_EQ(dump, want);

    // A streamed zone without its container fails; layer 0 and the quarters
    // go without theirs.
    const char* const missing[] = {"grid3~f0000.czn_pc"};
    EXPECT_FALSE(zone_layout_add_zone_files(missing, 1, &build_temp, &world, "grid3", "", false, false));
    const char* const unpacked[] = {"grid3~fawld.czn_pc"};
    EXPECT_TRUE(zone_layout_add_zone_files(unpacked, 1, &build_temp, &world, "grid3", "", true, false));
}

TEST_F(zone_layout_build_test, without_the_world_packfile_the_zone_files_give_the_same_layers)
{
    world_grid_settings settings;
    settings.num_zones_x = 3;
    settings.num_zones_z = 3;
    world_grid_set(settings);
    const worldpack_stream_grid grid = sample_grid();
    write_containers(container_names(grid));
    write_grid("grid3.grid_pc", grid_bytes(grid, 5));
    ASSERT_TRUE(build());
    const std::vector<std::string> from_grid = layer_dump();

    // Without grid3_0 the zone files are trawled; the always-loaded ones
    // are compacted into a container the build defines.
    world_streamer_clear(world_streamer_get());
    ASSERT_EQ(stream2_container_find("awld_compact"), nullptr) << "the clear destroyed the layers' containers";
    std::vector<std::string> zones = container_names(grid);
    zones.erase(zones.begin());  // the compact container comes from the zone files
    define_containers(zones);
    std::filesystem::remove(root / "cache/grid3_0.qpf_pc");
    mount_packages();  // dlc2 has no zone file: skipped
    mount_zone_files("grid3", {{"",
                                {"awld", "int01!", "mall02$", "0000", "0100", "0200", "0001", "0101", "0201", "0002",
                                 "0102", "0202", "0101^night"}},
                               {"dlc1", {"0101~al"}}});
    uint32_t listed = 0;
    {
        debug_error_capture capture;
        ASSERT_TRUE(build(&listed)) << capture.lines;
    }
    std::vector<std::string> trawled = layer_dump();
    ASSERT_EQ(trawled.size(), from_grid.size() + 1);
    EXPECT_EQ(trawled[1], "0 0 0 0: dlc1_awld_compact") << "the package's table 1 takes its own";
    trawled.erase(trawled.begin() + 1);
    EXPECT_EQ(trawled, from_grid);
    EXPECT_EQ(listed, 2u + 1 + 1 + 10 + 36);

    struct compact_row {
        const char* container;
        const char* file;
    };
    for (const compact_row& row : {compact_row{"awld_compact", "grid3~fawld.czn_pc"},
                                   compact_row{"dlc1_awld_compact", "grid3~fdlc1_0101~al.czn_pc"}}) {
        const stream2_container* const compact = stream2_container_find(row.container);
        ASSERT_NE(compact, nullptr) << row.container;
        EXPECT_EQ(compact->type->id, 27) << row.container;
        ASSERT_EQ(compact->prim_count, 1) << row.container;
        EXPECT_STREQ(stream2_container_prim(compact, 0)->name, row.file);
        EXPECT_EQ(stream2_container_prim(compact, 0)->prim_type, 29) << "a ~f file is a fast zone";
    }
    // The clear destroys what the build defined.
    world_streamer_clear(world_streamer_get());
    EXPECT_EQ(stream2_container_find("awld_compact"), nullptr);
    EXPECT_EQ(stream2_container_find("dlc1_awld_compact"), nullptr);

    // A world without zone files fails; so does a streamed zone without its
    // container.
    {
        debug_error_capture capture;
        EXPECT_FALSE(build(nullptr, "grid4"));
        EXPECT_NE(capture.lines.find("grid4 has no zone files"), std::string::npos);
    }
    mount_zone_files("grid5", {{"", {"int09!"}}});
    EXPECT_FALSE(build(nullptr, "grid5"));
}

// Offsets of the fields of a one-record version-5 file.
constexpr size_t AT_VERSION = 0;
constexpr size_t AT_BLOCKS = 4;
constexpr size_t AT_LAYER = 8;
constexpr size_t AT_TABLE = 16;
constexpr size_t AT_ENTRY = 18;
constexpr size_t AT_RECORD_LAYER = 20;
constexpr size_t AT_NAME_COUNT = 24;
constexpr size_t AT_NAME_LENGTH = 26;

std::vector<uint8_t> one_record_file()
{
    worldpack_stream_grid grid;
    grid.blocks.resize(1);
    grid.blocks[0].layer = 3;
    grid.blocks[0].tables.resize(1);
    grid.blocks[0].tables[0].records.push_back(worldpack_grid_entry(4, 3, 1, 1, {"0101"}, 0));
    return grid_bytes(grid, 5);
}

TEST(stream_grid_check, malformed_files_are_refused_whole)
{
    const std::vector<uint8_t> good = one_record_file();
    ASSERT_EQ(good.size(), AT_NAME_LENGTH + 2 + 4 + 2);
    stream_grid_sizes sizes{};
    ASSERT_TRUE(stream_grid_check(good.data(), good.size(), false, &sizes));
    EXPECT_EQ(sizes.tables[3], 1u);
    EXPECT_EQ(sizes.entries[3][0], 5u);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        EXPECT_FALSE(stream_grid_check(good.data(), cut, false, nullptr)) << "cut at " << cut;
    }
    struct patch_case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        bool accepted;
    };
    const patch_case cases[] = {
        {"version 0 reads the positional layout", AT_VERSION, 0, 4, false},
        {"version 4 reads the positional layout", AT_VERSION, 4, 4, false},
        {"version 6 reads as 5", AT_VERSION, 6, 4, true},
        {"a huge block count", AT_BLOCKS, 0xFFFFFFFF, 4, false},
        {"layer 6", AT_LAYER, 6, 2, false},
        {"a record layer that disagrees", AT_RECORD_LAYER, 2, 2, false},
        {"table index 6", AT_TABLE, 6, 2, false},
        {"table index 5", AT_TABLE, 5, 2, true},
        {"entry 8,192 in table 0", AT_ENTRY, 8192, 2, false},
        {"entry 8,191 in table 0", AT_ENTRY, 8191, 2, true},
        {"a name count past the end", AT_NAME_COUNT, 2, 2, false},
        {"a string length past the end", AT_NAME_LENGTH, 7, 2, false},
    };
    for (const patch_case& test : cases) {
        std::vector<uint8_t> bytes = good;
        if (test.width == 4) {
            put_le32(&bytes[test.at], test.value);
        } else {
            put_le16(&bytes[test.at], static_cast<uint16_t>(test.value));
        }
        EXPECT_EQ(stream_grid_check(bytes.data(), bytes.size(), false, nullptr), test.accepted) << test.what;
    }
    // Entry 128 is past a sub-table; 127 is its last.
    for (const uint16_t entry : {uint16_t{127}, uint16_t{128}}) {
        std::vector<uint8_t> bytes = good;
        put_le16(&bytes[AT_TABLE], 1);
        put_le16(&bytes[AT_ENTRY], entry);
        EXPECT_EQ(stream_grid_check(bytes.data(), bytes.size(), false, nullptr), entry == 127) << entry;
    }
    // The other byte order reads the same file swapped.
    std::vector<uint8_t> swapped = good;
    const size_t u32_fields[] = {AT_VERSION, AT_BLOCKS, 12};
    const size_t u16_fields[] = {AT_LAYER, 10, AT_TABLE, AT_ENTRY, AT_RECORD_LAYER, AT_NAME_COUNT, AT_NAME_LENGTH, 32};
    for (const size_t at : u32_fields) {
        put_le32(&swapped[at], __builtin_bswap32(get_le32(&good[at])));
    }
    for (const size_t at : u16_fields) {
        put_le16(&swapped[at], __builtin_bswap16(get_le16(&good[at])));
    }
    stream_grid_sizes swapped_sizes{};
    ASSERT_TRUE(stream_grid_check(swapped.data(), swapped.size(), true, &swapped_sizes));
    EXPECT_EQ(std::memcmp(&swapped_sizes, &sizes, sizeof(sizes)), 0);
}

TEST_F(zone_layout_build_test, a_refused_file_allocates_nothing_and_bad_slots_are_dropped)
{
    write_containers({"0101", "0102"});
    std::vector<uint8_t> bad = one_record_file();
    put_le16(&bad[AT_RECORD_LAYER], 2);
    write_grid("grid3.grid_pc", bad);
    {
        debug_error_capture capture;
        build();
        EXPECT_NE(capture.lines.find("grid3.grid_pc is malformed"), std::string::npos);
        EXPECT_EQ(world_streamer_get()->layers[3]->tables, nullptr);
    }

    // A slot index at the slot count, and names past 65,535 slots of one
    // entry (two records of it) that find no free slot: dropped, reported.
    worldpack_stream_grid grid;
    grid.blocks.resize(1);
    grid.blocks[0].layer = 3;
    grid.blocks[0].tables.resize(1);
    grid.blocks[0].tables[0].records.push_back(worldpack_grid_entry(0, 3, 0, 0, {"0101", "0102"}));
    grid.blocks[0].tables[0].records[0].names[1].slot = 2;
    grid.blocks[0].tables[0].records.push_back(
        worldpack_grid_entry(1, 3, 1, 0, std::vector<std::string>(65530, "0101"), STREAM_GRID_NEXT_SLOT));
    grid.blocks[0].tables[0].records.push_back(worldpack_grid_entry(1, 3, 1, 0, {"0102"}, STREAM_GRID_NEXT_SLOT));
    grid.blocks[0].tables[0].records.push_back(
        worldpack_grid_entry(1, 3, 1, 0, std::vector<std::string>(10, "0102"), STREAM_GRID_NEXT_SLOT));
    write_grid("grid3.grid_pc", grid_bytes(grid, 5));
    debug_error_capture capture;
    ASSERT_TRUE(build());
    const stream_layer_entry* const first = world_streamer_entry(world_streamer_get(), 0x6000);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->slot_count, 2u);
    EXPECT_STREQ(first->slots[0]->name, "0101");
    EXPECT_EQ(first->slots[1], nullptr);
    const stream_layer_entry* const crowded = world_streamer_entry(world_streamer_get(), 0x6001);
    ASSERT_NE(crowded, nullptr);
    EXPECT_EQ(crowded->slot_count, 65531u);
    EXPECT_STREQ(crowded->slots[65530]->name, "0102");
    EXPECT_NE(capture.lines.find("has too many slots"), std::string::npos);
    EXPECT_NE(capture.lines.find("no slot for 0102 (slot 2 of 2)"), std::string::npos);
    EXPECT_NE(capture.lines.find("no slot for 0102 (slot 65535 of 65531)"), std::string::npos);
}

TEST_F(zone_layout_build_test, textures_are_packed_largest_first_into_the_first_group_that_holds_them)
{
    stream2_prim_type_desc texture;
    texture.id = 16;
    texture.name = "texture";
    ASSERT_TRUE(stream2_prim_type_register(&texture, &permanent));
    for (const uint8_t id : {uint8_t{29}, uint8_t{30}}) {
        stream2_container_type_desc zone;
        zone.id = id;
        zone.name = id == 29 ? "Zone" : "Zone (High LOD)";
        zone.default_allocator = TEST_ALLOCATOR;
        ASSERT_TRUE(stream2_container_type_register(&zone, &permanent));
    }
    struct texture_case {
        const char* name;
        uint64_t cpu;
        uint64_t gpu;
        uint8_t group;  // STREAM2_GROUP_NONE: placed nowhere
    };
    // By total size: d, a, b, c; e is never below the GPU limit.
    const texture_case cases[] = {
        {"a.tex", 0x300000, 0, 1},
        {"b.tex", 0x200000, 0, 0},
        {"c.tex", 0x4000, 0, 0},
        {"d.tex", 0x100000, 27000000, 0},
        {"e.tex", 0, 27648000, STREAM2_GROUP_NONE},
    };
    for (const uint8_t type : {uint8_t{29}, uint8_t{30}}) {
        const std::string name = "zone" + std::to_string(type);
        ASSERT_TRUE(stream2_container_begin(name.c_str(), &records, &temp, type, false, false, nullptr, 8));
        for (const texture_case& test : cases) {
            write_file(test.name, pattern_bytes(4, 1));
            const stream2_prim_record sizes{0, 0, test.cpu, test.gpu};
            ASSERT_NE(stream2_container_add_file(test.name, nullptr, 16, 0, STREAM2_GROUP_NONE, 0, 0, &sizes, nullptr),
                      nullptr);
        }
        // The same file twice is placed once.
        stream2_container_add_file("c.tex", nullptr, 16, 0, STREAM2_GROUP_NONE, 0, 0, nullptr, nullptr);
        stream2_container* const container = stream2_container_end(true, nullptr, 0);
        ASSERT_NE(container, nullptr);
        debug_error_capture capture;
        EXPECT_FALSE(container_pack_textures(container));
        EXPECT_NE(capture.lines.find("texture e.tex fits no group"), std::string::npos);
        for (const texture_case& test : cases) {
            EXPECT_EQ(stream2_container_find_prim(container, test.name)->group, test.group) << test.name;
        }
        EXPECT_EQ(container->priority, type == 29 ? TEXTURE_PACK_PRIORITY : STREAM2_DEFAULT_PRIORITY);
        stream2_container_destroy(container);
    }
}

TEST_F(zone_layout_build_test, always_loaded_textures_become_resident_and_archive_types_mark_their_files)
{
    for (const uint8_t id : {uint8_t{16}, uint8_t{32}}) {
        stream2_prim_type_desc type;
        type.id = id;
        type.name = id == 16 ? "texture" : "archive";
        ASSERT_TRUE(stream2_prim_type_register(&type, &permanent));
    }
    for (const uint8_t id : {uint8_t{39}, uint8_t{41}}) {
        stream2_container_type_desc kind;
        kind.id = id;
        kind.name = id == 39 ? "archive sizes" : "other";
        kind.default_allocator = TEST_ALLOCATOR;
        ASSERT_TRUE(stream2_container_type_register(&kind, &permanent));
    }
    resident_bitmaps_reset();
    write_file("awld_sign.cvbm_pc", pattern_bytes(4, 1));
    write_file("bundle.vpp", pattern_bytes(4, 2));
    ASSERT_TRUE(stream2_container_begin("always", &records, &temp, 41, false, false, nullptr, 4));
    ASSERT_NE(
        stream2_container_add_file("awld_sign.cvbm_pc", nullptr, 16, 0, STREAM2_GROUP_NONE, 0, 0, nullptr, nullptr),
        nullptr);
    stream2_container* const always = stream2_container_end(true, nullptr, 0);
    ASSERT_NE(always, nullptr);
    zone_layout_set_preloads(always);
    EXPECT_TRUE(resident_bitmap_contains("AWLD_SIGN.cvbm_pc")) << "added as awld_sign.cpeg_pc";

    for (const uint8_t type : {uint8_t{39}, uint8_t{41}}) {
        const std::string name = "archives" + std::to_string(type);
        ASSERT_TRUE(stream2_container_begin(name.c_str(), &records, &temp, type, false, false, nullptr, 4));
        stream2_prim* const file =
            stream2_container_add_file("bundle.vpp", nullptr, 32, 0, STREAM2_GROUP_NONE, 0, 0, nullptr, nullptr);
        ASSERT_NE(file, nullptr);
        stream2_container* const container = stream2_container_end(true, nullptr, 0);
        ASSERT_NE(container, nullptr);
        file->flags = static_cast<uint8_t>(file->flags & ~STREAM2_PRIM_ARCHIVE_SIZES);
        zone_layout_prepare_textures(nullptr);
        EXPECT_EQ((file->flags & STREAM2_PRIM_ARCHIVE_SIZES) != 0, type == 39) << name;
        stream2_container_destroy(container);
    }
    stream2_container_destroy(always);
    resident_bitmaps_reset();
}

TEST_F(zone_layout_build_test, the_sample_source_gives_its_city_zones_and_the_night_variant)
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../data/world/grid3.xtbl";
    std::ifstream in(path, std::ios::binary);
    worldpack_grid source;
    worldpack_stream_grid grid;
    std::string error;
    ASSERT_TRUE(worldpack_read_grid(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                                    source, error))
        << error;
    ASSERT_TRUE(worldpack_stream_grid_of(source, "", grid, error)) << error;
    EXPECT_FALSE(worldpack_stream_grid_of(source, "dlc1", grid, error));
    ASSERT_TRUE(worldpack_stream_grid_of(source, "", grid, error)) << error;
    write_containers(container_names(grid));
    write_grid("grid3.grid_pc", grid_bytes(grid, 4));
    uint32_t listed = 0;
    ASSERT_TRUE(build(&listed));
    EXPECT_EQ(listed, 10u);
    const std::vector<std::string> dump = layer_dump();
    ASSERT_EQ(dump.size(), 9u);
    EXPECT_EQ(dump[0], "3 0 0 0: 0000");
    EXPECT_EQ(dump[4], "3 1 1 0: 0101 0101^night");
    EXPECT_EQ(dump[8], "3 2 2 0: 0202");
}

// The sample world as the world build writes it from its description: its
// packfiles make the grid precomputed, and the layers the build fills name
// the containers it defined, each holding its zone's files.
TEST_F(zone_layout_build_test, the_written_sample_world_fills_every_layer_from_its_own_definitions)
{
    world_test_register_world_types(&permanent, false);
    worldpack_world_files files;
    world_test_sample_world(&files);
    for (const worldpack_zone_file& f : files.packfiles) {
        write_file("cache/" + f.name, f.data);
    }
    ASSERT_TRUE(packfile_table_mount_named("kmz_city_0", nullptr, false, nullptr, nullptr));

    uint32_t listed = 0;
    ASSERT_TRUE(build(&listed, "kmz_city"));
    EXPECT_EQ(listed, 1u + 1 + 1 + 10 + 36);
    const std::vector<std::string> dump = layer_dump();
    ASSERT_EQ(dump.size(), 1u + 1 + 1 + 9 + 36);
    EXPECT_EQ(dump[0], "0 0 0 0: awld_compact");
    EXPECT_EQ(dump[1], "1 0 0 0: int01!");
    EXPECT_EQ(dump[7], "3 1 1 0: 0101 0101^night");

    // A city zone's container: its fast and slow parts closed by the
    // "Buffer" of 8 bytes a placement, then the meshes that exist.
    struct want {
        const char* container;
        std::vector<std::string> files;
    };
    const want wants[] = {
        {"0101",
         {"kmz_city~f0101", "kmz_city~f0101.czn_pc", "kmz_city~s0101", "kmz_city~s0101.czn_pc", "kmz_city~b0101",
          "kiosk01~l1.clmesh_pc", "lamp01~l1.clmesh_pc"}},
        {"awld_compact", {"kmz_city~fawld", "kmz_city~fawld.czn_pc", "kmz_city~bawld", "missing_mesh.clmesh_pc"}},
    };
    for (const want& w : wants) {
        stream2_container* const c = stream2_container_find(w.container);
        ASSERT_NE(c, nullptr) << w.container;
        std::vector<std::string> names;
        for (int32_t i = 0; i < stream2_container_get_prim_count(c); ++i) {
            const stream2_prim* const prim = stream2_container_prim(c, i);
            names.emplace_back(prim->name);
            if (prim->prim_type == 39) {
                EXPECT_EQ(prim->cpu_size, 8u * (w.files.size() == 7 ? 3 : 1)) << w.container;
            }
        }
        EXPECT_EQ(names, w.files) << w.container;
    }
}

// The head of a world description of one city zone of 320 x 280.
constexpr const char* k_world_build_grid =
    "<root><Table><Grid><Zone_Width>320</Zone_Width><Zone_Height>280</Zone_Height><Num_Zones_X>1</Num_Zones_X>"
    "<Num_Zones_Z>1</Num_Zones_Z><Max_City_X>600</Max_City_X><Max_City_Y>2000</Max_City_Y>"
    "<Max_City_Z>600</Max_City_Z></Grid>";

// The world build refuses, before writing anything, what the game could not
// place or name.
TEST(world_build, refuses_zones_it_cannot_place_and_names_that_do_not_fit)
{
    const std::string grid = k_world_build_grid;
    const std::string content = "<Content><Type>1</Type><Ground>0 0 0 8 0 0 8 0 8 0 0 8</Ground></Content>";
    struct row {
        const char* why;
        std::string world;
        std::string zones;
    };
    const row rows[] = {
        {"a zone with neither a Cell nor a trigger marker", "w",
         "<Zone><Name>0000</Name><Cell>3 0 0 0 0</Cell>" + content + "</Zone><Zone><Name>loose</Name>" + content +
             "</Zone>"},
        {"a world name with a folder", "a/b", "<Zone><Name>0000</Name><Cell>3 0 0 0 0</Cell>" + content + "</Zone>"},
        {"a zone with nothing to write", "w",
         "<Zone><Name>0000</Name><Cell>3 0 0 0 0</Cell><Content><Type>1</Type></Content></Zone>"},
        {"a zone file name over 63 characters", "w",
         "<Zone><Name>" + std::string(60, 'z') + "</Name><Cell>3 0 0 0 0</Cell>" + content + "</Zone>"},
    };
    for (const row& r : rows) {
        worldpack_world world;
        worldpack_world_files files;
        files.loose.push_back({"kept", {1}});
        std::string error;
        ASSERT_TRUE(worldpack_read_world(r.world, grid + r.zones + "</Table></root>", world, error)) << error;
        EXPECT_FALSE(worldpack_write_world(world, files, error)) << r.why;
        EXPECT_FALSE(error.empty()) << r.why;
        EXPECT_EQ(files.loose.size(), 1u) << r.why << ": the output is left as it was";
    }
}

// A constraint template written in a zone's description reaches the zone's
// mover-constraint block and reads back through the physics layer's reader
// as it was described; what that reader would refuse is refused before.
TEST(world_build, described_constraint_templates_come_back_through_the_physics_reader)
{
    const std::string head =
        std::string(k_world_build_grid) + "<Zone><Name>0000</Name><Cell>3 0 0 0 0</Cell><Content><Type>1</Type>";
    const std::string tail = "</Content></Zone></Table></root>";
    const std::string described =
        "<Constraint><Kind>2</Kind><Params>-0.5 0.5 0.8 -0.2 0.3 4</Params><Breakable>50</Breakable>"
        "<Malleable>0.25</Malleable><PivotA>1 2 3</PivotA><RotationA>0 0.70710678 0 0.70710678</RotationA>"
        "<PivotB>-1 0 0.5</PivotB></Constraint>"
        "<Constraint><Kind>0</Kind></Constraint>";
    worldpack_world world;
    std::string error;
    ASSERT_TRUE(worldpack_read_world("w", head + described + tail, world, error)) << error;
    ASSERT_EQ(world.zones.size(), 1u);
    worldpack_zone_data files;
    ASSERT_TRUE(worldpack_write_zone(world.zones[0], files, error)) << error;
    zone_section s;
    ASSERT_TRUE(zone_section_find(files.fast_data.data(), files.fast_data.size(), ZONE_SECTION_MOVER_CONSTRAINTS, &s));
    hkp_cntd_view view;
    ASSERT_TRUE(hkp_cntd_read(files.fast_data.data() + s.offset, s.size, view));
    ASSERT_EQ(view.templates.size(), 2u);
    const hkp_constraint_template& ragdoll = view.templates[0];
    EXPECT_EQ(ragdoll.kind, HKP_CONSTRAINT_RAGDOLL);
    EXPECT_EQ(ragdoll.flags, 3u) << "breakable and malleable";
    const float params[6] = {-0.5f, 0.5f, 0.8f, -0.2f, 0.3f, 4.0f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(ragdoll.params[i], params[i]) << i;
    }
    EXPECT_FLOAT_EQ(ragdoll.threshold, 50.0f);
    EXPECT_FLOAT_EQ(ragdoll.strength, 0.25f);
    EXPECT_FLOAT_EQ(ragdoll.pivot_a.z, 3.0f);
    EXPECT_FLOAT_EQ(ragdoll.rotation_a.y, 0.70710678f);
    EXPECT_FLOAT_EQ(ragdoll.pivot_b.x, -1.0f);
    EXPECT_FLOAT_EQ(ragdoll.rotation_b.w, 1.0f) << "an unnamed frame turns nothing";
    EXPECT_EQ(view.templates[1].kind, HKP_CONSTRAINT_HINGE);
    EXPECT_EQ(view.templates[1].flags, 0u);

    struct row {
        const char* why;
        const char* constraint;
        bool read;  // the description reads; the zone writer refuses it
    };
    const row rows[] = {
        {"a kind past the ragdoll", "<Constraint><Kind>3</Kind></Constraint>", false},
        {"a limited hinge without its three numbers", "<Constraint><Kind>1</Kind><Params>1 2</Params></Constraint>",
         false},
        {"a threshold that is no number", "<Constraint><Kind>0</Kind><Breakable>x</Breakable></Constraint>", false},
        {"a rotation of zero", "<Constraint><Kind>0</Kind><RotationB>0 0 0 0</RotationB></Constraint>", true},
        {"a pivot past the floats", "<Constraint><Kind>0</Kind><PivotA>1e39 0 0</PivotA></Constraint>", true},
    };
    for (const row& r : rows) {
        worldpack_world bad;
        EXPECT_EQ(worldpack_read_world("w", head + r.constraint + tail, bad, error), r.read) << r.why;
        if (r.read) {
            worldpack_zone_data refused;
            EXPECT_FALSE(worldpack_write_zone(bad.zones[0], refused, error)) << r.why;
            EXPECT_NE(error.find("constraint template 0"), std::string::npos) << r.why << ": " << error;
        }
    }
}

}  // namespace
