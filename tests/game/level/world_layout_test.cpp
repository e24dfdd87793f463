// The world layout file: layouts written by worldpack (or patched from its
// output) read into the grid record, the derived values, and the checks
// that refuse grids the stream layers cannot cut into cells; the world's
// packfiles, written by the packfile writer, and the names refused before a
// path is built.
#include "game/level/world_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/jolib/parse/xml_table.h"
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
