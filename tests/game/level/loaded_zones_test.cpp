// The loaded-zone lists (capacities, the kind order, removal) and the point
// queries of the play area.
#include "game/level/loaded_zones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <limits>
#include <vector>

#include "game/level/zone_file_format.h"
#include "game/physics/constraint_instances.h"
#include "lib/jolib/util/math/plane.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "platform/physics/physics_data.h"

namespace {

class lists : public ::testing::Test {
protected:
    void SetUp() override { loaded_zone_lists_reset(); }
    void TearDown() override { loaded_zone_lists_reset(); }

    city_zone* make(uint8_t flags, uint8_t kinds, uint32_t water = 0)
    {
        city_zone& z = m_zones.emplace_back();
        z = city_zone{};
        z.flags = flags;
        z.kinds = kinds;
        z.water_count = water;
        return &z;
    }

private:
    std::deque<city_zone> m_zones;
};

TEST_F(lists, kinds_go_to_their_lists_in_order)
{
    struct row {
        uint8_t flags;
        uint8_t kinds;
        uint32_t water;
        int32_t streamed, normal, secondary, water_listed, always;
        bool special;
    };
    const row rows[] = {
        {0, 0, 0, 1, 1, 1, 0, 0, false},                                                  // normal
        {0, CITY_ZONE_KIND_SECONDARY, 0, 1, 0, 1, 0, 0, false},                           // secondary
        {0, CITY_ZONE_KIND_SPECIAL, 2, 1, 0, 0, 1, 0, true},                              // special with water
        {0, CITY_ZONE_KIND_SECONDARY | CITY_ZONE_KIND_SPECIAL, 0, 1, 0, 1, 0, 0, false},  // counts as secondary
        {CITY_ZONE_FLAG_ALWAYS_LOADED, CITY_ZONE_KIND_SPECIAL, 1, 0, 0, 0, 1, 1, false},  // always loaded
    };
    for (const row& r : rows) {
        loaded_zone_lists_reset();
        city_zone* const z = make(r.flags, r.kinds, r.water);
        loaded_zones_enter(z);
        const loaded_zone_lists& l = *loaded_zones();
        EXPECT_EQ(l.all_count, 1);
        EXPECT_EQ(l.streamed_count, r.streamed) << int(r.flags) << "/" << int(r.kinds);
        EXPECT_EQ(l.normal_count, r.normal) << int(r.flags) << "/" << int(r.kinds);
        EXPECT_EQ(l.secondary_count, r.secondary) << int(r.flags) << "/" << int(r.kinds);
        EXPECT_EQ(l.water_count, r.water_listed) << int(r.flags) << "/" << int(r.kinds);
        EXPECT_EQ(l.always_loaded_count, r.always);
        EXPECT_EQ(l.special == z, r.special);
        // Leaving undoes every step.
        loaded_zones_leave(z);
        EXPECT_EQ(
            l.all_count + l.streamed_count + l.normal_count + l.secondary_count + l.water_count + l.always_loaded_count,
            0);
        EXPECT_EQ(l.special, nullptr);
    }
}

TEST_F(lists, full_lists_drop_and_removal_keeps_order)
{
    std::vector<city_zone*> entered;
    for (int i = 0; i < 10; ++i) {
        entered.push_back(make(0, CITY_ZONE_KIND_SECONDARY));
        loaded_zones_enter(entered.back());
    }
    loaded_zone_lists& l = *loaded_zones();
    EXPECT_EQ(l.streamed_count, 9) << "the tenth streamed zone is not listed";
    EXPECT_EQ(l.secondary_count, 8);
    EXPECT_EQ(l.all_count, 10);

    city_zone* const stranger = make(0, 0);
    zone_list_remove(l.all, &l.all_count, stranger, -1, LOADED_ZONES_ALL_CAPACITY);
    EXPECT_EQ(l.all_count, 10) << "a pointer not listed changes nothing";
    zone_list_remove(l.all, &l.all_count, entered[0], 10, LOADED_ZONES_ALL_CAPACITY);
    zone_list_remove(l.all, &l.all_count, entered[0], -2, LOADED_ZONES_ALL_CAPACITY);
    EXPECT_EQ(l.all_count, 10) << "an index outside the list changes nothing";

    zone_list_remove(l.all, &l.all_count, entered[3], -1, LOADED_ZONES_ALL_CAPACITY);
    ASSERT_EQ(l.all_count, 9);
    EXPECT_EQ(l.all[2], entered[2]);
    EXPECT_EQ(l.all[3], entered[4]);
    EXPECT_EQ(l.all[8], entered[9]);
    EXPECT_EQ(l.all[9], nullptr) << "the freed slot is cleared";
}

constexpr float LOADED_NAN = std::numeric_limits<float>::quiet_NaN();

TEST(play_area, clamps_and_inside_tests)
{
    struct clamp_row {
        vector3 in;
        vector3 out;
    };
    const clamp_row clamps[] = {
        {{0, 5, 0}, {0, 5, 0}},
        {{4000, 1, 4000}, {2870, 1, 2570}},
        {{-4000, -1, -4000}, {-2870, -1, -2870}},
        {{2869, 0, 2571}, {2869, 0, 2570}},
    };
    for (const clamp_row& c : clamps) {
        const vector3 o = world_point_clamp(c.in);
        EXPECT_TRUE(o.x == c.out.x && o.y == c.out.y && o.z == c.out.z) << c.in.x << "," << c.in.z;
    }
    struct inside_row {
        vector3 p;
        bool wide;
        bool inside;
    };
    // 2700 on the positive z side, where the clamps use 2570 and 2580.
    const inside_row inside[] = {
        {{0, 0, 2599}, false, true},        {{0, 0, 2600}, false, false}, {{0, 0, 2579}, true, true},
        {{0, 0, 2580}, true, false},        {{2899, 0, 0}, false, true},  {{2900, 0, 0}, false, false},
        {{-2879, 0, 0}, true, true},        {{-2880, 0, 0}, true, false}, {{0, 0, -2899}, false, true},
        {{LOADED_NAN, 0, 0}, false, false},
    };
    for (const inside_row& r : inside) {
        EXPECT_EQ(world_point_inside(r.p, r.wide), r.inside) << r.p.x << "," << r.p.z << " wide " << r.wide;
    }
    vector4 min{};
    vector4 max{};
    world_bounds_get(&min, &max);
    EXPECT_TRUE(min.x == -3000 && min.y == 0 && min.z == -3000 && min.w == -3000);
    EXPECT_TRUE(max.x == 3000 && max.y == 0 && max.z == 2700 && max.w == 2700);
}

TEST(play_area, clamp_along_steps_into_the_area)
{
    struct row {
        vector3 start;
        vector3 direction;
        vector3 out;
    };
    const row rows[] = {
        {{2890, 7, 0}, {-3, 0, 0}, {2870, 7, 0}},            // two steps of 10 back inside
        {{-2885, 0, 0}, {0, 0, 0}, {-2875, 0, 0}},           // no direction: +x
        {{-2885, 0, 0}, {1e-9f, 0, 0}, {-2875, 0, 0}},       // too short: +x
        {{-2885, 0, 0}, {LOADED_NAN, 0, 1}, {-2875, 0, 0}},  // not finite: +x
        {{2885, 0, 0}, {0, 0, 0}, {2870, 0, 0}},             // 20 steps outside: the clamped start
        {{0, 0, 2590}, {0, 0, -1}, {0, 0, 2570}},            // 2580 itself is still outside
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        const vector3 o = world_point_clamp_along(r.start, r.direction);
        EXPECT_TRUE(o.x == r.out.x && o.y == r.out.y && o.z == r.out.z) << i << ": " << o.x << "," << o.y << "," << o.z;
    }
}

}  // namespace

namespace {

/// The plane tree of an axis-aligned box: six planes facing in, chained
/// front to front.
struct box_tree {
    box_tree(const vector3& min, const vector3& max)
    {
        const vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        const float ds[6] = {-min.x, max.x, -min.y, max.y, -min.z, max.z};
        for (uint16_t i = 0; i < 6; ++i) {
            planes[i] = plane{normals[i], ds[i]};
            nodes[i] = plane_tree_node{i, 0, static_cast<uint16_t>(i < 5 ? i + 1 : 0)};
        }
        tree = plane_tree{6, 6, planes, nodes, 0};
    }
    plane planes[6];
    plane_tree_node nodes[6];
    plane_tree tree;
};

/// Zones with named objects, water volumes and distance entries, entered in
/// the loaded lists in the order made.
class zone_objects : public ::testing::Test {
protected:
    void SetUp() override { loaded_zone_lists_reset(); }
    void TearDown() override
    {
        for (city_zone* z : m_registered) {
            city_zone_unregister(z);
            city_zone_destroy(z);
        }
        loaded_zone_lists_reset();
    }

    city_zone* zone(const char* name, world_cell_id id, std::vector<c_object*> objects)
    {
        city_zone* const z = city_zone_create();
        std::snprintf(z->name, sizeof(z->name), "%s", name);
        z->zone_id = id;
        m_lists.push_back(std::move(objects));
        z->object_list = m_lists.back().data();
        z->object_list_count = static_cast<uint32_t>(m_lists.back().size());
        city_zone_register(z);
        m_registered.push_back(z);
        return z;
    }
    c_object* object(const char* name, uint64_t handle)
    {
        c_object& o = m_objects.emplace_back();
        o = c_object{};
        o.name = name;
        o.handle = handle;
        return &o;
    }

private:
    std::deque<c_object> m_objects;
    std::deque<std::vector<c_object*>> m_lists;
    std::vector<city_zone*> m_registered;
};

TEST(city_zone_records, a_new_record_has_the_initial_values)
{
    city_zone* const z = city_zone_create();
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->zone_id, WORLD_ZONE_INVALID);
    EXPECT_EQ(z->visible_gate, -1);
    EXPECT_EQ(z->lod_alpha, 1.0f);
    EXPECT_EQ(z->spare_id, -1);
    EXPECT_EQ(z->box_min.x, 3.4028235e38f);
    EXPECT_EQ(z->box_max.z, -3.4028235e38f);
    EXPECT_EQ(z->object_list, nullptr);
    EXPECT_EQ(z->flags, 0);
    city_zone_destroy(z);
}

TEST_F(zone_objects, names_are_found_in_the_zone_loaded_first_or_in_the_zone_named)
{
    c_object* const first = object("Lamp01", 1);
    c_object* const second = object("lamp01", 2);
    city_zone* const a = zone("0101", 0x6004, {object("bench", 3), first});
    city_zone* const b = zone("0102", 0x6007, {second});
    loaded_zones_enter(a);
    loaded_zones_enter(b);
    EXPECT_EQ(world_object_find_by_name("LAMP01", WORLD_ZONE_INVALID), first) << "the zone loaded first, any case";
    EXPECT_EQ(world_object_find_by_name("lamp01", 0x6007), second);
    EXPECT_EQ(world_object_find_by_name("lamp01", 0x6001), nullptr) << "a zone not loaded";
    EXPECT_EQ(world_object_find_by_name("nothing", WORLD_ZONE_INVALID), nullptr);
    EXPECT_EQ(zone_object_find_by_name("bench", nullptr), nullptr);

    EXPECT_EQ(zone_loading_find_object(1), nullptr) << "no zone is loading";
    zone_loading_set(a);
    EXPECT_EQ(zone_loading_find_object(1), first);
    EXPECT_EQ(zone_loading_find_object(0), nullptr);
    EXPECT_EQ(zone_loading_find_object(2), nullptr) << "another zone's";
    zone_loading_set(nullptr);
}

TEST_F(zone_objects, water_volumes_answer_in_list_and_volume_order)
{
    // One section holding two volumes; the second contains the first.
    struct section {
        uint32_t offsets[2];
        zone_water_volume volumes[2];
    } data{};
    box_tree small({0, -10, 0}, {10, 0, 10});
    box_tree large({0, -10, 0}, {20, 0, 20});
    data.offsets[0] = offsetof(section, volumes);
    data.offsets[1] = offsetof(section, volumes) + sizeof(zone_water_volume);
    data.volumes[0] = zone_water_volume{{5, -5, 5, 0}, {5, 5, 5, 0}, 0, 0, nullptr, 0, 0, nullptr, 0, 0,
                                        &small.tree,   nullptr,      0, 0, nullptr};
    data.volumes[1] = zone_water_volume{{10, -4, 10, 0}, {10, 6, 10, 0}, 0, 0, nullptr, 0, 0, nullptr, 0, 0,
                                        &large.tree,     nullptr,        0, 0, nullptr};
    city_zone* const sea = zone("sea", 0x6000, {});
    sea->water_count = 2;
    sea->water_offsets = data.offsets;
    sea->water_base = reinterpret_cast<const uint8_t*>(&data);
    loaded_zones_enter(sea);

    struct row {
        vector3 point;
        const zone_water_volume* want;
        float height;
        float area;
    };
    const row rows[] = {
        {{5, -1, 5}, &data.volumes[0], 0.0f, 100.0f},
        {{15, -1, 15}, &data.volumes[1], 2.0f, 400.0f},
        {{25, -1, 5}, nullptr, 0.0f, 0.0f},
    };
    for (const row& r : rows) {
        float height = -1.0f;
        float area = -1.0f;
        EXPECT_EQ(world_water_volume_at(r.point, &height, &area, 0.0001f), r.want) << r.point.x;
        EXPECT_EQ(height, r.height) << r.point.x;
        EXPECT_EQ(area, r.area) << r.point.x;
    }
    EXPECT_EQ(world_water_volume_at(vector3{5, -1, 5}, nullptr, nullptr, 0.0001f), &data.volumes[0]);
}

TEST_F(zone_objects, interior_toggles_switch_the_distance_entries_that_name_them)
{
    zone_distance_entry entries[3] = {
        {0, 0, 0, 0x2000, 0, 0.0f}, {1, 0, 2, 0x2001, 0, 0.0f}, {2, 0, 1, 0x2000, 0, 0.0f}};
    city_zone* const street = zone("0101", 0x6004, {});
    street->distance_entries = entries;
    street->distance_count = 3;
    city_zone* const shop = zone("shop!", 0x2000, {});
    shop->flags = CITY_ZONE_FLAG_INTERIOR_TOGGLE;
    city_zone* const plain = zone("other!", 0x2001, {});
    loaded_zones_enter(street);
    city_zone_set_interior_toggle(shop, true);
    EXPECT_EQ(entries[0].flags, 1);
    EXPECT_EQ(entries[1].flags, 2) << "another zone's entry";
    EXPECT_EQ(entries[2].flags, 1);
    city_zone_set_interior_toggle(plain, false);
    EXPECT_EQ(entries[1].flags, 2) << "a zone without the toggle flag does nothing";
    city_zone_set_interior_toggle(shop, false);
    EXPECT_EQ(entries[0].flags, 0);
    EXPECT_EQ(entries[2].flags, 0);
}

TEST_F(zone_objects, links_release_their_constraints_once_and_clear_the_back_link)
{
    c_object* const a = object("a", 11);
    c_object* const b = object("b", 12);
    // a's joint with b (instance 5); b keeps its own record of it, and one
    // with another object (instance 7).
    hkp_cnti_record joints[3] = {{11, 12, 0, 5}, {13, 12, 0, 7}, {12, 11, 0, 5}};
    hkp_cnti_record* a_records[1] = {&joints[0]};
    hkp_cnti_record* b_records[2] = {&joints[1], &joints[2]};
    zone_constraint_list la{1, 0, a_records};
    zone_constraint_list lb{2, 0, b_records};
    a->constraints = &la;
    b->constraints = &lb;
    loaded_zones_enter(zone("0101", 0x6004, {a}));
    loaded_zones_enter(zone("0102", 0x6007, {b}));
    const uint32_t removed = constraint_instance_remove_count();
    zone_object_link_release(a);
    EXPECT_EQ(constraint_instance_remove_count(), removed + 1);
    EXPECT_EQ(constraint_instance_last_removed(), 5);
    EXPECT_EQ(joints[0].instance_index, ZONE_CONSTRAINT_NONE);
    EXPECT_EQ(joints[2].instance_index, ZONE_CONSTRAINT_NONE) << "the objects are not in one zone: the back link goes";
    EXPECT_EQ(joints[1].instance_index, 7u);
    zone_object_link_release(a);
    EXPECT_EQ(constraint_instance_remove_count(), removed + 1) << "released once";
}

TEST(zone_object_transform, position_and_orientation)
{
    c_object o{};
    const matrix33 turn{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    zone_object_set_transform(&o, vector3{1, 2, 3}, turn);
    EXPECT_EQ(o.position.y, 2.0f);
    EXPECT_NEAR(std::fabs(o.orientation.y), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(std::fabs(o.orientation.w), std::sqrt(0.5f), 1e-5f);
    EXPECT_FALSE(world_point_in_corpse_volume(vector3{0, 0, 0})) << "no world";
}

// A renderable that records the queries it is asked.
class query_recorder : public rl_renderable_instance {
public:
    void release() override {}
    void render(uint32_t) override {}
    void draw() override {}
    int32_t add_decal(const rl_decal_description& description, int32_t id) override
    {
        last = &description;
        last_id = id;
        ++calls;
        return 41;
    }
    const rl_decal_description* last = nullptr;
    int32_t last_id = 0;
    int32_t calls = 0;
};

// The query reaches the renderable of the root visual (through shared
// roots, all ones ending the chain); a visual without one, and a simple
// visual flagged to answer itself, answer -1 without asking.
TEST(zone_object_render_query, goes_to_the_root_visuals_renderable)
{
    query_recorder drawn;
    const rl_decal_description query{1, 0.5f};
    int mesh = 0;

    c_object root{};
    root.renderable = &drawn;
    root.mesh = &mesh;
    root.shared_root = reinterpret_cast<c_object*>(~uintptr_t{0});
    c_object middle{};
    middle.shared_root = &root;
    c_object shared{};
    shared.shared_root = &middle;
    EXPECT_EQ(c_object_root(&shared), &root);
    EXPECT_EQ(zone_object_render_query(&shared, query), 41);
    EXPECT_EQ(drawn.last, &query);
    EXPECT_EQ(drawn.last_id, -1);

    root.flags = C_OBJECT_FLAG_SIMPLE_VISUAL_QUERY;  // a mesh visual still asks
    EXPECT_EQ(zone_object_render_query(&root, query), 41);
    root.mesh = nullptr;  // a simple visual with bit 29 answers itself
    EXPECT_EQ(zone_object_render_query(&shared, query), -1);
    root.flags = 0;  // a simple visual without it asks
    EXPECT_EQ(zone_object_render_query(&root, query), 41);
    EXPECT_EQ(drawn.calls, 3);

    root.renderable = nullptr;
    EXPECT_EQ(zone_object_render_query(&shared, query), -1);
    EXPECT_EQ(drawn.calls, 3);
}

}  // namespace
