// What the world tests need of the streaming system and the cache folder:
// a fixture over a content folder whose file layer also searches packfiles
// (in memory and on disk), the always-loaded container type and the zone file class (registered by
// hand, not through the game's table), and the packfile image of a world
// that holds the zone files worldpack writes for it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content_write/packfile_write.h"
#include "game/gamewide/packfile_table.h"
#include "game/level/world_layout.h"
#include "game/level/zone_test_world.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_test_support.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "worldpack/worldpack_world.h"
#include "worldpack/worldpack_write.h"

// Type 27 ("Level Always Loaded") on the test allocator and class 29 ("Zone
// (fast)") with the given load and unload hooks.
inline void world_test_register_zone_types(v_allocator* permanent, stream2_prim_load_fn load = nullptr,
                                           stream2_prim_unload_fn unload = nullptr,
                                           stream2_container_hook always_unload = nullptr)
{
    stream2_container_type_desc always;
    always.id = 27;
    always.name = "Level Always Loaded";
    always.default_allocator = TEST_ALLOCATOR;
    always.unload = always_unload;
    ASSERT_TRUE(stream2_container_type_register(&always, permanent));
    stream2_prim_type_desc zone;
    zone.id = 29;
    zone.name = "Zone (fast)";
    zone.cpu_extension[0] = ".czn_pc";
    zone.gpu_extension[0] = ".gzn_pc";
    zone.cpu_alignment = 16;  // as the game's table: the zone readers need it
    zone.gpu_alignment = 16;
    zone.flags = STREAM2_PTYPE_GPU_BLOCK;
    zone.load = load;
    zone.unload = unload;
    ASSERT_TRUE(stream2_prim_type_register(&zone, permanent));
}

// The other types of the containers and files a written world defines:
// zone container types 29 to 32 on the test allocator (with the hooks
// given), level meshes, the "Buffer" (no file data) and the two zone
// headers; with `slow`, also "Zone (slow)".
inline void world_test_register_world_types(v_allocator* permanent, bool slow,
                                            stream2_container_callback load = nullptr,
                                            stream2_container_hook unload = nullptr)
{
    for (const auto& [id, name] : {std::pair<uint8_t, const char*>{29, "Zone"},
                                   {30, "Zone (High LOD)"},
                                   {31, "Interior zone"},
                                   {32, "Large interior zone"}}) {
        stream2_container_type_desc type;
        type.id = id;
        type.name = name;
        type.default_allocator = TEST_ALLOCATOR;
        type.load = load;
        type.unload = unload;
        ASSERT_TRUE(stream2_container_type_register(&type, permanent));
    }
    for (const auto& [id, name] : {std::pair<uint8_t, const char*>{30, "Zone (slow)"},
                                   {31, "Level Mesh"},
                                   {39, "Buffer"},
                                   {44, "Zone header (fast)"},
                                   {45, "Zone header (slow)"}}) {
        if (id == 30 && !slow) {
            continue;
        }
        stream2_prim_type_desc prim;
        prim.id = id;
        prim.name = name;
        prim.cpu_alignment = 16;
        prim.flags = id == 39 ? STREAM2_PTYPE_NO_FILE_DATA : 0;
        ASSERT_TRUE(stream2_prim_type_register(&prim, permanent));
    }
}

// The packfiles and layout file of a world as the world build writes them
// from its description data/world/<world>.xtbl: the sample world
// "kmz_city", or the single-zone world "tw".
inline void world_test_written_world(const char* world, worldpack_world_files* out)
{
    worldpack_world described;
    std::string error;
    ASSERT_TRUE(worldpack_read_world_file(zone_test_world_source(world), described, error)) << error;
    ASSERT_TRUE(worldpack_write_world(described, *out, error)) << error;
}

inline void world_test_sample_world(worldpack_world_files* out)
{
    world_test_written_world("kmz_city", out);
}

// A packfile image of the files.
inline void world_test_packfile(const std::vector<worldpack_zone_file>& files, std::vector<uint8_t>* image)
{
    std::vector<packfile_write_entry> entries;
    for (const worldpack_zone_file& f : files) {
        entries.push_back({f.name, f.data});
    }
    std::string error;
    ASSERT_TRUE(packfile_write(entries, {}, image, &error)) << error;
}

// A packfile image holding the world's zone files (by default only its
// always-loaded zone).
inline void world_test_zone_packfile(const char* world, std::vector<uint8_t>* image,
                                     const std::vector<std::string>& zones = {"awld"})
{
    std::vector<worldpack_zone_file> files;
    std::string error;
    ASSERT_TRUE(worldpack_zone_files(world, "", zones, files, error)) << error;
    world_test_packfile(files, image);
}

class world_stream_fixture : public stream2_fixture {
protected:
    void SetUp() override
    {
        stream2_fixture::SetUp();
        restart_with_packfiles();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false));
        xml_table_set_pool_manager(common_page_pool());
        world_grid_reset();
    }
    void TearDown() override
    {
        world_layout_unload();
        world_grid_reset();
        world_zone_names_clear();
        xml_table_set_pool_manager(nullptr);
        stream2_fixture::TearDown();
    }
    // cache/<packfile>.qpf_pc with the world's zone files, mounted.
    void write_world_packfile(const char* world, const std::string& packfile,
                              const std::vector<std::string>& zones = {"awld"})
    {
        std::vector<uint8_t> image;
        world_test_zone_packfile(world, &image, zones);
        write_file("cache/" + packfile + ".qpf_pc", image);
        ASSERT_TRUE(packfile_table_mount_named(packfile.c_str(), nullptr, false, nullptr, nullptr));
    }
};
