#include "game/objects/navpoint.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/gamewide/level_registry.h"
#include "game/objects/object_test_world.h"

namespace {

using object_test::k_identity;

class navpoint_fixture : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        level_registry_clear();
    }
    void TearDown() override
    {
        level_registry_clear();
        world_fixture::TearDown();
    }

    navpoint* create_navpoint(const char* name, int32_t type, const vector3& position, uint8_t flags, bool set_flags)
    {
        return static_cast<navpoint*>(create(OBJECT_TYPE_NAVPOINT, [&](object_prop_list* list) {
            navpoint_props_init(list, name, type, position, k_identity);
            if (set_flags) {
                navpoint_props_set_flags(list, flags);
            }
        }));
    }
};

TEST_F(navpoint_fixture, loads_what_its_builders_wrote)
{
    const vector3 where{3.0f, 12.5f, 20.0f};
    navpoint* const point = create_navpoint("landing_01", NAVPOINT_TYPE_FLOATING, where, 0x03, true);
    ASSERT_NE(point, nullptr);
    EXPECT_STREQ(point->name, "landing_01");
    EXPECT_EQ(point->navpoint_type, NAVPOINT_TYPE_FLOATING);
    EXPECT_EQ(point->nav_flags, 0x03);
    EXPECT_EQ(point->position.y, 12.5f);
    EXPECT_EQ(point->get_list_index(OBJECT_TYPE_NAVPOINT), 0);
    EXPECT_EQ(level_registry_count(), 0u);

    // A type outside the three names and absent flags leave the defaults;
    // the audio-marker bit never comes from data.
    navpoint* const other = create_navpoint("plain", 7, where, 0, false);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->navpoint_type, NAVPOINT_TYPE_NOT_GIVEN);
    EXPECT_EQ(other->nav_flags, 0);
    EXPECT_EQ(create_navpoint("marked", 0, where, NAVPOINT_FLAG_AUDIO_MARKER, true)->nav_flags, 0);
}

TEST_F(navpoint_fixture, the_first_player_start_enters_the_level_registry)
{
    EXPECT_EQ(level_registry_find(nullptr), nullptr);
    create_navpoint("not_a_start", 0, vector3{1.0f, 1.0f, 1.0f}, NAVPOINT_FLAG_SHORE, true);
    EXPECT_EQ(level_registry_count(), 0u);

    navpoint* const start = create_navpoint("Level_Start", 0, vector3{5.0f, 6.0f, 7.0f}, 0x08 | 0x01, true);
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(level_registry_count(), 1u);
    // A second start point is ignored.
    ASSERT_NE(create_navpoint("second_start", 0, vector3{}, NAVPOINT_FLAG_PLAYER_START, true), nullptr);
    EXPECT_EQ(level_registry_count(), 1u);

    for (const char* name : {"level_start", "LEVEL_START", "unknown", static_cast<const char*>(nullptr)}) {
        const level_registry_record* const record = level_registry_find(name);
        ASSERT_NE(record, nullptr) << (name ? name : "null");
        EXPECT_STREQ(record->name, "Level_Start");
        EXPECT_EQ(record->handle, start->handle);
        EXPECT_EQ(record->position.z, 7.0f);
        EXPECT_EQ(std::memcmp(&record->orientation, &k_identity, sizeof(matrix33)), 0);
    }
    level_registry_clear();
    EXPECT_EQ(level_registry_count(), 0u);
    EXPECT_EQ(level_registry_find("level_start"), nullptr);
}

}  // namespace
