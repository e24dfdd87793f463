// The zone file readers over zones written by worldpack: the header check,
// the section chain and each payload reader, with the bounds a hostile file
// would break, a truncation and byte-flip sweep, and the rule that a refusal
// changes nothing.
#include "game/level/zone_sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/gamewide/time_of_day_level.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_test_block.h"
#include "game/level/zone_test_world.h"
#include "lib/jolib/util/math/plane.h"
#include "support/byte_image.h"
#include "support/debug_capture.h"
#include "worldpack/worldpack_zone.h"

namespace {

worldpack_zone_data zs_write(const worldpack_zone& zone)
{
    worldpack_zone_data files;
    std::string error;
    EXPECT_TRUE(worldpack_write_zone(zone, files, error)) << error;
    return files;
}

zone_section zs_find(const std::vector<uint8_t>& data, uint32_t id)
{
    zone_section s;
    EXPECT_TRUE(zone_section_find(data.data(), data.size(), id, &s)) << std::hex << id;
    return s;
}

TEST(zone_header_check, AcceptsVersions27To29AndAsksForARecrunchOtherwise)
{
    const struct {
        uint32_t version;
        bool accepted;
    } rows[] = {{26, false}, {27, true}, {28, true}, {29, true}, {30, false}};
    for (const auto& r : rows) {
        zone_test_block f(worldpack_zone_header(3, r.version, {"m", "m.lmeshx"}));
        debug_error_capture capture;
        zone_header* const h = zone_header_check("zz", f.data, f.size);
        EXPECT_EQ(h != nullptr, r.accepted) << r.version;
        if (r.accepted) {
            EXPECT_TRUE(capture.lines.empty());
            EXPECT_EQ(h->zone_type, 3);
            ASSERT_NE(h->references, nullptr);
            EXPECT_STREQ(zone_header_name(h, zone_reference_name_index(h->references[0])), "m.lmeshx");
            EXPECT_EQ(zone_header_name(h, 2), nullptr);
        } else {
            const std::string expected =
                "Zone file version (zz) is " + std::to_string(r.version) + ".  It should be between 27 and 29.";
            EXPECT_NE(capture.lines.find(expected), std::string::npos) << capture.lines;
        }
    }
}

TEST(zone_header_check, RefusesHeadersThatDoNotHold)
{
    const std::vector<uint8_t> good = worldpack_zone_header(3, 29, {"m", "m.lmeshx"});
    const size_t h = 48;  // the zone header after the versioned header of these names
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<row> rows;
    rows.push_back({"magic", good});
    rows.back().bytes[h] = 'X';
    rows.push_back({"references past the end", good});
    poke<uint16_t>(rows.back().bytes, h + offsetof(zone_header, reference_count), 2);
    rows.push_back({"reference to no name", good});
    poke<uint16_t>(rows.back().bytes, h + 88 + 12, 2);
    rows.push_back({"no zone header", std::vector<uint8_t>(good.begin(), good.begin() + h + 40)});
    rows.push_back({"versioned header cut", std::vector<uint8_t>(good.begin(), good.begin() + 40)});
    for (const row& r : rows) {
        zone_test_block f(r.bytes);
        debug_error_capture capture;
        EXPECT_EQ(zone_header_check("zz", f.data, f.size), nullptr) << r.what;
        EXPECT_FALSE(capture.lines.empty()) << r.what;
    }
}

TEST(zone_sections, TheChainOfTheSingleZoneFindsEverySectionAndRefusesABrokenOne)
{
    const worldpack_zone_data files = zs_write(zone_test_tw_zone("dflt"));
    zone_test_block fast(files.fast_data);
    ASSERT_TRUE(zone_sections_check("dflt", fast.data, fast.size));
    for (const uint32_t id : {ZONE_SECTION_MOVER_CONSTRAINTS, ZONE_SECTION_CRUNCHED_REF_GEOM, ZONE_SECTION_OBJECTS,
                              ZONE_SECTION_WATER_VOLUMES, ZONE_SECTION_PARKING, ZONE_SECTION_FADING_GRID}) {
        zone_section s;
        ASSERT_TRUE(zone_section_find(fast.data, fast.size, id, &s)) << std::hex << id;
        EXPECT_EQ(s.offset % 16, 0u);
        EXPECT_LE(s.offset + s.size, fast.size);
    }
    zone_section s;
    EXPECT_FALSE(zone_section_find(fast.data, fast.size, ZONE_SECTION_NAVMESH, &s));

    // A payload size past the end, and one that would wrap the next start.
    for (const uint64_t size : {uint64_t{fast.size}, ~uint64_t{0} - 8}) {
        std::vector<uint8_t> bad = files.fast_data;
        poke<uint64_t>(bad, 4, size);
        zone_test_block f(bad);
        debug_error_capture capture;
        EXPECT_FALSE(zone_sections_check("dflt", f.data, f.size));
        EXPECT_NE(capture.lines.find("zone dflt, Mover constraints"), std::string::npos) << capture.lines;
    }
}

TEST(zone_triggers, ReadsTheDefinitionsWithTheirTreesAndNames)
{
    const worldpack_zone_data files = zs_write(zone_test_tw_zone("awld_compact"));
    zone_test_block fast(files.fast_data);
    const zone_section s = zs_find(fast.bytes(), ZONE_SECTION_INTERIOR_TRIGGERS);
    zone_trigger_records run{};
    ASSERT_TRUE(zone_triggers_read("awld_compact", fast.data, fast.size, s, &run));
    ASSERT_EQ(run.count, 2u);
    const zone_trigger_definition& a = run.definitions[0];
    EXPECT_EQ(a.kind, 8u);
    EXPECT_STREQ(run.base + a.name_offset, "int01!");
    EXPECT_EQ(a.dependency_count, 1u);
    EXPECT_STREQ(run.base + a.dependency_names_offset, "int01_a");
    EXPECT_EQ(zone_trigger_dependency(a, 0), 0xFFFF);
    ASSERT_NE(a.tree, nullptr);
    EXPECT_TRUE(plane_tree_contains_point(*a.tree, vector3{-30, 4, -30}, 0.0f));
    EXPECT_FALSE(plane_tree_contains_point(*a.tree, vector3{-19, 4, -30}, 0.0f));
    const zone_trigger_definition& b = run.definitions[1];
    EXPECT_STREQ(run.base + b.name_offset, "mall02$");
    EXPECT_EQ(b.dependency_names_offset, ZONE_TRIGGER_NO_NAMES);
    EXPECT_TRUE(plane_tree_contains_point(*b.tree, vector3{50, 6, 50}, 0.0f));
}

TEST(zone_triggers, RefusesBadDefinitionsAndLeavesTheSectionAsItWas)
{
    const worldpack_zone_data files = zs_write(zone_test_tw_zone("awld_compact"));
    const zone_section s = zs_find(files.fast_data, ZONE_SECTION_INTERIOR_TRIGGERS);
    const size_t first = zone_align(s.offset + 2);
    const size_t second = first + sizeof(zone_trigger_definition);
    const size_t trees = zone_align(first + 2 * sizeof(zone_trigger_definition));
    const size_t end = s.offset + s.size;
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
        size_t width;
    };
    const row rows[] = {
        {"count past the section", s.offset, 0xFFFF, 2},
        {"nine dependencies", first + offsetof(zone_trigger_definition, dependency_count), 9, 4},
        {"name past the section", second + offsetof(zone_trigger_definition, name_offset), static_cast<uint32_t>(end),
         4},
        {"name inside the records", second + offsetof(zone_trigger_definition, name_offset),
         static_cast<uint32_t>(first), 4},
        {"dependency name past the section", first + offsetof(zone_trigger_definition, dependency_names_offset),
         static_cast<uint32_t>(end), 4},
        {"tree larger than the section", trees + 4, 0x7FFFFFFF, 4},
        {"tree node naming no plane", trees + k_plane_tree_header_size + 6 * 16, 6, 2},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bad = files.fast_data;
        if (r.width == 2) {
            poke<uint16_t>(bad, r.at, static_cast<uint16_t>(r.value));
        } else {
            poke<uint32_t>(bad, r.at, r.value);
        }
        zone_test_block f(bad);
        zone_trigger_records run{};
        debug_error_capture capture;
        EXPECT_FALSE(zone_triggers_read("awld_compact", f.data, f.size, s, &run)) << r.what;
        EXPECT_NE(capture.lines.find("Interior triggers"), std::string::npos) << r.what;
        EXPECT_EQ(f.bytes(), bad) << r.what;
    }
}

TEST(zone_fading_grid, FixesUpTheWritersGridAndRefusesBadOffsets)
{
    const worldpack_zone_data files = zs_write(zone_test_tw_zone("dflt"));
    const zone_section s = zs_find(files.fast_data, ZONE_SECTION_FADING_GRID);
    const std::vector<uint8_t> payload(files.fast_data.begin() + static_cast<long>(s.offset),
                                       files.fast_data.begin() + static_cast<long>(s.offset + s.size));
    {
        zone_test_block f(payload);
        zone_fading_grid* grid = nullptr;
        ASSERT_TRUE(zone_section_fixup(&grid, f.data, f.size, 2));
        ASSERT_EQ(grid, reinterpret_cast<zone_fading_grid*>(f.data));
        ASSERT_EQ(grid->sub_grid_count, 1u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(grid->sub_grids), f.data + 80);
        // Placements at x -12 and 4, z 6 and 18: from (-20, 0), 3 x 2 cells of 10.
        const zone_grid_level& g = grid->sub_grids[0];
        EXPECT_EQ(g.origin.x, -20.0f);
        EXPECT_EQ(g.width, 3);
        EXPECT_EQ(g.height, 2);
        uint32_t listed = 0;
        for (int c = 0; c < g.width * g.height; ++c) {
            const uint8_t n = static_cast<const uint8_t*>(g.counts)[c];
            for (uint8_t k = 0; k < n; ++k) {
                EXPECT_LT(g.index_list[g.first_index[c] + k], 2);
                ++listed;
            }
        }
        EXPECT_EQ(listed, 2u);
    }
    // With one object fewer than the grid names, bad offsets and sizes: refused, unchanged.
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
        uint64_t objects;
    };
    const row rows[] = {
        {"object index past the zone's objects", 0, 0, 1},
        {"sub-grids past the payload", offsetof(zone_fading_grid, sub_grid_count), 1000, 2},
        {"counts past the payload", offsetof(zone_grid_level, counts), static_cast<uint32_t>(payload.size()), 2},
        {"first indices inside the levels", offsetof(zone_grid_level, first_index), 8, 2},
        {"width past the payload", offsetof(zone_grid_level, width), 100000, 2},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bad = payload;
        if (r.at != 0 || r.value != 0) {
            poke<uint32_t>(bad, r.at, r.value);
        }
        zone_test_block f(bad);
        zone_fading_grid* grid = nullptr;
        EXPECT_FALSE(zone_section_fixup(&grid, f.data, f.size, r.objects)) << r.what;
        EXPECT_EQ(grid, nullptr) << r.what;
        EXPECT_EQ(f.bytes(), bad) << r.what;
    }
    // No sub-grids: only the header is fixed up.
    std::vector<uint8_t> none = payload;
    poke<uint64_t>(none, offsetof(zone_fading_grid, sub_grid_count), 0);
    zone_test_block f(none);
    zone_fading_grid* grid = nullptr;
    ASSERT_TRUE(zone_section_fixup(&grid, f.data, f.size, 2));
    EXPECT_EQ(grid->sub_grid_count, 0u);
    EXPECT_NE(grid->whole.counts, nullptr);
}

TEST(zone_water_volumes, ReadsTheBoxAndRefusesATreeOfAnotherSize)
{
    const worldpack_zone_data files = zs_write(zone_test_tw_zone("dflt"));
    const zone_section s = zs_find(files.fast_data, ZONE_SECTION_WATER_VOLUMES);
    {
        zone_test_block f(files.fast_data);
        zone_water_section water{};
        ASSERT_TRUE(zone_water_volumes_read("dflt", f.data, f.size, s, &water));
        ASSERT_EQ(water.count, 1u);
        const zone_water_volume* v = water.at(0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->centre[0], 30.0f);
        EXPECT_EQ(zone_water_top(*v), 0.0f);
        EXPECT_EQ(v->vertices, nullptr);
        ASSERT_NE(v->body, nullptr);
        EXPECT_EQ(v->body->surface_kind, 1u);
        ASSERT_NE(v->tree, nullptr);
        EXPECT_TRUE(plane_tree_contains_point(*v->tree, vector3{30, -1, 30}, 0.0f));
        EXPECT_EQ(v->physics_id, -1);
    }
    const size_t table = zone_align(s.offset + 4);
    const size_t record = peek<uint32_t>(files.fast_data, table);
    struct row {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const row rows[] = {
        {"stored tree size", record + offsetof(zone_water_volume, plane_tree_size), 32},
        {"count", s.offset, 3},
        {"record past the section", table, static_cast<uint32_t>(s.offset + s.size)},
        {"record over the offsets", table, static_cast<uint32_t>(s.offset)},
        {"tree before the body", record + offsetof(zone_water_volume, tree), static_cast<uint32_t>(record)},
        {"vertices past the section", record + offsetof(zone_water_volume, vertex_count), 1000},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bad = files.fast_data;
        poke<uint32_t>(bad, r.at, r.value);
        if (std::strcmp(r.what, "vertices past the section") == 0) {
            poke<uint32_t>(bad, record + offsetof(zone_water_volume, vertices), static_cast<uint32_t>(record));
        }
        zone_test_block f(bad);
        zone_water_section water{};
        debug_error_capture capture;
        EXPECT_FALSE(zone_water_volumes_read("dflt", f.data, f.size, s, &water)) << r.what;
        EXPECT_EQ(f.bytes(), bad) << r.what;
    }
}

TEST(zone_placements, ChecksTheWritersSectionAndRefusesEachBound)
{
    const worldpack_zone_data files = zs_write(zone_test_tw_zone("dflt"));
    const zone_section s = zs_find(files.fast_data, ZONE_SECTION_CRUNCHED_REF_GEOM);
    {
        zone_test_block f(files.fast_data);
        zone_placements_view v;
        ASSERT_TRUE(zone_placements_check("dflt", f.data, f.size, s, 4, &v));
        EXPECT_EQ(v.count, 2u);
        EXPECT_STREQ(v.blob + get_le32(&v.objects[1].name), "lost_b");
        EXPECT_EQ(v.mesh_entries[1].name_index, 1u);
        EXPECT_EQ(v.index_count, 2u);
        EXPECT_EQ(v.batch_count, 1u);
        EXPECT_EQ(v.slots[0], 0xFFFF);
        ASSERT_EQ(v.link_count, 1u);
        EXPECT_EQ(v.links[0].object_index, 1);
    }
    const uint64_t blob = peek<uint64_t>(files.fast_data, s.offset + 8);
    const size_t entries = zone_align(s.offset + 16 + blob);
    const size_t objects = zone_align(entries + 2 * sizeof(zone_mesh_entry));
    const size_t indices = zone_align(objects + 2 * sizeof(c_object));
    const size_t batches = zone_align(indices + 8 + 2 * 4);
    struct row {
        const char* what;
        size_t at;
        uint64_t value;
        uint32_t names;
    };
    const row rows[] = {
        {"N past the section", s.offset, uint64_t{1} << 60, 4},
        {"B past the section", s.offset + 8, s.size, 4},
        {"name past the blob", objects + offsetof(c_object, name), blob, 4},
        {"mesh naming no name", entries, 4, 4},
        {"fewer names than the meshes", 0, 0, 1},
        {"collision index past N", indices + 8, 2, 4},
        {"more indices than one batch takes", batches, 0, 4},
        {"batch count past the section", batches, uint64_t{1} << 40, 4},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bad = files.fast_data;
        if (r.at != 0) {
            if (r.at == indices + 8) {
                poke<uint32_t>(bad, r.at, static_cast<uint32_t>(r.value));
            } else {
                poke<uint64_t>(bad, r.at, r.value);
            }
        }
        zone_test_block f(bad);
        zone_placements_view v;
        debug_error_capture capture;
        EXPECT_FALSE(zone_placements_check("dflt", f.data, f.size, s, r.names, &v)) << r.what;
        EXPECT_NE(capture.lines.find("zone dflt, Crunched ref geom"), std::string::npos) << r.what;
    }
}

TEST(zone_material_maps, IndicesTakeTheirMaterialsRenderIdAndThoseBeyondTheDefault)
{
    uint32_t slots[] = {1, 0, 2, 0xFFFFFFFFu};
    const uint16_t render_ids[] = {12, 0xFFFF};  // the second material was not taken
    zone_material_map_remap(slots, 4, render_ids, 2);
    EXPECT_EQ(slots[0], 0xFFFFu);
    EXPECT_EQ(slots[1], 12u);
    EXPECT_EQ(slots[2], material_default_id());
    EXPECT_EQ(slots[3], material_default_id());
}

TEST(zone_lod, OnlyVersion2WithItsMagicAndCountsInsideTheSection)
{
    // One "Supplemental LOD" section holding just its 128-byte header.
    std::vector<uint8_t> file(32 + sizeof(zone_lod_header), 0);
    poke<uint32_t>(file, 0, ZONE_SECTION_SUPPLEMENTAL_LOD);
    poke<uint64_t>(file, 4, sizeof(zone_lod_header));
    const size_t h = 32;
    struct row {
        const char* what;
        uint32_t magic;
        uint32_t version;
        uint32_t instances;
        bool accepted;
    };
    const row rows[] = {
        {"version 2", ZONE_LOD_MAGIC, 2, 0, true},
        {"version 1", ZONE_LOD_MAGIC, 1, 0, false},
        {"version 3", ZONE_LOD_MAGIC, 3, 0, false},
        {"wrong magic", 0xA58137C9u, 2, 0, false},
        {"instances past the section", ZONE_LOD_MAGIC, 2, 1, false},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bytes = file;
        poke<uint32_t>(bytes, h, r.magic);
        poke<uint32_t>(bytes, h + 4, r.version);
        poke<uint32_t>(bytes, h + offsetof(zone_lod_header, instance_count), r.instances);
        zone_test_block f(bytes);
        zone_section s;
        ASSERT_TRUE(zone_section_find(f.data, f.size, ZONE_SECTION_SUPPLEMENTAL_LOD, &s));
        debug_error_capture capture;
        EXPECT_EQ(zone_lod_check("lod", f.data, s), r.accepted) << r.what;
    }
}

// Runs every reader over a zone data file as the load would, on an exact
// copy; false when the chain or a reader refuses.
bool zs_read_all(const std::vector<uint8_t>& bytes)
{
    zone_test_block f(bytes);
    if (!zone_sections_check("sweep", f.data, f.size)) {
        return false;
    }
    bool ok = true;
    zone_section s;
    if (zone_section_find(f.data, f.size, ZONE_SECTION_CRUNCHED_REF_GEOM, &s)) {
        zone_placements_view v;
        ok &= zone_placements_check("sweep", f.data, f.size, s, 4, &v);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_WATER_VOLUMES, &s)) {
        zone_water_section w{};
        ok &= zone_water_volumes_read("sweep", f.data, f.size, s, &w);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_INTERIOR_TRIGGERS, &s)) {
        zone_trigger_records r{};
        ok &= zone_triggers_read("sweep", f.data, f.size, s, &r);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_FADING_GRID, &s)) {
        zone_fading_grid* g = nullptr;
        ok &= zone_section_fixup(&g, f.data + s.offset, s.size, 2);
    }
    return ok;
}

TEST(zone_sections, SurviveTruncationAndFlippedHeaderBytes)
{
    debug_error_capture quiet;
    for (const worldpack_zone& zone : {zone_test_tw_zone("dflt"), zone_test_tw_zone("awld_compact")}) {
        const worldpack_zone_data files = zs_write(zone);
        ASSERT_TRUE(zs_read_all(files.fast_data)) << zone.name;
        for (size_t cut = 0; cut < files.fast_data.size(); cut += 16) {
            zs_read_all(
                std::vector<uint8_t>(files.fast_data.begin(), files.fast_data.begin() + static_cast<long>(cut)));
        }
        // Every byte of every section header, and of the zone header file.
        std::vector<size_t> headers;
        for (uint64_t at = 0; at < files.fast_data.size();) {
            headers.push_back(at);
            at = zone_align(at + 32 + peek<uint64_t>(files.fast_data, at + 4));
        }
        for (const size_t h : headers) {
            for (size_t i = 0; i < 32; ++i) {
                std::vector<uint8_t> bad = files.fast_data;
                bad[h + i] ^= 0xFF;
                zs_read_all(bad);
            }
        }
        for (size_t i = 0; i < files.fast_header.size(); ++i) {
            std::vector<uint8_t> bad = files.fast_header;
            bad[i] ^= 0xFF;
            zone_test_block f(bad);
            zone_header_check("sweep", f.data, f.size);
        }
    }
}

}  // namespace
