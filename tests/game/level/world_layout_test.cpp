// The world layout file: layouts written by worldpack (or patched from its
// output) read into the grid record, the derived values, and the checks
// that refuse grids the stream layers cannot cut into cells; the world's
// packfiles, written by the packfile writer, and the names refused before a
// path is built.
#include "game/level/world_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/gamewide/packfile_table.h"
#include "game/level/city_zone.h"
#include "game/level/loaded_zones.h"
#include "game/level/stream_layers.h"
#include "game/level/world_streamer.h"
#include "game/level/world_test_files.h"
#include "game/level/world_zones.h"
#include "game/level/zone_files.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_allocator.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_test_support.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "support/packfile_dir.h"
#include "worldpack/worldpack_source.h"
#include "worldpack/worldpack_write.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// The nine keys of a 25 x 25 world of 320 x 280 zones.
pairs default_keys()
{
    return {{"zone_width", "320"},     {"zone_height", "280"}, {"trigger_grow_x", "120"},
            {"trigger_grow_z", "120"}, {"num_zones_x", "25"},  {"num_zones_z", "25"},
            {"max_city_x", "2000"},    {"max_city_y", "2000"}, {"max_city_z", "2000"}};
}

pairs with(pairs keys, const std::string& key, const std::string& value)
{
    for (auto& [k, v] : keys) {
        if (k == key) {
            v = value;
        }
    }
    return keys;
}

std::string written(const pairs& keys)
{
    worldpack_layout layout{keys};
    std::string text;
    std::string error;
    EXPECT_TRUE(worldpack_write_layout(layout, text, error)) << error;
    return text;
}

class layout : public ::testing::Test {
protected:
    void SetUp() override { xml_table_set_pool_manager(common_page_pool()); }
    void TearDown() override { xml_table_set_pool_manager(nullptr); }

    bool read(std::string text, world_grid_settings* out)
    {
        return world_layout_read_from_memory(text.data(), text.size(), out);
    }
};

TEST_F(layout, the_default_keys_read_with_their_derived_values)
{
    world_grid_settings g;
    g.zone_width = -1.0f;
    ASSERT_TRUE(read(written(default_keys()), &g));
    EXPECT_EQ(g.zone_width, 320.0f);
    EXPECT_EQ(g.zone_height, 280.0f);
    EXPECT_EQ(g.num_zones_x, 25);
    EXPECT_EQ(g.num_zones_z, 25);
    EXPECT_EQ(g.half_width, 160.0f);
    EXPECT_EQ(g.half_depth, 140.0f);
    EXPECT_EQ(g.brick_width, 479.5f);
    EXPECT_EQ(g.brick_depth, 559.5f);
    EXPECT_EQ(g.brick_height, 4000.0f);
    EXPECT_TRUE(world_layout_valid(g, nullptr));
}

TEST_F(layout, a_layout_giving_only_the_columns_reads_zero_elsewhere_and_is_refused)
{
    world_grid_settings g;
    ASSERT_TRUE(read(written({{"num_zones_x", "4"}}), &g));
    EXPECT_EQ(g.num_zones_x, 4);
    EXPECT_EQ(g.num_zones_z, 0);
    EXPECT_EQ(g.brick_depth, -0.5f) << "derived from what was read";
    for (const float v : {g.zone_width, g.zone_height, g.trigger_grow_x, g.trigger_grow_z, g.max_city_x, g.max_city_y,
                          g.max_city_z, g.half_width, g.brick_height}) {
        EXPECT_EQ(v, 0.0f);
    }
    const char* why = nullptr;
    EXPECT_FALSE(world_layout_valid(g, &why));
    EXPECT_STREQ(why, "zone_width");
}

// Texts the reader cannot take: it answers false and leaves the record.
TEST_F(layout, texts_that_are_not_a_layout_are_refused)
{
    const std::string good = written(default_keys());
    const std::vector<std::string> cases = {
        "",
        "not xml at all",
        "<root><Table><zone_width>320</zone_width>",  // cut short
        good.substr(0, good.size() / 2),
        "<root><zone_width>320</zone_width></root>",  // no table
        written(with(default_keys(), "num_zones_x", "4294967297")),
        written(with(default_keys(), "num_zones_z", "0x100000001")),
        written(with(default_keys(), "num_zones_x", "-2147483649")),
    };
    for (const std::string& text : cases) {
        world_grid_settings g;
        g.zone_width = 7.0f;
        EXPECT_FALSE(read(text, &g)) << text;
        EXPECT_EQ(g.zone_width, 7.0f) << text;
    }
}

// Layouts that read but describe no grid the layers can stream.
TEST_F(layout, grids_the_layers_cannot_cut_are_refused)
{
    struct row {
        const char* key;
        const char* value;
        const char* why;   // null: accepted
        const char* rows;  // num_zones_z, when the row changes it
    };
    const row rows[] = {
        {"zone_width", "abc", "zone_width", nullptr},
        {"zone_height", "nan", "zone_height", nullptr},
        {"max_city_x", "1.0e39", "max_city_x", nullptr},  // reads as infinite
        {"max_city_y", "0", "max_city_y", nullptr},
        {"max_city_z", "-600", "max_city_z", nullptr},
        {"zone_width", "-320", "zone_width", nullptr},
        {"num_zones_x", "0", "num_zones_x", nullptr},
        {"num_zones_z", "-3", "num_zones_z", nullptr},
        {"num_zones_x", "2147483647", "num_zones_x * num_zones_z", nullptr},
        {"num_zones_x", "8193", "num_zones_x * num_zones_z", "1"},
        {"num_zones_x", "46", "num_zones_x * num_zones_z", "45"},  // 4 x 46 x 45 = 8,280
        {"num_zones_x", "45", nullptr, "45"},                      // 4 x 45 x 45 = 8,100
        {"trigger_grow_x", "0", nullptr, nullptr},                 // held, never consulted
    };
    for (const row& r : rows) {
        pairs keys = with(default_keys(), r.key, r.value);
        if (r.rows != nullptr) {
            keys = with(keys, "num_zones_z", r.rows);
        }
        world_grid_settings g;
        ASSERT_TRUE(read(written(keys), &g)) << r.key << "=" << r.value;
        const char* why = "unset";
        EXPECT_EQ(world_layout_valid(g, &why), r.why == nullptr) << r.key << "=" << r.value;
        if (r.why != nullptr) {
            EXPECT_STREQ(why, r.why) << r.key << "=" << r.value;
        } else {
            EXPECT_EQ(why, nullptr);
        }
    }
}

TEST_F(layout, the_sample_grid_source_writes_its_layout)
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../data/world/grid3.xtbl";
    std::ifstream in(path, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    worldpack_layout parsed;
    std::string error;
    ASSERT_TRUE(worldpack_read_layout(source, parsed, error)) << error;
    std::string text;
    ASSERT_TRUE(worldpack_write_layout(parsed, text, error)) << error;
    world_grid_settings g;
    ASSERT_TRUE(read(text, &g));
    EXPECT_EQ(g.num_zones_x, 3);
    EXPECT_EQ(g.num_zones_z, 3);
    EXPECT_EQ(g.max_city_x, 600.0f);
    EXPECT_TRUE(world_layout_valid(g, nullptr));
}

TEST(layout_writer, refuses_what_the_file_cannot_hold)
{
    const pairs cases[] = {
        {{"zone_depth", "280"}},
        {{"num_zones_x", "3"}, {"num_zones_x", "4"}},
        {{"zone_width", "3<20"}},
        {{"zone_width", "&amp;"}},
    };
    for (const pairs& keys : cases) {
        std::string out = "kept";
        std::string error;
        EXPECT_FALSE(worldpack_write_layout(worldpack_layout{keys}, out, error)) << keys[0].first;
        EXPECT_EQ(out, "kept");
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace

namespace {

class world_packfiles : public packfile_dir_test {};

TEST_F(world_packfiles, single_zone_worlds_and_refused_names)
{
    write_archive("cache/grid3~dflt.qpf_pc", {{"grid3~dflt.txt", {1, 2, 3}}});
    write_archive("cache/city.qpf_pc", {{"city.txt", {4, 5, 6}}});
    struct row {
        const char* world;
        bool single;
        bool exists;
    };
    const row rows[] = {
        {"grid3", true, true},        {"city", false, true},     {"nowhere", false, false}, {"../grid3", false, false},
        {"/tmp/grid3", false, false}, {"c:grid3", false, false}, {"", false, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(world_is_single_zone(r.world), r.single) << r.world;
        EXPECT_EQ(world_packfile_exists(r.world), r.exists) << r.world;
    }
    const std::string long_name(70, 'g');
    write_archive("cache/" + long_name + "~dflt.qpf_pc", {{"g.txt", {1}}});
    EXPECT_FALSE(world_is_single_zone(long_name.c_str())) << "too long for the streamer's name";
}

}  // namespace

namespace {

// The streaming system over a content folder whose file layer also searches
// packfiles (held in memory and on disk), and the world packfile of each
// world the tests load, holding its always-loaded zone file: the layout
// build trawls it and compacts it into "awld_compact".
class world_layout_load_test : public world_stream_fixture {
protected:
    void SetUp() override
    {
        world_stream_fixture::SetUp();
        m_temp_block.resize(8u << 20);
        load_temp.init(m_temp_block.data(), m_temp_block.size(), "temp", 16, 0);
        m_global_block.resize(8u << 20);
        global.init(m_global_block.data(), m_global_block.size(), "global", 16, 0);
        world_test_register_zone_types(&permanent);
        for (const char* world : {"city", "grid3"}) {
            write_world_packfile(world, world);
        }
    }
    void write_layout(const char* world, const pairs& keys) const
    {
        const std::string text = written(keys);
        write_file(std::string(world) + ".wlayoutx", std::vector<uint8_t>(text.begin(), text.end()));
    }
    void write_archive(const std::string& name, const std::vector<worldpack_zone_file>& files) const
    {
        std::vector<uint8_t> image;
        world_test_packfile(files, &image);
        write_file(name, image);
    }

    mempool load_temp;
    mempool global;  // the layers and the texture requests

private:
    std::vector<uint8_t> m_temp_block;
    std::vector<uint8_t> m_global_block;
};

TEST_F(world_layout_load_test, no_file_gives_the_default_grid_and_missing_packfiles_are_reported)
{
    streaming_detail_set_level(100);
    const uint32_t warnings = debug_warning_count();
    ASSERT_TRUE(world_layout_load("city", &load_temp, &global));
    const world_grid_settings& g = world_grid();
    EXPECT_EQ(g.num_zones_x, 25);
    EXPECT_EQ(g.num_zones_z, 25);
    EXPECT_EQ(g.zone_width, 320.0f);
    EXPECT_EQ(g.zone_height, 280.0f);
    EXPECT_EQ(g.half_width, 160.0f);
    EXPECT_EQ(g.half_depth, 140.0f);
    EXPECT_EQ(g.brick_width, 479.5f);
    EXPECT_EQ(g.brick_depth, 559.5f);
    EXPECT_EQ(g.brick_height, 4000.0f);
    EXPECT_EQ(debug_warning_count(), warnings + 4) << "high_mips_0, _1, cubemaps_0 and _1";
    EXPECT_FALSE(world_layout_reduced_detail());
    ASSERT_NE(texture_streamer_get(), nullptr);
    EXPECT_EQ(texture_streamer_get()->max_textures, 3000u);
    EXPECT_EQ(texture_streamer_get()->budget_bytes, 199229440u);
    ASSERT_NE(world_streamer_get()->layers[3], nullptr) << "the layout build made the layers";
    EXPECT_TRUE(global.owns(world_streamer_get()->layers[3]));
    // The zone file of the world packfile, trawled into the compact
    // container, which the always-loaded layer holds.
    const stream2_container* const compact = stream2_container_find("awld_compact");
    ASSERT_NE(compact, nullptr);
    ASSERT_EQ(compact->prim_count, 1);
    EXPECT_STREQ(stream2_container_prim(compact, 0)->name, "city~fawld.czn_pc");
    EXPECT_EQ(world_streamer_get()->layers[0]->tables[0].entries[0]->slots[0], compact);

    // Reduced detail mounts only the first of each pair; a cube-map packfile
    // without its container list is reported and the load goes on.
    write_archive("cache/cubemaps_0.qpf_pc", {{"cubemaps_0.txt", {1}}});
    world_layout_unload();
    streaming_detail_set_level(50);
    load_temp.release_all();
    const uint32_t before = debug_warning_count();
    ASSERT_TRUE(world_layout_load("city", &load_temp, &global));
    EXPECT_EQ(debug_warning_count(), before + 2) << "high_mips_0 and cubemap_0_containers";
    EXPECT_TRUE(world_layout_reduced_detail());
    streaming_detail_set_level(100);
}

TEST_F(world_layout_load_test, a_single_zone_world_is_one_cell_around_the_origin)
{
    write_world_packfile("arena", "arena~dflt");
    ASSERT_TRUE(world_layout_load("arena", &load_temp, &global));
    const world_grid_settings& g = world_grid();
    EXPECT_EQ(g.num_zones_x, 1);
    EXPECT_EQ(g.num_zones_z, 1);
    EXPECT_EQ(g.zone_width, 4000.0f);
    EXPECT_EQ(g.zone_height, 4000.0f);
    vector3 min{};
    vector3 max{};
    world_zone_cell_bounds(0, 0, &min, &max);
    EXPECT_EQ(min.x, -2000.0f);
    EXPECT_EQ(max.x, 2000.0f);
    EXPECT_EQ(min.z, -2000.0f);
    EXPECT_EQ(max.z, 2000.0f);
    EXPECT_TRUE(world_streamer_get()->single_zone);
}

TEST_F(world_layout_load_test, a_layout_file_is_read_and_a_bad_one_leaves_the_grid_alone)
{
    write_layout("grid3", with(with(default_keys(), "num_zones_x", "3"), "num_zones_z", "3"));
    ASSERT_TRUE(world_layout_load("grid3", &load_temp, &global));
    EXPECT_EQ(world_grid().num_zones_x, 3);
    EXPECT_EQ(static_cast<const stream_layer_brick*>(world_streamer_get()->layers[4])->grid.columns, 6);

    const world_grid_settings kept = world_grid();
    const uint32_t errors = debug_error_count();
    write_layout("bare", {{"num_zones_x", "25"}});
    write_file("broken.wlayoutx", std::vector<uint8_t>{'n', 'o', 't'});
    for (const char* world : {"bare", "broken", "../grid3", "/abs", ""}) {
        load_temp.release_all();
        EXPECT_FALSE(world_layout_load(world, &load_temp, &global)) << world;
        EXPECT_EQ(world_grid().num_zones_x, kept.num_zones_x) << world;
        EXPECT_EQ(world_grid().zone_width, kept.zone_width) << world;
    }
    EXPECT_GE(debug_error_count(), errors + 5) << "each refusal is reported";
    const std::string long_name(260, 'w');
    EXPECT_FALSE(world_layout_load(long_name.c_str(), &load_temp, &global)) << "refused, not cut";
}

TEST_F(world_layout_load_test, the_unload_empties_the_streamer_and_clears_both_flags)
{
    ASSERT_TRUE(world_layout_load("city", &load_temp, &global));
    loaded_zones()->world_loaded = true;
    world_layout_unload();
    for (const stream_layer_base* l : world_streamer_get()->layers) {
        EXPECT_EQ(l, nullptr);
    }
    EXPECT_FALSE(loaded_zones()->world_loaded);
    EXPECT_FALSE(world_zones_tearing_down());
}

}  // namespace

namespace {

/// Listed containers built in memory: files of the given names and classes.
class listed_containers {
public:
    stream2_container* add(uint8_t type, const std::vector<std::pair<std::string, uint8_t>>& files)
    {
        stream2_container_type& t = m_types.emplace_back();
        t.id = type;
        std::vector<uintptr_t>& tagged = m_tagged.emplace_back();
        for (const auto& [name, file_class] : files) {
            stream2_prim& p = m_prims.emplace_back();
            p.name = m_names.emplace_back(name).c_str();
            p.prim_type = file_class;
            tagged.push_back(reinterpret_cast<uintptr_t>(&p) | 1);
        }
        stream2_container& c = m_containers.emplace_back();
        c.type = &t;
        c.prims = tagged.data();
        c.prim_count = static_cast<int16_t>(tagged.size());
        list.push_back(&c);
        return &c;
    }
    std::vector<stream2_container*> list;

private:
    std::deque<stream2_container_type> m_types;
    std::deque<std::vector<uintptr_t>> m_tagged;
    std::deque<stream2_prim> m_prims;
    std::deque<std::string> m_names;
    std::deque<stream2_container> m_containers;
};

TEST(world_zone_names, each_buffer_names_the_zone_of_the_latest_data_file)
{
    static fixed_mempool<64 * 1024> names("names", 8);
    names.reset();
    listed_containers c;
    c.add(29, {{"grid3~f0101.czn_pc", 29}, {"b0", 39}, {"grid3~s0102$.czn_pc", 30}, {"b1", 39}});
    c.add(28, {{"grid3~f0201.czn_pc", 29}, {"b2", 39}});  // not a zone container type
    c.add(27, {{"b3", 39}, {"grid3~fmall02$~x.zonex", 29}, {"b4", 39}});
    ASSERT_EQ(world_zone_names_collect("grid3", c.list.data(), static_cast<uint32_t>(c.list.size()), &names), 3u);
    EXPECT_STREQ(world_zone_name_at(0), "0101");
    EXPECT_STREQ(world_zone_name_at(1), "0102") << "the layer marker is removed";
    EXPECT_STREQ(world_zone_name_at(2), "mall02") << "a .zonex name ends at the next tilde";
    EXPECT_TRUE(names.owns(world_zone_name_at(0)));
    world_zone_names_clear();
}

TEST(world_zone_names, the_list_keeps_the_first_2048_and_reports_the_rest)
{
    static fixed_mempool<256 * 1024> names("names", 8);
    names.reset();
    listed_containers c;
    std::vector<std::pair<std::string, uint8_t>> files;
    for (int i = 0; i < 2050; ++i) {
        files.emplace_back("big~f" + std::to_string(i) + ".czn_pc", 29);
        files.emplace_back("buffer", 39);
    }
    c.add(31, files);
    const uint32_t warnings = debug_warning_count();
    EXPECT_EQ(world_zone_names_collect("big", c.list.data(), 1, &names), WORLD_ZONE_NAME_LIST_MAX);
    EXPECT_EQ(debug_warning_count(), warnings + 1) << "one message for the names dropped";
    EXPECT_STREQ(world_zone_name_at(2047), "2047");
    EXPECT_EQ(world_zone_name_at(2048), nullptr);
    world_zone_names_clear();
}

TEST(zone_file_names, the_zone_name_of_a_file_name)
{
    struct row {
        const char* file;
        bool keep;
        const char* want;  // null: refused
    };
    const row rows[] = {
        {"grid3~f0101.czn_pc", false, "0101"},    {"grid3~sint01!.gzn_pc", false, "int01"},
        {"grid3~sint01!.gzn_pc", true, "int01!"}, {"grid3~f0101$`.czn_pc", false, "0101`"},
        {"grid3~fmall~pc.zonex", false, "mall"},  {"no_tilde.czn_pc", false, nullptr},
        {"grid3~f0101", false, nullptr},          {"grid3~", false, nullptr},
    };
    for (const row& r : rows) {
        char out[CITY_ZONE_NAME_SIZE] = "x";
        EXPECT_EQ(zone_file_name_to_zone_name(r.file, out, sizeof(out), r.keep), r.want != nullptr) << r.file;
        EXPECT_STREQ(out, r.want != nullptr ? r.want : "") << r.file;
    }
    char small[4];
    EXPECT_FALSE(zone_file_name_to_zone_name("grid3~f01010.czn_pc", small, sizeof(small), false)) << "never cut";
    char out[CITY_ZONE_NAME_SIZE];
    EXPECT_TRUE(zone_file_name_to_zone_name_plain("grid3~int01!.zone_pc", out, sizeof(out)));
    EXPECT_STREQ(out, "int01");
    EXPECT_FALSE(zone_file_name_to_zone_name_plain("grid3.zone_pc", out, sizeof(out)));
}

}  // namespace
