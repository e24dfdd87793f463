// Zone ids and the zone queries: the golden ids of the grid and of names,
// the cell boxes against the point rule, the trigger layers asked first, the
// loaded tests, the name tests, the record and trigger tables, requests,
// locks and shown state, over test layers and the sample grid F3.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "game/gamewide/tunables.h"
#include "game/objects/interior_volume.h"
#include "game/vehicle_ai/heightmap.h"
#include "worldpack/worldpack_source.h"
#include "zone_test_layers.h"

namespace {

using zone_test::test_layer;

constexpr float WORLD_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr float WORLD_INF = std::numeric_limits<float>::infinity();

world_grid_settings grid(int32_t columns, int32_t rows, float width, float depth)
{
    world_grid_settings g;
    g.num_zones_x = columns;
    g.num_zones_z = rows;
    g.zone_width = width;
    g.zone_height = depth;
    return g;
}

class zones : public ::testing::Test {
protected:
    void SetUp() override { zone_test::reset_zones(); }
    void TearDown() override { zone_test::reset_zones(); }
};

// ---- ids of points and names ----

TEST_F(zones, golden_ids_of_the_default_grid)
{
    ASSERT_EQ(world_grid().num_zones_x, 25);
    EXPECT_EQ(world_zone_from_point(vector3{0.0f, 0.0f, 0.0f}), 0x6152) << "row 13, column 13";
    struct row {
        const char* name;
        world_cell_id id;
    };
    const row rows[] = {
        {"1520", 0x6203},
        {"1520h0", 0x83F7},
        {"1520~al", 515},
        {"dflt~al", 0},
        {"AWLD", 0x1FFF},
        {"awld", 0x1FFF},
        {"dflt", 0x6000},
        {"DFLT", 0x6000},
        {"0000", 0x6000},
        {"0000~AL", 0},
        {"1520H0", 0x6203 /* only a lower-case h makes a quarter zone */},
        {"nowhere", WORLD_ZONE_INVALID},
    };
    for (const row& r : rows) {
        EXPECT_EQ(world_zone_id_from_name(r.name), r.id) << r.name;
    }
    EXPECT_EQ(world_zone_id_from_name(nullptr), WORLD_ZONE_INVALID);
}

TEST_F(zones, named_zones_and_their_always_loaded_twins)
{
    world_cell_id_name_table& table = world_streamer_get()->cell_ids;
    ASSERT_TRUE(table.add_with_data("int01!", 0x2003));
    ASSERT_TRUE(table.add_with_data("shop$", 0x4002));
    ASSERT_TRUE(table.add_with_data("roof`", 0xA001));
    ASSERT_TRUE(table.add_with_data("pier", 0x6010));
    struct row {
        const char* name;
        world_cell_id id;
    };
    const row rows[] = {
        {"INT01!", 0x2003}, {"int01!~al", 3 + 625}, {"shop$~al", 2 + 2 * 625},     {"roof`~al", 1 + 3 * 625},
        {"pier~al", 0x10},  {"pier", 0x6010},       {"int01", WORLD_ZONE_INVALID}, {"int01!~al~al", WORLD_ZONE_INVALID},
    };
    for (const row& r : rows) {
        EXPECT_EQ(world_zone_id_from_name(r.name), r.id) << r.name;
    }
    const std::string long_name(256, 'a');
    ASSERT_TRUE(table.add_with_data(long_name.substr(0, 60).c_str(), 0x6011));
    EXPECT_EQ(world_zone_id_from_name(long_name.c_str()), WORLD_ZONE_INVALID) << "over 255 characters";
    EXPECT_EQ(world_zone_id_from_name((long_name + "~al").c_str()), WORLD_ZONE_INVALID);
}

TEST_F(zones, every_cell_centre_maps_back_to_its_cell)
{
    world_grid_settings one = grid(1, 1, 4000.0f, 4000.0f);
    for (const world_grid_settings& g : {world_grid_settings{}, one}) {
        world_grid_set(g);
        for (int32_t r = 0; r < g.num_zones_z; ++r) {
            for (int32_t c = 0; c < g.num_zones_x; ++c) {
                vector3 min{};
                vector3 max{};
                world_zone_cell_bounds(c, r, &min, &max);
                EXPECT_EQ(max.x - min.x, g.zone_width);
                EXPECT_EQ(min.y, -g.max_city_y);
                const vector3 centre{(min.x + max.x) / 2.0f, 0.0f, (min.z + max.z) / 2.0f};
                ASSERT_EQ(world_zone_from_point(centre), 0x6000 + r * g.num_zones_x + c)
                    << g.num_zones_x << " columns, cell " << c << "," << r;
                // Just inside both corners too.
                const vector3 low{min.x + 0.01f, 0.0f, min.z + 0.01f};
                const vector3 high{max.x - 0.01f, 0.0f, max.z - 0.01f};
                ASSERT_EQ(world_zone_from_point(low), 0x6000 + r * g.num_zones_x + c) << c << "," << r;
                ASSERT_EQ(world_zone_from_point(high), 0x6000 + r * g.num_zones_x + c) << c << "," << r;
            }
        }
    }
    // A one-cell world: the box is centred and every point of it is 0x6000.
    vector3 min{};
    vector3 max{};
    world_zone_cell_bounds(0, 0, &min, &max);
    EXPECT_EQ(min.x, -2000.0f);
    EXPECT_EQ(world_zone_from_point(vector3{1999.0f, 0.0f, -1999.0f}), 0x6000);
}

TEST_F(zones, truncation_toward_zero_keeps_points_just_below_the_low_edges)
{
    vector3 min{};
    vector3 max{};
    world_zone_cell_bounds(0, 1, &min, &max);  // row 1: not shifted
    EXPECT_EQ(world_zone_from_point(vector3{min.x - 10.0f, 0.0f, min.z + 1.0f}), 0x6000 + 25) << "first column";
    world_zone_cell_bounds(3, 24, &min, &max);  // the last row
    EXPECT_EQ(world_zone_from_point(vector3{min.x + 1.0f, 0.0f, min.z - 10.0f}), 0x6000 + 24 * 25 + 3) << "last row";
    EXPECT_EQ(world_zone_from_point(vector3{min.x + 1.0f, 0.0f, min.z - 290.0f}), WORLD_ZONE_INVALID)
        << "more than a cell beyond";
}

TEST_F(zones, points_and_grids_the_ids_cannot_name_give_the_invalid_id)
{
    for (const vector3 p :
         {vector3{WORLD_NAN, 0.0f, 0.0f}, vector3{0.0f, 0.0f, WORLD_NAN}, vector3{WORLD_INF, 0.0f, 0.0f},
          vector3{0.0f, 0.0f, -WORLD_INF}, vector3{1e30f, 0.0f, 0.0f}, vector3{0.0f, 0.0f, -3e9f}}) {
        EXPECT_EQ(world_zone_from_point(p), WORLD_ZONE_INVALID) << p.x << " " << p.z;
    }
    struct row {
        const char* what;
        world_grid_settings g;
        world_cell_id point;      // of (0, 0, 0)
        world_cell_id grid_name;  // of "0101"
        world_cell_id quarter;    // of "0101h0"
    };
    const row rows[] = {
        {"cells of width 0", grid(25, 25, 0.0f, 280.0f), WORLD_ZONE_INVALID, WORLD_ZONE_INVALID, WORLD_ZONE_INVALID},
        {"cells of depth NaN", grid(25, 25, 320.0f, WORLD_NAN), WORLD_ZONE_INVALID, WORLD_ZONE_INVALID,
         WORLD_ZONE_INVALID},
        {"no columns", grid(0, 25, 320.0f, 280.0f), WORLD_ZONE_INVALID, WORLD_ZONE_INVALID, WORLD_ZONE_INVALID},
        {"91 x 91 cells pass 8,192", grid(91, 91, 320.0f, 280.0f), WORLD_ZONE_INVALID, WORLD_ZONE_INVALID,
         WORLD_ZONE_INVALID},
        {"46 x 46 cells: bricks fit, quarters do not", grid(46, 46, 320.0f, 280.0f),
         static_cast<world_cell_id>(0x6000 + 24 * 46 + 24), 0x6000 + 1 + 46, WORLD_ZONE_INVALID},
    };
    for (const row& r : rows) {
        world_grid_set(r.g);
        EXPECT_EQ(world_zone_from_point(vector3{0.0f, 0.0f, 0.0f}), r.point) << r.what;
        EXPECT_EQ(world_zone_id_from_name("0101"), r.grid_name) << r.what;
        EXPECT_EQ(world_zone_id_from_name("0101h0"), r.quarter) << r.what;
    }
}

// ---- trigger layers ----

/// An interior volume that defines a trigger zone: a box, active.
struct zone_volume {
    zone_volume(world_cell_id id, const bbox& b)
    {
        volume.box = b;
        volume.interior_zone_id = id;
        volume.interior_flags = INTERIOR_VOLUME_IS_EXTENTS | INTERIOR_VOLUME_ACTIVE;
        world_trigger_zone_register(&volume);
    }
    interior_volume volume;
};

TEST_F(zones, trigger_layers_are_asked_first_and_their_volumes_decide)
{
    test_layer layer1(1);
    test_layer layer2(2);
    const bbox inner{{-10.0f, -5.0f, -10.0f}, {10.0f, 5.0f, 10.0f}};
    const bbox elsewhere{{100.0f, -5.0f, 100.0f}, {110.0f, 5.0f, 110.0f}};
    zone_volume a(0x2000, elsewhere);
    zone_volume b(0x2001, inner);
    zone_volume c(0x4001, elsewhere);
    zone_volume d(0x4002, inner);
    const vector3 origin{0.0f, 0.0f, 0.0f};
    struct row {
        const char* what;
        std::vector<world_cell_id> layer1_lists;
        std::vector<world_cell_id> layer2_lists;
        world_cell_id zone;
    };
    const row rows[] = {
        {"the first of layer 1 holds the point", {0x2001, 0x2000}, {0x4002}, 0x2001},
        {"layer 1 takes only its first", {0x2000, 0x2001}, {}, 0x6152},
        {"then layer 2 in order, other layers skipped", {0x2000}, {0x6152, 0x4001, 0x4002}, 0x4002},
        {"no volume holds it: the grid", {0x2000}, {0x4001}, 0x6152},
        {"an id without a volume", {0x2005}, {0x4005}, 0x6152},
    };
    for (const row& r : rows) {
        layer1.at = [&](const vector3&) { return r.layer1_lists; };
        layer2.at = [&](const vector3&) { return r.layer2_lists; };
        EXPECT_EQ(world_zone_from_point(origin), r.zone) << r.what;
        EXPECT_EQ(world_zone_from_point(origin, true), 0x6152) << r.what << ": grid only";
    }
    // A point on the border: the volume's own tolerance decides.
    layer1.at = [](const vector3&) { return std::vector<world_cell_id>{0x2001}; };
    EXPECT_EQ(world_zone_from_point(vector3{10.00005f, 0.0f, 0.0f}), 0x2001);
    EXPECT_EQ(world_zone_from_point(vector3{10.001f, 0.0f, 0.0f}), 0x6152);
}

TEST_F(zones, the_trigger_table_holds_119_volumes_and_gives_each_up_once)
{
    std::deque<interior_volume> volumes(121);
    for (uint32_t i = 0; i < volumes.size(); ++i) {
        volumes[i].interior_zone_id = static_cast<world_cell_id>(0x2000 + i);
        volumes[i].interior_flags = INTERIOR_VOLUME_IS_EXTENTS;
        world_trigger_zone_register(&volumes[i]);
    }
    EXPECT_EQ(world_trigger_zone_volume(0x2000 + 118), &volumes[118]);
    EXPECT_EQ(world_trigger_zone_volume(0x2000 + 119), nullptr) << "the 120th found the slots used";
    interior_volume other;
    other.interior_zone_id = 0x2005;
    other.interior_flags = INTERIOR_VOLUME_IS_EXTENTS;
    world_trigger_zone_register(&other);
    EXPECT_EQ(world_trigger_zone_volume(0x2005), &volumes[5]) << "the id has its volume";
    world_trigger_zone_unregister(&other);
    EXPECT_EQ(world_trigger_zone_volume(0x2005), &volumes[5]) << "only its own volume takes it out";
    world_trigger_zone_unregister(&volumes[5]);
    EXPECT_EQ(world_trigger_zone_volume(0x2005), nullptr);

    interior_volume plain;
    plain.interior_zone_id = 0x2200;  // not zone-defining
    world_trigger_zone_register(&plain);
    EXPECT_EQ(world_trigger_zone_volume(0x2200), nullptr);
    interior_volume grid_zone;
    grid_zone.interior_zone_id = 0x6001;  // not a trigger layer
    grid_zone.interior_flags = INTERIOR_VOLUME_IS_EXTENTS;
    world_trigger_zone_register(&grid_zone);
    EXPECT_EQ(world_trigger_zone_volume(0x6001), nullptr);
}

TEST_F(zones, active_trigger_zones_at_a_point)
{
    test_layer layer1(1);
    test_layer layer2(2);
    const bbox box{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}};
    std::deque<zone_volume> volumes;
    for (world_cell_id id : {0x2000, 0x2001, 0x4000, 0x4001, 0x4002, 0x4003, 0x4004, 0x4005, 0x4006}) {
        volumes.emplace_back(id, box);
    }
    volumes[3].volume.interior_flags &= ~INTERIOR_VOLUME_ACTIVE;  // 0x4001
    layer1.at = [](const vector3&) { return std::vector<world_cell_id>{0x2000, 0x2001}; };
    layer2.at = [](const vector3&) {
        return std::vector<world_cell_id>{0x4000, 0x4001, 0x4002, 0x6000, 0x4003, 0x4004, 0x4005, 0x4006};
    };
    world_cell_id out[WORLD_ACTIVE_TRIGGER_ZONES_MAX];
    const uint32_t n = world_active_trigger_zones_at_point(out, vector3{50.0f, 0.0f, 50.0f});
    ASSERT_EQ(n, 6u) << "layer 1's first; layer 2's first seven less the inactive and the brick id";
    EXPECT_EQ(out[0], 0x2000);
    EXPECT_EQ(out[1], 0x4000);
    EXPECT_EQ(out[2], 0x4002);
    EXPECT_EQ(out[5], 0x4005);
}

// ---- loaded state and areas ----

TEST_F(zones, loaded_tests)
{
    EXPECT_TRUE(world_zone_is_loaded(0x0005)) << "before any zone loads";
    EXPECT_FALSE(world_streamed_zone_is_loaded(0x0005));
    EXPECT_FALSE(world_zone_is_loaded(WORLD_ZONE_INVALID));
    EXPECT_FALSE(world_zone_is_loaded(0x6000)) << "no layer";
    EXPECT_FALSE(world_zone_is_loaded(WORLD_ZONE_OUTSIDE));
    city_zone* const outside = city_zone_create();
    ASSERT_NE(outside, nullptr);
    std::strcpy(outside->name, "mission_interior");
    outside->zone_id = WORLD_ZONE_OUTSIDE;
    city_zone_register(outside);
    EXPECT_TRUE(world_zone_is_loaded(WORLD_ZONE_OUTSIDE)) << "a record with the id is registered";
    EXPECT_TRUE(world_streamed_zone_is_loaded(WORLD_ZONE_OUTSIDE));
    city_zone_unregister(outside);
    city_zone_destroy(outside);
    EXPECT_FALSE(world_zone_is_loaded(WORLD_ZONE_OUTSIDE));

    test_layer brick_layer(3);
    const world_cell_id loaded = brick_layer.add("0000", true);
    const world_cell_id waiting = brick_layer.add("0100", false);
    const world_cell_id no_variant = brick_layer.add({"0200"}, true, {}, 0, STREAM_VARIANT_NONE);
    const world_cell_id variant = brick_layer.add({"0001", "0001^night"}, false, {}, 0, 1);
    EXPECT_TRUE(world_zone_is_loaded(loaded));
    EXPECT_TRUE(world_streamed_zone_is_loaded(loaded));
    EXPECT_FALSE(world_zone_is_loaded(waiting));
    EXPECT_FALSE(world_zone_is_loaded(no_variant));
    EXPECT_FALSE(world_zone_is_loaded(variant));
    brick_layer.last()->slots[1]->flags = STREAM2_LOADED;  // the current variant's container
    EXPECT_TRUE(world_zone_is_loaded(variant));
    EXPECT_FALSE(world_zone_is_loaded(static_cast<world_cell_id>(loaded | 0x0100))) << "no such entry";
    EXPECT_STREQ(world_zone_get_name(variant), "0001");
    EXPECT_STREQ(world_zone_get_name(WORLD_ZONE_AWLD), "awld");
    EXPECT_EQ(world_zone_get_name(WORLD_ZONE_INVALID), nullptr);
    EXPECT_EQ(world_zone_get_name(0x8000), nullptr) << "no layer 4";
}

TEST_F(zones, the_entry_of_an_id_follows_the_table_forms)
{
    test_layer triggers(2, 3, 4);
    const world_cell_id first = triggers.add("a$", true);
    const world_cell_id sub = triggers.add({"b$"}, true, {}, 2);
    EXPECT_EQ(first, 0x4000);
    EXPECT_EQ(sub, 0x4000 | 0x1000 | (2 << 7));
    EXPECT_STREQ(world_zone_get_name(sub), "b$");
    struct row {
        const char* what;
        world_cell_id id;
        bool found;
    };
    const row rows[] = {
        {"table 0", 0x4000, true},
        {"sub-table 2, entry 0", sub, true},
        {"past table 0's count", 0x4001, false},
        {"an empty sub-table", 0x4000 | 0x1000 | (1 << 7), false},
        {"a sub-table past the count", 0x4000 | 0x1000 | (3 << 7), false},
        {"another layer's id", 0x2000, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(triggers.entry_of(r.id) != nullptr, r.found) << r.what;
    }
    triggers.last()->layer = 3;  // an entry that carries another layer
    EXPECT_EQ(triggers.entry_of(sub), nullptr);
}

TEST_F(zones, a_point_in_a_zone)
{
    test_layer brick_layer(3);
    const world_cell_id zone = brick_layer.add("0000", true, bbox{{0.0f, 0.0f, 0.0f}, {10.0f, 5.0f, 10.0f}});
    zone_volume trigger(0x2000, bbox{{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}});
    struct row {
        const char* what;
        vector3 point;
        world_cell_id id;
        bool inside;
    };
    const row rows[] = {
        {"inside the entry's box", {5.0f, 1.0f, 5.0f}, zone, true},
        {"on its edges", {10.0f, 0.0f, 0.0f}, zone, true},
        {"just above the floor's allowance", {5.0f, -0.02f, 5.0f}, zone, true},
        {"below it", {5.0f, -0.03f, 5.0f}, zone, false},
        {"high above: the top is not tested", {5.0f, 500.0f, 5.0f}, zone, true},
        {"beside it", {10.5f, 1.0f, 5.0f}, zone, false},
        {"no entry: the empty box at the origin", {0.0f, 0.0f, 0.0f}, 0x6005, true},
        {"no entry, elsewhere", {1.0f, 0.0f, 0.0f}, 0x6005, false},
        {"a trigger zone by its volume", {0.5f, 0.5f, 0.5f}, 0x2000, true},
        {"layer 0 never", {5.0f, 1.0f, 5.0f}, 0x0005, false},
        {"layer 4 never", {0.0f, 0.0f, 0.0f}, 0x8000, false},
        {"0xDFFF never", {0.0f, 0.0f, 0.0f}, WORLD_ZONE_OUTSIDE, false},
        {"the invalid id never", {0.0f, 0.0f, 0.0f}, WORLD_ZONE_INVALID, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(world_zone_contains_point(r.point, r.id), r.inside) << r.what;
    }
}

TEST_F(zones, zones_at_a_point_fill_the_callers_list_in_layer_order)
{
    test_layer always(0);
    test_layer brick_layer(3);
    test_layer quarters(4);
    always.at = [](const vector3&) { return std::vector<world_cell_id>{5, 6}; };
    brick_layer.at = [](const vector3&) { return std::vector<world_cell_id>{0x6001, 0x6002}; };
    quarters.at = [](const vector3&) { return std::vector<world_cell_id>{0x8003}; };
    world_cell_id ids[8];
    world_cell_id_list list{ids, 8, 0};
    ASSERT_TRUE(world_zones_at_point(vector3{}, &list));
    ASSERT_EQ(list.count, 4u) << "layer 0 lists one at most";
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], 0x6001);
    EXPECT_EQ(ids[3], 0x8003);
    world_cell_id_list small{ids, 2, 0};
    EXPECT_FALSE(world_zones_at_point(vector3{}, &small)) << "the list filled up";
    EXPECT_EQ(small.count, 2u);
}

// ---- names ----

TEST_F(zones, name_tests)
{
    struct grid_row {
        const char* name;
        bool grid;
        bool al;
    };
    const grid_row rows[] = {
        {"0101", true, false},    {"0101!", true, false},    {"0101$", true, false},  {"0101^night", true, false},
        {"0101`", true, false},   {"0101~al", true, true},   {"0101~AL", true, true}, {"0101h0", false, false},
        {"010", false, false},    {"01a1", false, false},    {"0101x", false, false}, {"int01!~al", false, true},
        {"a~b~al", false, false}, {"0101~alx", true, false}, {"", false, false},
    };
    for (const grid_row& r : rows) {
        EXPECT_EQ(is_grid_zone_name(r.name), r.grid) << r.name;
        EXPECT_EQ(zone_name_is_al(r.name), r.al) << r.name;
    }
    EXPECT_TRUE(zone_name_is_awld("AwLd"));
    EXPECT_FALSE(zone_name_is_awld("awld~al"));
    EXPECT_TRUE(zone_name_is_dflt("DFLT"));

    struct copy_row {
        const char* name;
        uint32_t length;
        bool result;
        const char* copy;
    };
    const copy_row splits[] = {
        {"0101^night~al", 64, false, "0101^"},
        {"int01~al", 64, false, "int01~"},
        {"0101", 64, true, "0101"},
        {"0101^night", 3, false, "01"},
    };
    for (const copy_row& r : splits) {
        char out[64] = "garbage";
        EXPECT_EQ(world_zone_split_name(r.name, out, r.length), r.result) << r.name;
        EXPECT_STREQ(out, r.copy) << r.name;
    }
    const copy_row strips[] = {
        {"0101^nighth2", 64, true, "night"},   {"0101^h2", 64, true, "h2"},
        {"0101^nighth4", 64, true, "nighth4"}, {"0101", 64, false, ""},
        {"0101^night", 4, true, "nig"},
    };
    for (const copy_row& r : strips) {
        char out[64] = "garbage";
        EXPECT_EQ(world_zone_strip_quarter_suffix(r.name, out, r.length), r.result) << r.name;
        EXPECT_STREQ(out, r.copy) << r.name;
    }
}

void set_tunable(const char* name, int32_t value)
{
    const int32_t index = tweak_find(name);
    ASSERT_GE(index, 0) << name;
    *static_cast<int32_t*>(tweak_registry_get()->vars[index]->value) = value;
}

TEST_F(zones, the_grid_names_box_keeps_to_the_pause_map)
{
    for (const char* name : {"0000", "1313", "2424", "1313~al", "int01!", "1520h0"}) {
        world_zone_names_add(name);
    }
    struct row {
        const char* what;
        int32_t min_x, min_z, max_x, max_z;
        const char* first;  // the cells that count
        const char* last;
    };
    const row rows[] = {
        {"the whole city", -5000, -5000, 5000, 5000, "0000", "2424"},
        {"only the middle", -100, -100, 100, 100, "1313", "1313"},
        {"only the top left", -5000, 3000, -3000, 5000, "0000", "0000"},
    };
    for (const row& r : rows) {
        set_tunable("City_pause_map_min_x", r.min_x);
        set_tunable("City_pause_map_min_z", r.min_z);
        set_tunable("City_pause_map_max_x", r.max_x);
        set_tunable("City_pause_map_max_z", r.max_z);
        vector3 first_min{};
        vector3 first_max{};
        vector3 last_min{};
        vector3 last_max{};
        world_zone_name_bounds(r.first, &first_min, &first_max);
        world_zone_name_bounds(r.last, &last_min, &last_max);
        vector3 min{};
        vector3 max{};
        world_zone_grid_names_bounds(&min, &max);
        EXPECT_EQ(min.x, std::fmin(first_min.x, last_min.x) - 160.0f) << r.what;
        EXPECT_EQ(max.x, std::fmax(first_max.x, last_max.x) + 160.0f) << r.what;
        EXPECT_EQ(min.z, std::fmin(first_min.z, last_min.z) - 116.0f) << r.what;
        EXPECT_EQ(max.z, std::fmax(first_max.z, last_max.z) + 116.0f) << r.what;
    }
    set_tunable("City_pause_map_min_x", 90000);
    set_tunable("City_pause_map_max_x", 90001);
    vector3 min{};
    vector3 max{};
    world_zone_grid_names_bounds(&min, &max);
    EXPECT_GT(min.x, max.x) << "nothing counts: the inverted box";
    vector3 whole_min{};
    vector3 whole_max{};
    EXPECT_FALSE(world_zone_name_bounds("int01!", &whole_min, &whole_max));
    EXPECT_EQ(whole_min.z, -2000.0f);
}

// ---- record tables ----

TEST_F(zones, zone_records_enter_the_tables_by_their_rules)
{
    std::vector<city_zone> records(CITY_ZONE_CAPACITY + 1);
    for (uint32_t i = 0; i < records.size(); ++i) {
        std::snprintf(records[i].name, sizeof(records[i].name), "zone_%u", i);
        records[i].zone_id = static_cast<world_cell_id>(0x6000 + i);
        city_zone_register(&records[i]);
    }
    EXPECT_EQ(world_zone_find_by_name("ZONE_1007"), &records[1007]);
    EXPECT_EQ(world_zone_find_by_name("zone_1008"), nullptr) << "the name table was full";
    EXPECT_EQ(world_zone_find_by_id(0x6000 + 1008), nullptr) << "... and the id table";
    for (city_zone& r : records) {
        city_zone_unregister(&r);
    }
    EXPECT_EQ(world_zone_find_by_name("zone_5"), nullptr);
    EXPECT_EQ(world_zone_find_by_id(0x6005), nullptr);

    const auto record = [](const char* name, world_cell_id id) {
        city_zone z{};
        std::snprintf(z.name, sizeof(z.name), "%s", name);
        z.zone_id = id;
        return z;
    };
    city_zone plain = record("0101~al", 5);
    city_zone night = record("0101^night~al", 5);
    city_zone twin = record("0101~al", 6);
    city_zone none = record("nowhere", WORLD_ZONE_INVALID);
    for (city_zone* z : {&night, &plain, &twin, &none}) {
        city_zone_register(z);
    }
    EXPECT_EQ(world_zone_find_by_id(5), &plain) << "a variant of an always-loaded zone stays out of the id table";
    EXPECT_EQ(world_zone_find_by_name("0101^NIGHT~AL"), &night);
    EXPECT_EQ(world_zone_find_by_name("0101~al"), &plain) << "the first of a name keeps it";
    EXPECT_EQ(world_zone_find_by_id(6), &twin);
    EXPECT_EQ(world_zone_find_by_name("nowhere"), nullptr) << "the invalid id registers nothing";
    city_zone_unregister(&twin);
    EXPECT_EQ(world_zone_find_by_name("0101~al"), &plain) << "only the entries that name the record go";
    EXPECT_STREQ(world_zone_get_name(5), "0101~al");

    uint32_t made = 0;
    std::vector<city_zone*> pool;
    while (city_zone* z = city_zone_create()) {
        pool.push_back(z);
        ++made;
    }
    EXPECT_EQ(made, CITY_ZONE_CAPACITY);
    for (city_zone* z : pool) {
        city_zone_destroy(z);
    }
    EXPECT_EQ(city_zone_count(), 0u);
}

// ---- the sample grid F3: requests and shown state ----

/// F3 ("grid3", data/world/grid3.xtbl) as a layout build would leave it:
/// the grid settings, layer 3 with the city zones (0101 with its night
/// variant), layer 4 with the quarter zones, layer 1 with the trigger zone,
/// the name table and the zone records.
class grid3 : public zones {
protected:
    void SetUp() override
    {
        zones::SetUp();
        for (test_layer* layer : {&triggers, &brick_layer, &quarters}) {
            layer->attach();
        }
        const auto path = std::filesystem::path(__FILE__).parent_path() / "../../../data/world/grid3.xtbl";
        std::ifstream in(path, std::ios::binary);
        std::string error;
        ASSERT_TRUE(worldpack_read_grid(
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), source, error))
            << error;
        world_grid_settings g = grid(source.columns, source.rows, source.zone_width, source.zone_height);
        g.max_city_x = source.max_city_x;
        g.max_city_y = source.max_city_y;
        g.max_city_z = source.max_city_z;
        world_grid_set(g);
        world_cell_id_name_table& names = world_streamer_get()->cell_ids;
        // City zones in id order (row by row), each with its variants.
        for (int32_t index = 0; index < source.columns * source.rows; ++index) {
            char name[48];
            std::snprintf(name, sizeof(name), "%02d%02d", index % source.columns, index / source.columns);
            std::vector<std::string> slots{name};
            for (const std::string& z : source.zones) {
                if (z.rfind(std::string(name) + "^", 0) == 0) {
                    slots.push_back(z);
                }
            }
            vector3 min{};
            vector3 max{};
            world_zone_name_bounds(name, &min, &max);
            const world_cell_id id = brick_layer.add(slots, true, bbox{min, max});
            ASSERT_EQ(id, world_zone_id_from_name(name));
            names.add_with_data(name, id);
        }
        // Quarter zones: quarter q of zone (c, r) is cell (2c + q % 2,
        // 2r + q / 2) of the half-size grid.
        const int32_t columns = 2 * source.columns;
        for (int32_t index = 0; index < 4 * source.columns * source.rows; ++index) {
            const int32_t qc = index % columns;
            const int32_t qr = index / columns;
            char name[48];
            std::snprintf(name, sizeof(name), "%02d%02dh%d", qc / 2, qr / 2, (qc % 2) + 2 * (qr % 2));
            ASSERT_EQ(quarters.add(name, false), 0x8000 + index);
        }
        // The half-size grid around a point: the four quarters of the zone
        // that holds it, in index order.
        quarters.at = [this](const vector3& p) {
            std::vector<world_cell_id> ids;
            const world_cell_id zone = world_zone_from_point(p, true);
            if (zone == WORLD_ZONE_INVALID) {
                return ids;
            }
            const int32_t c = (zone & WORLD_ZONE_INDEX_MASK) % source.columns;
            const int32_t r = (zone & WORLD_ZONE_INDEX_MASK) / source.columns;
            for (int32_t q = 0; q < 4; ++q) {
                ids.push_back(
                    static_cast<world_cell_id>(0x8000 + (2 * r + q / 2) * 2 * source.columns + 2 * c + q % 2));
            }
            return ids;
        };
        const worldpack_trigger& t = source.triggers.at(0);
        trigger_id = triggers.add(t.name.c_str(), true, bbox{t.min, t.max});
        names.add_with_data(t.name.c_str(), trigger_id);
        for (const std::string& z : source.zones) {
            if (z.find('h') == std::string::npos) {
                world_zone_names_add(z.c_str());
            }
        }
        for (const char* name : {"0101", "0101~al", "0101^night", "0101^night~al"}) {
            city_zone* const record = city_zone_create();
            std::snprintf(record->name, sizeof(record->name), "%s", name);
            record->zone_id = world_zone_id_from_name(name);
            city_zone_register(record);
            records.push_back(record);
        }
    }
    void TearDown() override
    {
        for (city_zone* r : records) {
            city_zone_unregister(r);
            city_zone_destroy(r);
        }
        zones::TearDown();
    }

    worldpack_grid source;
    test_layer triggers{1};
    test_layer brick_layer{3};
    test_layer quarters{4};
    world_cell_id trigger_id = WORLD_ZONE_INVALID;
    std::vector<city_zone*> records;
};

TEST_F(grid3, the_source_reads_into_the_zone_tables)
{
    EXPECT_EQ(source.zones.size(), 9u + 36u + 1u);
    ASSERT_EQ(source.triggers.size(), 2u);
    EXPECT_EQ(source.triggers[0].depends, (std::vector<std::string>{"0101", "0102"}));
    EXPECT_EQ(source.triggers[1].name, "mall02$");
    EXPECT_EQ(source.triggers[1].depends, (std::vector<std::string>{"0101", "0102"}));
    EXPECT_EQ(world_zone_id_from_name("0101"), 0x6004);
    EXPECT_EQ(world_zone_id_from_name("int01!"), 0x2000);
    EXPECT_EQ(world_zone_id_from_name("int01!~al"), 9) << "the index offset by 3 x 3";
    // The trigger box lies in zone 0101.
    const worldpack_trigger& t = source.triggers[0];
    const vector3 centre{(t.min.x + t.max.x) / 2.0f, 0.0f, (t.min.z + t.max.z) / 2.0f};
    EXPECT_EQ(world_zone_from_point(centre), 0x6004);
    EXPECT_TRUE(world_zone_contains_point(centre, 0x6004));
    EXPECT_STREQ(world_zone_get_name(0x6004), "0101");
    // The mall's box lies in zone 0102, clear of the interior's.
    const worldpack_trigger& mall = source.triggers[1];
    EXPECT_EQ(world_zone_from_point(vector3{mall.min.x, 0.0f, mall.min.z}), 0x6007);
    EXPECT_EQ(world_zone_from_point(vector3{mall.max.x, 0.0f, mall.max.z}), 0x6007);
}

TEST_F(grid3, a_quarter_zone_is_requested_by_name)
{
    ASSERT_TRUE(world_zone_request("0101h2"));
    ASSERT_EQ(quarters.requested.count, 1u);
    const world_cell_id requested = quarters.requested.ids[0];
    EXPECT_STREQ(world_zone_get_name(requested), "0101h2");
    EXPECT_TRUE(world_zone_request("0101h2")) << "listed already: still true";
    EXPECT_EQ(quarters.requested.count, 1u);
    EXPECT_FALSE(world_zone_request("0101")) << "no h: nothing requested";
    EXPECT_FALSE(world_zone_request("0909h1")) << "no such zone";
    EXPECT_FALSE(world_zone_request("0101h7")) << "no such quarter";
    EXPECT_EQ(quarters.requested.count, 1u);
    world_zone_clear_requests_layer4();
    EXPECT_EQ(quarters.requested.count, 0u);
}

TEST_F(grid3, requests_by_name_and_by_list)
{
    EXPECT_TRUE(world_zone_request_only("int01!"));
    EXPECT_FALSE(world_zone_request_only("int01!")) << "layer 1 holds a request";
    EXPECT_TRUE(world_zone_request_only("0101"));
    EXPECT_TRUE(world_zone_request_only("0101")) << "listed once";
    EXPECT_EQ(brick_layer.requested.count, 1u);
    EXPECT_FALSE(world_zone_request_only("nowhere"));
    brick_layer.requested.ids[brick_layer.requested.count++] = 0x6004;  // listed twice
    EXPECT_TRUE(world_zone_unrequest("0101"));
    EXPECT_EQ(brick_layer.requested.count, 0u) << "every occurrence went";
    EXPECT_FALSE(world_zone_unrequest("nowhere"));

    struct row {
        const char* what;
        std::vector<world_cell_id> ids;
        uint32_t bricks_after;
    };
    const row rows[] = {
        {"layers 0 and 4 are skipped", {0x0005, 0x8001, 0x6001}, 1},
        {"layer 6 ends the walk", {0xC000, 0x6001}, 0},
        {"layer 1 ends it while it holds a request", {0x2001, 0x6001}, 0},
        {"nine ids do nothing", std::vector<world_cell_id>(9, 0x6001), 0},
        {"eight are taken", {0x6001, 0x6002, 0x6003, 0x6004, 0x6005, 0x6006, 0x6007, 0x6008}, 8},
    };
    for (const row& r : rows) {
        brick_layer.requested.count = 0;
        world_zone_request_list(r.ids.data(), static_cast<uint32_t>(r.ids.size()));
        EXPECT_EQ(brick_layer.requested.count, r.bricks_after) << r.what;
    }
    world_zone_request_list(nullptr, 0);
    world_zone_clear_requests_layer1();
    EXPECT_EQ(triggers.requested.count, 0u);
    brick_layer.requested.count = 0;
    world_zone_request_list(std::vector<world_cell_id>{0x2001, 0x6001}.data(), 2);
    EXPECT_EQ(triggers.requested.count, 1u) << "layer 1 had no request";
    EXPECT_EQ(brick_layer.requested.count, 1u);
    world_zone_clear_requests_layers23();
    EXPECT_EQ(brick_layer.requested.count, 0u);
}

TEST_F(grid3, shown_state_reaches_the_records_of_the_current_variant)
{
    city_zone* const plain = world_zone_find_by_name("0101");
    city_zone* const plain_al = world_zone_find_by_name("0101~al");
    city_zone* const night = world_zone_find_by_name("0101^night");
    city_zone* const night_al = world_zone_find_by_name("0101^night~al");
    ASSERT_TRUE(plain && plain_al && night && night_al);
    world_zone_set_shown(0x6004, false);
    EXPECT_NE(plain->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_NE(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(night->flags & CITY_ZONE_FLAG_HIDDEN, 0) << "not the current variant";
    world_zone_set_shown(0x6004, true);
    EXPECT_EQ(plain->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);

    world_streamer_entry(world_streamer_get(), 0x6004)->current_variant = 1;
    world_zone_set_shown(0x6004, false);
    EXPECT_NE(night->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_NE(night_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    world_zone_set_shown(0xA000, false);  // above 0x9FFF: nothing
    world_zone_set_shown(WORLD_ZONE_OUTSIDE, false);
    EXPECT_EQ(world_zone_collision_of(0x6004), nullptr) << "no zone file loaded its physics";
}

TEST_F(grid3, the_streamers_modes_of_showing_a_zone)
{
    city_zone* const plain = world_zone_find_by_name("0101");
    city_zone* const plain_al = world_zone_find_by_name("0101~al");
    city_zone* const night = world_zone_find_by_name("0101^night");
    city_zone* const night_al = world_zone_find_by_name("0101^night~al");
    ASSERT_TRUE(plain && plain_al && night && night_al);
    const int tile = 0;
    plain_al->heightmap = &tile;
    night_al->heightmap = &tile;
    heightmap_reset();
    world_streamer* const s = world_streamer_get();
    stream_layer_entry* const entry = world_streamer_entry(s, 0x6004);

    // Mode 1 leaves the zone itself alone; its companion leaves the id table
    // and the vehicle AI's set while hidden and comes back when shown.
    world_streamer_set_shown(s, entry, false, 1, 0x3);
    EXPECT_EQ(plain->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_NE(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(plain_al->show_flags, 0x30 | CITY_ZONE_SHOW_LOADED);
    EXPECT_EQ(world_zone_find_by_id(4), nullptr);
    world_streamer_set_shown(s, entry, true, 1, 0);
    EXPECT_EQ(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(world_zone_find_by_id(4), plain_al);
    EXPECT_TRUE(heightmap_zone_registered(4));
    world_streamer_set_shown(s, entry, true, 1, 0);
    EXPECT_EQ(heightmap_zone_count(), 1u) << "entered once";
    // Mode 2 hides without touching the tables.
    world_streamer_set_shown(s, entry, false, 2, 0);
    EXPECT_EQ(world_zone_find_by_id(4), plain_al);
    EXPECT_TRUE(heightmap_zone_registered(4));

    // Mode 0 on a variant: the variant, its companion and the plain zone's
    // companion are hidden and marked as switched.
    entry->current_variant = 1;
    world_streamer_set_shown(s, entry, false, 0, 0x1);
    EXPECT_NE(night->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(night->show_flags, 0x10);
    EXPECT_NE(night_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_NE(night_al->show_flags & CITY_ZONE_SHOW_SWITCHED, 0);
    EXPECT_NE(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(plain_al->show_flags & (CITY_ZONE_SHOW_SWITCHED | CITY_ZONE_SHOW_PLAIN_COMPANION),
              CITY_ZONE_SHOW_SWITCHED | CITY_ZONE_SHOW_PLAIN_COMPANION);
    EXPECT_FALSE(heightmap_zone_registered(4)) << "the variant's companion shares the id";
    world_streamer_set_shown(s, entry, true, 1, 0);
    EXPECT_EQ(night_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(plain_al->show_flags & CITY_ZONE_SHOW_SWITCHED, 0);
    world_streamer_set_shown(s, nullptr, false, 0, 0);  // nothing
    entry->current_variant = 0;
    heightmap_reset();
}

TEST_F(grid3, the_first_step_over_layer_two_hides_variant_companions_once)
{
    city_zone* const plain_al = world_zone_find_by_name("0101~al");
    city_zone* const night_al = world_zone_find_by_name("0101^night~al");
    ASSERT_TRUE(plain_al && night_al);
    world_streamer* const s = world_streamer_get();
    const vector3 far{1.0e6f, 0.0f, 1.0e6f};
    world_streamer_step(s, far, 3);
    EXPECT_EQ(night_al->flags & CITY_ZONE_FLAG_HIDDEN, 0) << "a step without layer 2";
    world_streamer_step(s, far, 2);
    EXPECT_NE(night_al->flags & CITY_ZONE_FLAG_HIDDEN, 0);
    EXPECT_EQ(plain_al->flags & CITY_ZONE_FLAG_HIDDEN, 0) << "slot 0 keeps its companion";
    night_al->flags = static_cast<uint8_t>(night_al->flags & ~CITY_ZONE_FLAG_HIDDEN);
    world_streamer_step(s, far, -1);
    EXPECT_EQ(night_al->flags & CITY_ZONE_FLAG_HIDDEN, 0) << "only the first step hides";
}

TEST(zone_locks, counters_per_layer)
{
    world_zone_locks_reset();
    world_zone_set_query_lock(3, true, false);
    world_zone_set_query_lock(3, true, false);
    world_zone_set_query_lock(3, false, false);
    EXPECT_TRUE(world_zone_query_locked(3));
    EXPECT_FALSE(world_zone_query_locked(2));
    world_zone_set_query_lock(3, false, true);
    EXPECT_FALSE(world_zone_query_locked(3));
    world_zone_set_stream_lock_all(true);
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        EXPECT_TRUE(world_zone_stream_locked(layer));
    }
    world_zone_set_stream_lock(9, true);  // no such layer: nothing
    EXPECT_FALSE(world_zone_stream_locked(9));
    world_zone_set_query_lock_all(true);
    world_zone_locks_reset();
    EXPECT_FALSE(world_zone_stream_locked(0));
    EXPECT_FALSE(world_zone_query_locked(5));
}

}  // namespace
