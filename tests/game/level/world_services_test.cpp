// The small services kept with the world code: the money text (grouping, the
// sign of amounts above -1.00, the smallest amount), the draw colour's
// bytes, light-override flags, the flight controller's setters on a test
// controller, the wing transform on a rotated body of the physics layer,
// and the two record pools.
#include "game/level/world_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/gamewide/game_draw.h"
#include "game/vehicle/vehicle.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "platform/physics/physics.h"

namespace {

std::string narrow(const char16_t* text)
{
    std::string out;
    for (; *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

TEST(cash_text, amounts_in_cents)
{
    struct row {
        int32_t amount;
        bool cents;
        const char* want;
    };
    const row rows[] = {
        {123456789, true, "$1,234,567.89"},
        {100000, false, "$1,000"},
        {5, true, "$0.05"},
        {-50, true, "$-0.50"},  // below one unit the sign is kept
        {-1, false, "$-0"},
        {-150, true, "$-1.50"},
        {-123456, true, "$-1,234.56"},
        {99999, true, "$999.99"},
        {0, true, "$0.00"},
        {std::numeric_limits<int32_t>::min(), true, "$-21,474,836.48"},
        {std::numeric_limits<int32_t>::max(), false, "$21,474,836"},
    };
    for (const row& r : rows) {
        char16_t buffer[CASH_TEXT_SIZE];
        EXPECT_EQ(narrow(format_cash_string(buffer, CASH_TEXT_SIZE, r.amount, r.cents)), r.want) << r.amount;
        EXPECT_EQ(narrow(format_cash_string_static(r.amount, r.cents)), r.want) << r.amount;
    }
    char16_t small[5];
    EXPECT_EQ(narrow(format_cash_string(small, 5, 123456, true)), "$1,2") << "cut and terminated";
}

TEST(draw_colour, packed_as_red_green_blue_alpha_bytes)
{
    rl_test_renderer renderer;
    draw_set_color_components(10, 20, 30, 200);
    uint32_t packed = 0;
    draw_color_get_packed(&packed);
    uint8_t bytes[4];
    std::memcpy(bytes, &packed, 4);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 30);
    EXPECT_EQ(bytes[3], 200);
}

TEST(light_overrides, two_slots_and_their_flag_bits)
{
    light_override_slot_set(1, 7);
    light_override_slot_set(2, 9);
    EXPECT_EQ(light_override_slot_get(1), 7u);
    EXPECT_EQ(light_override_slot_get(2), 0u) << "slot 2 is no slot";
    light_override_slot_set(1, 0);

    uint32_t flags = 0xF0;
    light_override_flags_set(&flags, 1, true);
    EXPECT_EQ(flags, 0xF2u);
    light_override_flags_set(&flags, 2, true);
    light_override_flags_set(&flags, -1, true);
    EXPECT_EQ(flags, 0xF2u) << "slots other than 0 and 1 change nothing";
    // No slot is in use until the level lights say so: a set bit alone does
    // not select.
    EXPECT_FALSE(light_override_flags_test(&flags, 1));
    EXPECT_FALSE(light_override_flags_test(&flags, 2));
    light_override_flags_set(&flags, 1, false);
    EXPECT_EQ(flags, 0xF0u);
    light_override_flags_clear(&flags);
    EXPECT_EQ(flags, 0u);
}

class flight_controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = vehicle_controller{};
        controller.kind = VEHICLE_CONTROLLER_FLIGHT;
        aircraft.controller = &controller;
    }
    vehicle aircraft;
    vehicle_controller controller{};
};

TEST_F(flight_controller, the_setters_write_the_parameter_block)
{
    flight_controller_set_scale_pair(&aircraft, 0.5f, 0.25f);
    flight_controller_set_limit_pair_1(&aircraft, 1.0f, 2.0f);
    flight_controller_set_limit_pair_2(&aircraft, 3.0f, 4.0f);
    flight_controller_set_extra_pair(&aircraft, 5.0f, 6.0f);
    flight_controller_set_target(&aircraft, {1, 2, 3}, 9.0f);
    flight_controller_set_mode_value(&aircraft, 12);
    flight_controller_set_value(&aircraft, 0.75f);
    flight_controller_set_destination(&aircraft, {7, 8, 9});
    const flight_controller_params& p = controller.flight;
    EXPECT_EQ(p.scale[1], 0.25f);
    EXPECT_EQ(p.limit_1[0], 1.0f);
    EXPECT_EQ(p.limit_2[1], 4.0f);
    EXPECT_EQ(p.extra[0], 5.0f);
    EXPECT_EQ(p.target.z, 3.0f);
    EXPECT_EQ(p.target_value, 9.0f);
    EXPECT_TRUE(p.has_target);
    EXPECT_EQ(p.mode_value, 12);
    EXPECT_EQ(p.value, 0.75f);
    EXPECT_EQ(p.path_destination.y, 8.0f);

    struct angle_row {
        void (*set)(vehicle*, float);
        int index;
        float in;
        float want;
    };
    const angle_row angles[] = {
        {flight_controller_set_angle_1, 0, 2.0f, 1.0471799f}, {flight_controller_set_angle_1, 0, -2.0f, -1.0471799f},
        {flight_controller_set_angle_2, 1, 0.5f, 0.5f},       {flight_controller_set_angle_2, 1, -2.0f, -1.0471799f},
        {flight_controller_set_angle_3, 2, 2.0f, 2.0f},       {flight_controller_set_angle_3, 2, -4.0f, -3.1415927f},
        {flight_controller_set_angle_3, 2, 4.0f, 3.1415927f},
    };
    for (const angle_row& a : angles) {
        a.set(&aircraft, a.in);
        EXPECT_EQ(controller.flight.angles[a.index], a.want) << a.index << " " << a.in;
    }
}

TEST_F(flight_controller, the_reset_by_mode)
{
    struct row {
        int32_t mode;
        float limit;  // 0: unchanged
        int32_t answer;
    };
    const row rows[] = {{0, 4.0f, 0}, {1, 3.0f, 0}, {2, 3.0f, 1}, {3, 0.0f, 2}, {-1, 0.0f, -2}};
    for (const row& r : rows) {
        controller.flight.mode = r.mode;
        flight_controller_set_scale_pair(&aircraft, 7.0f, 7.0f);
        flight_controller_set_limit_pair_1(&aircraft, 9.0f, 9.0f);
        flight_controller_set_limit_pair_2(&aircraft, 9.0f, 9.0f);
        EXPECT_EQ(flight_controller_reset_limits(&aircraft), r.answer) << r.mode;
        EXPECT_EQ(controller.flight.scale[0], 1.0f) << r.mode;
        EXPECT_EQ(controller.flight.scale[1], 1.0f) << r.mode;
        const float want = r.limit == 0.0f ? 9.0f : r.limit;
        EXPECT_EQ(controller.flight.limit_1[1], want) << r.mode;
        EXPECT_EQ(controller.flight.limit_2[0], want) << r.mode;
    }
}

TEST_F(flight_controller, other_controllers_and_none_are_left_alone)
{
    const vehicle_part parts[] = {{{{0, 0, 0}, {1, 1, 1}}, 0x200000, 12}};
    aircraft.parts = parts;
    aircraft.part_count = 1;
    EXPECT_TRUE(flight_controller_has_flagged_part(&aircraft));
    for (const int32_t kind : {0, 2}) {
        controller = vehicle_controller{};
        controller.kind = kind;
        flight_controller_set_scale_pair(&aircraft, 5.0f, 5.0f);
        flight_controller_set_target(&aircraft, {1, 1, 1}, 1.0f);
        flight_controller_set_angle_1(&aircraft, 0.5f);
        EXPECT_EQ(flight_controller_reset_limits(&aircraft), 0);
        EXPECT_EQ(controller.flight.scale[0], 0.0f) << kind;
        EXPECT_FALSE(controller.flight.has_target) << kind;
        EXPECT_EQ(controller.flight.angles[0], 0.0f) << kind;
        EXPECT_FALSE(flight_controller_has_flagged_part(&aircraft)) << kind;
    }
    aircraft.controller = nullptr;
    flight_controller_set_value(&aircraft, 1.0f);  // nothing to write to
    EXPECT_FALSE(flight_controller_has_flagged_part(&aircraft));
}

TEST_F(flight_controller, a_flagged_part_is_one_of_kinds_11_to_16_without_the_exclusion)
{
    struct row {
        uint32_t flags;
        int32_t kind;
        bool flagged;
    };
    const row rows[] = {
        {0x200000, 11, true},  {0x200000, 16, true},  {0x200000, 10, false},
        {0x200000, 17, false}, {0x600000, 12, false}, {0x000000, 12, false},
    };
    for (const row& r : rows) {
        const vehicle_part parts[] = {{{{0, 0, 0}, {1, 1, 1}}, 0, 0}, {{{0, 0, 0}, {1, 1, 1}}, r.flags, r.kind}};
        aircraft.parts = parts;
        aircraft.part_count = 2;
        EXPECT_EQ(flight_controller_has_flagged_part(&aircraft), r.flagged) << std::hex << r.flags << " " << r.kind;
    }
    aircraft.parts = nullptr;
    aircraft.part_count = 0;
}

TEST(wing_frame, a_rotated_body_places_the_point_and_turns_the_direction)
{
    hkpRigidBodyCinfo info;
    info.motion_type = MOTION_FIXED;
    info.position = {10.0f, 2.0f, -4.0f};
    // A quarter turn about +y: +x goes to -z, +z to +x.
    const float h = std::sqrt(0.5f);
    info.rotation = {0.0f, h, 0.0f, h};
    auto* const body = new hkpRigidBody(info);
    const vehicle_wing wing{{1.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    vector3 point{};
    vector3 direction{};
    wing_frame_to_world(&wing, &point, &direction, body);
    EXPECT_NEAR(point.x, 10.0f, 1e-5f);
    EXPECT_NEAR(point.y, 2.5f, 1e-5f);
    EXPECT_NEAR(point.z, -5.0f, 1e-5f);
    EXPECT_NEAR(direction.x, 1.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
    body->remove_reference();
}

TEST(zone_records, taken_constructed_and_given_back_at_destroy)
{
    zone_record records[3];
    index_pool_node nodes[3];
    for (zone_record& r : records) {
        std::memset(&r, 0x5A, sizeof(r));
    }
    zone_record_pool pool;
    zone_record_pool_init(&pool, records, nodes, 3);
    zone_record* const a = zone_record_pool_take(&pool);
    zone_record* const b = zone_record_pool_take(&pool);
    zone_record* const c = zone_record_pool_take(&pool);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(zone_record_pool_take(&pool), nullptr);
    EXPECT_EQ(a->name[0], 0);
    EXPECT_EQ(b->file, nullptr);
    zone_record_pool_give(&pool, b);
    EXPECT_EQ(zone_record_pool_take(&pool), b);
    zone_record_pool_destroy(&pool);
    EXPECT_EQ(pool.slots.used_list.count, 0);
    EXPECT_EQ(pool.records, nullptr);
    EXPECT_EQ(zone_record_pool_take(&pool), nullptr) << "a destroyed pool hands nothing out";
    zone_record_pool_destroy(&pool);  // twice is harmless
}

TEST(ui_records, ten_records_from_the_pools_own_bytes)
{
    ui_record_pool pool;
    record_pool_construct(&pool);
    std::vector<uint8_t*> taken;
    for (uint32_t i = 0; i < UI_RECORD_COUNT; ++i) {
        auto* const r = static_cast<uint8_t*>(record_pool_take(&pool));
        ASSERT_NE(r, nullptr) << i;
        EXPECT_GE(r, pool.buffer);
        EXPECT_LE(r + UI_RECORD_SIZE, pool.buffer + sizeof(pool.buffer));
        taken.push_back(r);
    }
    EXPECT_EQ(record_pool_take(&pool), nullptr) << "ten at most";
    EXPECT_EQ(taken[1] - taken[0], static_cast<ptrdiff_t>(UI_RECORD_SIZE)) << "handed out in order";
    record_pool_give(&pool, taken[4]);
    EXPECT_EQ(record_pool_take(&pool), taken[4]);
    record_pool_destroy(&pool);
    EXPECT_EQ(pool.slots.used_list.count, 0);
    EXPECT_EQ(record_pool_take(&pool), nullptr);
    record_pool_construct(&pool);
    EXPECT_NE(record_pool_take(&pool), nullptr) << "constructed again after a destroy";
    record_pool_destroy(&pool);
}

TEST(static_lists, the_render_task_records_are_registered_at_start_up)
{
    const static_list_registry* const registry = static_list_registry_get();
    ASSERT_NE(registry, nullptr);
    EXPECT_GE(registry->count, 1u);
    bool found = false;
    for (const static_list_head* h = registry->tail; h != nullptr; h = h->previous) {
        found = found || std::strcmp(h->name, "game_render_task") == 0;
    }
    EXPECT_TRUE(found);
}

}  // namespace
