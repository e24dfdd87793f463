// The loaded-zone lists (capacities, the kind order, removal) and the point
// queries of the play area.
#include "game/level/loaded_zones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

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
    std::vector<city_zone*> zones;
    for (int i = 0; i < 10; ++i) {
        zones.push_back(make(0, CITY_ZONE_KIND_SECONDARY));
        loaded_zones_enter(zones.back());
    }
    loaded_zone_lists& l = *loaded_zones();
    EXPECT_EQ(l.streamed_count, 9) << "the tenth streamed zone is not listed";
    EXPECT_EQ(l.secondary_count, 8);
    EXPECT_EQ(l.all_count, 10);

    city_zone* const stranger = make(0, 0);
    zone_list_remove(l.all, &l.all_count, stranger, -1, LOADED_ZONES_ALL_CAPACITY);
    EXPECT_EQ(l.all_count, 10) << "a pointer not listed changes nothing";
    zone_list_remove(l.all, &l.all_count, zones[0], 10, LOADED_ZONES_ALL_CAPACITY);
    zone_list_remove(l.all, &l.all_count, zones[0], -2, LOADED_ZONES_ALL_CAPACITY);
    EXPECT_EQ(l.all_count, 10) << "an index outside the list changes nothing";

    zone_list_remove(l.all, &l.all_count, zones[3], -1, LOADED_ZONES_ALL_CAPACITY);
    ASSERT_EQ(l.all_count, 9);
    EXPECT_EQ(l.all[2], zones[2]);
    EXPECT_EQ(l.all[3], zones[4]);
    EXPECT_EQ(l.all[8], zones[9]);
    EXPECT_EQ(l.all[9], nullptr) << "the freed slot is cleared";
}

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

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
        {{0, 0, 2599}, false, true}, {{0, 0, 2600}, false, false}, {{0, 0, 2579}, true, true},
        {{0, 0, 2580}, true, false}, {{2899, 0, 0}, false, true},  {{2900, 0, 0}, false, false},
        {{-2879, 0, 0}, true, true}, {{-2880, 0, 0}, true, false}, {{0, 0, -2899}, false, true},
        {{NaN, 0, 0}, false, false},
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
        {{2890, 7, 0}, {-3, 0, 0}, {2870, 7, 0}},       // two steps of 10 back inside
        {{-2885, 0, 0}, {0, 0, 0}, {-2875, 0, 0}},      // no direction: +x
        {{-2885, 0, 0}, {1e-9f, 0, 0}, {-2875, 0, 0}},  // too short: +x
        {{-2885, 0, 0}, {NaN, 0, 1}, {-2875, 0, 0}},    // not finite: +x
        {{2885, 0, 0}, {0, 0, 0}, {2870, 0, 0}},        // 20 steps outside: the clamped start
        {{0, 0, 2590}, {0, 0, -1}, {0, 0, 2570}},       // 2580 itself is still outside
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const row& r = rows[i];
        const vector3 o = world_point_clamp_along(r.start, r.direction);
        EXPECT_TRUE(o.x == r.out.x && o.y == r.out.y && o.z == r.out.z) << i << ": " << o.x << "," << o.y << "," << o.z;
    }
}

}  // namespace
