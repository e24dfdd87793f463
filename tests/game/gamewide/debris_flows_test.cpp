// Debris flows on one machine that hosts its session (alone in it), over a
// real world with script movers.
#include "game/gamewide/debris_flows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_test_world.h"
#include "game/scripting/script_mover_calls.h"
#include "lib/jolib/util/hash/rand_table.h"

namespace {

const vector3 k_source{10.0f, 0.0f, 0.0f};
const vector3 k_up{0.0f, 1.0f, 0.0f};

class debris_flows_test : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        local = new multi_connection{};
        session.state = MULTI_SESSION_STARTED;
        session.local = local;
        session.host = local;
        multi_session_set_current(&session);
        for (int32_t id = -4; id <= 8; ++id) {
            debris_flow_destroy(id, true);
        }
        debris_flows_reset();
        script_mover_record_clear();
    }
    void TearDown() override
    {
        for (int32_t id = -4; id <= 8; ++id) {
            debris_flow_destroy(id, true);
        }
        multi_session_set_current(nullptr);
        delete local;
        world_fixture::TearDown();
    }

    // A script mover in the world (its resources loaded).
    script_mover* mover(const vector3& at = {})
    {
        auto* const m = create_at<script_mover>(script_mover::TYPE_ID, at);
        m->flags |= OBJECT_FLAG_RESOURCES_LOADED;
        return m;
    }

    multi_session session;
    multi_connection* local = nullptr;
};

TEST_F(debris_flows_test, three_flows_at_most_with_automatic_ids)
{
    EXPECT_EQ(debris_flow_create(0, false), 1);
    EXPECT_EQ(debris_flow_create(0, false), 2);
    EXPECT_EQ(debris_flow_create(7, false), 7);
    EXPECT_EQ(debris_flow_create(7, false), 7);  // found, not a new one
    EXPECT_EQ(debris_flow_create(0, false), 0);
    debris_flow_destroy(2, false);
    EXPECT_EQ(debris_flow_create(0, false), 3);

    // After -1 the automatic ids continue at 1 (never 0, which means free);
    // one in use is passed over.
    debris_flow_destroy(3, false);
    debris_flow_destroy(7, false);
    debris_flows_set_next_auto_id(-1);
    EXPECT_EQ(debris_flow_create(0, false), -1);
    EXPECT_EQ(debris_flow_create(0, false), 2);  // 1 is in use
    debris_flow_destroy(1, false);
    debris_flows_set_next_auto_id(-1);
    debris_flow_destroy(-1, false);
    EXPECT_EQ(debris_flow_create(0, false), -1);
    EXPECT_EQ(debris_flow_create(0, false), 1);
}

TEST_F(debris_flows_test, only_the_host_creates_and_fills_flows)
{
    multi_connection host{};
    session.host = &host;  // a guest
    EXPECT_EQ(debris_flow_create(0, false), 0);
    session.host = local;
    const int32_t id = debris_flow_create(0, false);
    script_mover* const m = mover();
    session.host = &host;
    EXPECT_FALSE(debris_flow_add_object(id, m->handle, 1, 2, 0, false, false, false));
    EXPECT_EQ(debris_flow_create(5, true), 5);  // from the host's message
    multi_session_set_current(nullptr);
    EXPECT_EQ(debris_flow_create(0, false), 0);  // outside a session
}

TEST_F(debris_flows_test, a_flow_holds_seventy_script_controlled_objects)
{
    const int32_t id = debris_flow_create(0, false);
    for (int i = 0; i < DEBRIS_FLOW_OBJECTS; ++i) {
        ASSERT_TRUE(debris_flow_add_object(id, mover()->handle, 1, 2, 0, false, false, false)) << i;
    }
    script_mover* const extra = mover();
    EXPECT_FALSE(debris_flow_add_object(id, extra->handle, 1, 2, 0, false, false, false));
    debris_flow_info info{};
    ASSERT_TRUE(debris_flow_get_info(id, &info));
    EXPECT_EQ(info.object_count, DEBRIS_FLOW_OBJECTS);
    EXPECT_TRUE(info.settling);

    const int32_t other = debris_flow_create(0, false);
    ebn_object* const physical = create(OBJECT_TYPE_GENERAL_MOVER);  // not script-controlled
    EXPECT_FALSE(debris_flow_add_object(other, physical->handle, 1, 2, 0, false, false, false));
    EXPECT_FALSE(debris_flow_add_object(other, 0x123456789ull, 1, 2, 0, false, false, false));  // no such object
    EXPECT_FALSE(debris_flow_add_object(99, extra->handle, 1, 2, 0, false, false, false));      // no such flow
    EXPECT_TRUE(debris_flow_add_object(other, extra->handle, 1, 2, 0, false, false, false));
    EXPECT_TRUE(debris_flow_add_object(other, extra->handle, 1, 2, 0, false, false, false));  // already in
    ASSERT_TRUE(debris_flow_get_info(other, &info));
    EXPECT_EQ(info.object_count, 1);
}

TEST_F(debris_flows_test, deactivating_once_keeps_the_objects_twice_hides_them)
{
    const int32_t id = debris_flow_create(0, false);
    script_mover* const a = mover();
    script_mover* const b = mover();
    debris_flow_add_object(id, a->handle, 1, 2, 0, false, false, false);
    debris_flow_add_object(id, b->handle, 1, 2, 0, false, false, false);
    debris_flow_set_active(id, k_source, {0.0f, 0.0f, 2.0f}, 1.0f, 2.0f, 30.0f, 1.0f, OBJECT_HANDLE_NONE, false, false,
                           false);
    debris_flow_info info{};
    ASSERT_TRUE(debris_flow_get_info(id, &info));
    EXPECT_FLOAT_EQ(info.range_squared, 900.0f);
    EXPECT_FLOAT_EQ(info.direction.z, 1.0f);
    EXPECT_EQ(script_mover_hidden_state(a->handle), 0);

    debris_flow_set_inactive(id, false);
    EXPECT_EQ(script_mover_hidden_state(a->handle), 0);
    destroy(b);  // skipped, never touched again
    debris_flow_set_inactive(id, false);
    EXPECT_EQ(script_mover_hidden_state(a->handle), 1);
    ASSERT_TRUE(debris_flow_get_info(id, &info));
    EXPECT_FALSE(info.active);
    EXPECT_EQ(info.object_count, 2);

    // The next update of an active flow drops the entry of the dead object.
    debris_flow_set_active(id, k_source, {0.0f, 0.0f, 1.0f}, 1.0f, 2.0f, 30.0f, 1.0f, OBJECT_HANDLE_NONE, false, false,
                           false);
    debris_flows_update();
    ASSERT_TRUE(debris_flow_get_info(id, &info));
    EXPECT_EQ(info.object_count, 1);
}

TEST_F(debris_flows_test, objects_out_of_range_or_behind_are_placed_back_and_launched)
{
    const int32_t id = debris_flow_create(0, false);
    script_mover* const far_away = mover({10.0f, 0.0f, 40.0f});
    script_mover* const behind = mover({10.0f, 0.0f, -3.0f});
    script_mover* const near = mover({10.0f, 0.5f, 5.0f});
    script_mover* const out_of_world = mover({10.0f, 0.0f, 90.0f});
    out_of_world->flags &= ~OBJECT_FLAG_RESOURCES_LOADED;
    for (script_mover* m : {far_away, behind, near, out_of_world}) {
        debris_flow_add_object(id, m->handle, 2.0f, 2.0f, 0.5f, false, false, false);
    }
    debris_flow_set_active(id, k_source, {0.0f, 0.0f, 1.0f}, 1.0f, 3.0f, 30.0f, 5.0f, OBJECT_HANDLE_NONE, false, true,
                           false);
    debris_flows_update();
    for (script_mover* m : {far_away, behind}) {
        const vector3 offset = m->position - k_source;
        EXPECT_NEAR(offset.z, 0.0f, 1e-4f);  // on the plane across the direction
        const float radius = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        EXPECT_GE(radius, 1.0f - 1e-4f);
        EXPECT_LE(radius, 3.0f + 1e-4f);
        vector3 linear{};
        vector3 angular{};
        ASSERT_TRUE(script_mover_last_velocity(m->handle, &linear, &angular));
        EXPECT_FLOAT_EQ(linear.z, 10.0f);  // speed 2 x launch scale 5 along the direction
        EXPECT_LE(std::fabs(angular.y), 0.5f);
        EXPECT_EQ(angular.x, 0.0f);
    }
    EXPECT_FLOAT_EQ(near->position.z, 5.0f);
    EXPECT_FLOAT_EQ(out_of_world->position.z, 90.0f);

    // Back in the world, a reset object is placed at the source.
    out_of_world->flags |= OBJECT_FLAG_RESOURCES_LOADED;
    debris_flows_update();
    EXPECT_NEAR(out_of_world->position.z, 0.0f, 1e-4f);
}

TEST_F(debris_flows_test, spawn_point_geometry_from_a_seeded_table)
{
    const vector3 dir{0.0f, 0.0f, 1.0f};
    rand_table table;
    rand_table_init(&table, 1234);
    for (int i = 0; i < 200; ++i) {
        const vector3 p = debris_flow_spawn_point(k_source, dir, 2.0f, 5.0f, 100.0f, nullptr, 0, &table);
        const vector3 offset = p - k_source;
        EXPECT_NEAR(vector3_dot(offset, dir), 0.0f, 1e-4f);
        EXPECT_GE(vector3_length(offset), 2.0f - 1e-4f);
        EXPECT_LE(vector3_length(offset), 5.0f + 1e-4f);
    }

    // The same draws with avoid objects on the path: pushes of 4 units along
    // the same axis while the path passes within 4 units of one.
    struct row {
        std::vector<float> avoid_offsets;  // along the axis, 5 units down the path
        int pushes;
    };
    const row rows[] = {{{}, 0}, {{-1.0f}, 1}, {{0.25f}, 2}, {{3.5f}, 2}, {{3.5f, 11.9f}, 4}, {{4.5f}, 0}};
    for (const row& r : rows) {
        rand_table first;
        rand_table_init(&first, 99);
        rand_table again = first;
        const vector3 base = debris_flow_spawn_point(k_source, dir, 2.0f, 2.0f, 100.0f, nullptr, 0, &first);
        vector3 axis = base - k_source;
        axis = axis * (1.0f / vector3_length(axis));
        std::vector<vector3> avoid;
        for (const float along : r.avoid_offsets) {
            avoid.push_back(base + axis * along + dir * 5.0f);
        }
        const vector3 p = debris_flow_spawn_point(k_source, dir, 2.0f, 2.0f, 100.0f, avoid.data(),
                                                  static_cast<int32_t>(avoid.size()), &again);
        const vector3 expected = base + axis * (4.0f * static_cast<float>(r.pushes));
        EXPECT_NEAR(vector3_length(p - expected), 0.0f, 1e-3f) << r.pushes;
    }
}

TEST_F(debris_flows_test, update_and_clear_are_safe_before_any_flow_exists)
{
    debris_flows_update();
    debris_flows_clear();
    debris_flow_set_inactive(3, false);
    debris_flow_recycle_object(3, OBJECT_HANDLE_NONE);
    debris_flow_info info{};
    EXPECT_FALSE(debris_flow_get_info(1, &info));
}

}  // namespace
