// The world's creation, pass and destruction in order (followed through the
// call trace), the step time, the border and the island suspension rule.
#include "game/physics/havok_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coop_node/dc_test_replication.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/objects/general_movers.h"
#include "game/objects/object_placeholders.h"
#include "game/physics/physics_trace.h"
#include "game/vehicle/vehicle.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

struct trace_entry {
    std::string name;
    bool stepping;
};

std::vector<trace_entry> g_world_trace;
// Called once at the first contact of a pass (inside the step).
void (*g_on_contact)() = nullptr;

void record(const char* name)
{
    g_world_trace.push_back({name, physics_is_stepping()});
    if (std::string(name) == "contact_point_callback" && g_on_contact != nullptr) {
        auto* const fn = g_on_contact;
        g_on_contact = nullptr;
        fn();
    }
}

std::vector<std::string> names_without_contacts()
{
    std::vector<std::string> out;
    for (const trace_entry& e : g_world_trace) {
        if (e.name.find("callback") == std::string::npos) {
            out.push_back(e.name);
        }
    }
    return out;
}

class physics_world_test : public physics_fixture {
protected:
    void SetUp() override
    {
        g_world_trace.clear();
        g_on_contact = nullptr;
        physics_fixture::SetUp();
    }
    void TearDown() override
    {
        physics_trace_set(nullptr);
        physics_fixture::TearDown();
    }
};

TEST(physics_world_order, creation_and_destruction_run_in_order_and_only_once)
{
    g_world_trace.clear();
    physics_trace_set(record);
    havok_world_destroy();  // never created: nothing
    EXPECT_TRUE(g_world_trace.empty());
    havok_world_create();
    const std::vector<std::string> created = names_without_contacts();
    havok_world_create();  // a second creation: nothing
    EXPECT_EQ(names_without_contacts(), created);
    const std::vector<std::string> expected_creation = {
        "havok_physics_memory_init",    "havok_world_create:tables",     "havok_worker_memory_init",
        "havok_memory_watchdog_create", "character_cast_jobs_set_world", "collision_handlers_register_all",
        "havok_query_phantoms_create",  "water_surface_setup",
    };
    EXPECT_EQ(created, expected_creation);

    hkpWorld* const world = physics_world();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->gravity().y, -9.8f);
    EXPECT_EQ(world->collision_tolerance(), 0.04f);
    EXPECT_EQ(world->broad_phase_aabb().min.x, -3500.0f);
    EXPECT_EQ(world->broad_phase_aabb().min.y, -500.0f);
    EXPECT_EQ(world->broad_phase_aabb().max.y, 1500.0f);
    EXPECT_EQ(world->broad_phase_aabb().max.z, 3200.0f);
    EXPECT_EQ(physics_world_extents.min.x, -3499.0f);
    EXPECT_EQ(physics_world_extents.max.z, 3199.0f);
    EXPECT_EQ(world->collision_filter(), havok_world_filter());

    g_world_trace.clear();
    frame_timer_update(false, 0.0f, 60.0f, 0);
    havok_world_step();
    const std::vector<std::string> expected_pass = {
        "water_physics_step",
        "ragdoll_step_update",
        "vehicle_physics_substep",
        "havok_world_step:begin",
        "havok_world_step:process",
        "havok_world_step:finish",
        "ragdoll_track_root_velocity",
        "havok_filter_update_process",
        "havok_body_process_make_dynamic",
        "collision_events_process",
        "havok_body_process_shape_changes",
        "havok_memory_gc_check",
    };
    EXPECT_EQ(names_without_contacts(), expected_pass);
    for (const trace_entry& e : g_world_trace) {
        const bool after = e.name == "havok_body_process_shape_changes" || e.name == "havok_memory_gc_check";
        EXPECT_EQ(e.stepping, !after) << e.name;
    }

    g_world_trace.clear();
    havok_world_destroy();
    const std::vector<std::string> expected_destruction = {
        "havok_world_destroy:shapes", "havok_query_phantoms_destroy",  "havok_world_destroy:world",
        "havok_worker_memory_quit",   "havok_physics_memory_shutdown",
    };
    EXPECT_EQ(names_without_contacts(), expected_destruction);
    EXPECT_EQ(physics_world(), nullptr);
    physics_trace_set(nullptr);
}

TEST_F(physics_world_test, a_pass_steps_the_frame_time_once_whatever_the_divisor)
{
    const havok_body_handle b = box({0, 100, 0}, {1, 1, 1}, 37, false);
    havok_set_fixed_step(1.0f / 30.0f);
    havok_set_step_divisor(2.0f);
    // The timer publishes a measured rate one update later.
    frame_timer_update(false, 0.0f, 4.0f, 0);
    frame_timer_update(false, 0.0f, 4.0f, 0);
    ASSERT_FLOAT_EQ(frame_timer().frame_time, 0.25f);
    EXPECT_FLOAT_EQ(physics_frame_step_time(), 0.25f) << "the coming pass";
    havok_world_step();
    EXPECT_FLOAT_EQ(physics_frame_step_time(), 0.25f) << "the pass of this frame";
    EXPECT_EQ(havok_step_divisor(), 1.0f);
    EXPECT_EQ(havok_fixed_step(), 1.0f / 30.0f);
    // One step of 0.25 s from rest: v = -9.8 x 0.25.
    EXPECT_NEAR(havok_body_get_linear_velocity(b).y, -2.45f, 1e-3f);
}

TEST_F(physics_world_test, work_asked_for_during_the_step_waits_for_its_end)
{
    physics_trace_set(record);
    box({0, -0.5f, 0}, {20, 1, 20}, 1, true);
    static havok_body_handle s_crate;
    static int32_t s_sphere_index;
    s_crate = box({0, 0.51f, 0}, {1, 1, 1}, 37, false);
    const havok_body_handle sleeper = box({5, 0.51f, 0}, {1, 1, 1}, 37, false);
    havok_body_set_motion_type(sleeper, MOTION_FIXED);
    s_sphere_index = havok_shape_register(new hkpSphereShape(0.5f), nullptr, nullptr, false);
    const havok_body_id before = havok_body_handle_validate(s_crate);
    static havok_body_handle s_sleeper;
    s_sleeper = sleeper;
    g_on_contact = [] {
        havok_body_set_shape(s_crate, s_sphere_index);
        havok_body_queue_make_dynamic(s_sleeper);
        havok_body_queue_make_dynamic(s_sleeper);
        havok_body_set_filter_info(s_sleeper, 38);
        havok_body_set_filter_info(s_sleeper, 39);
    };
    step(1);
    ASSERT_EQ(g_on_contact, nullptr) << "a contact was reported";
    EXPECT_NE(havok_body_handle_validate(s_crate), before) << "rebuilt after the pass";
    EXPECT_EQ(havok_body_get(s_crate)->shape()->type(), HK_SHAPE_SPHERE);
    EXPECT_EQ(havok_body_get_shape_index(havok_body_get(s_crate)), s_sphere_index);
    EXPECT_TRUE(havok_body_handle_is_dynamic(sleeper));
    EXPECT_EQ(havok_body_get_filter_info(sleeper), 39u);
    bool contact_while_stepping = false;
    for (const trace_entry& e : g_world_trace) {
        contact_while_stepping = contact_while_stepping || (e.name == "contact_point_callback" && e.stepping);
    }
    EXPECT_TRUE(contact_while_stepping);
}

TEST_F(physics_world_test, bodies_leaving_the_broadphase_are_fixed_and_their_owners_told)
{
    auto* const v = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    auto* const mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    auto* const item_object = create_at<item>(OBJECT_TYPE_ITEM, {0, 0, 0});
    const object_handle item_handle = item_object->handle;
    const havok_body_handle free_body = box({3400, 10, 0}, {1, 1, 1}, 37, false);
    const havok_body_handle vehicle_body = box({3400, 10, 10}, {1, 1, 1}, 37, false, v->handle);
    const havok_body_handle mover_body = box({3400, 10, 20}, {1, 1, 1}, 37, false, mover->handle);
    const havok_body_handle item_body = box({3400, 10, 30}, {1, 1, 1}, 37, false, item_handle);
    for (const havok_body_handle b : {free_body, vehicle_body, mover_body, item_body}) {
        havok_body_set_linear_velocity(b, {200, 0, 0});
    }
    step(2, 4.0f);
    for (const havok_body_handle b : {free_body, vehicle_body, mover_body, item_body}) {
        EXPECT_EQ(havok_body_get(b)->motion_type(), MOTION_FIXED);
    }
    EXPECT_NE(v->flags & vehicle_left_world_flag, 0u);
    EXPECT_TRUE(mover->left_world);
    world_flush_destroy_list(world);
    EXPECT_EQ(object_handle_table_find(item_handle), nullptr) << "another object is destroyed";
}

TEST_F(physics_world_test, an_object_owned_elsewhere_is_left_alone_but_its_body_stops)
{
    // This machine is member 0 of a started session; member 1 controls the
    // vehicle. Starting the core sets up its pools.
    // Replication: the test body as type 1 and its synced system started
    // here, so the control rule reads the controller index.
    dc_test_local_session coop;
    ASSERT_TRUE(coop.start(1));
    auto* const v = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    ASSERT_NE(object_create_net_entry_with_id(1, v, 0x1234), nullptr);
    v->net_entry->controller_index = 1;
    ASSERT_FALSE(object_is_owned_locally(v));
    const havok_body_handle b = box({3400, 10, 0}, {1, 1, 1}, 37, false, v->handle);
    havok_body_set_linear_velocity(b, {200, 0, 0});
    step(2, 4.0f);
    EXPECT_EQ(havok_body_get(b)->motion_type(), MOTION_FIXED);
    EXPECT_EQ(v->flags & vehicle_left_world_flag, 0u);
    v->net_entry->controller_index = 0;
    coop.stop();
}

bool g_suspended = false;
bool g_flag_inside = false;

void suspend(void*)
{
    g_suspended = true;
    g_flag_inside = hk_suspend_inactive_agents_util::suspending_now();
}

TEST_F(physics_world_test, islands_near_the_camera_or_in_multiplayer_are_not_suspended)
{
    camera_state.position = vector3{100, 0, 0};
    const havok_body_handle near = box({100, 0, 5.4f}, {1, 1, 1}, 37, true);  // touches z = 5 with its box
    const havok_body_handle far = box({100, 0, 8.0f}, {1, 1, 1}, 37, true);
    hk_suspend_inactive_agents_util util;
    hkpRigidBody* island[2] = {havok_body_get(far), havok_body_get(near)};
    g_suspended = false;
    EXPECT_FALSE(util.island_deactivated(island, 2, suspend, nullptr));
    EXPECT_FALSE(g_suspended);
    EXPECT_TRUE(util.island_deactivated(island, 1, suspend, nullptr));
    EXPECT_TRUE(g_suspended);
    EXPECT_TRUE(g_flag_inside);
    EXPECT_FALSE(hk_suspend_inactive_agents_util::suspending_now());
    multi_core_start();
    g_suspended = false;
    EXPECT_FALSE(util.island_deactivated(island, 1, suspend, nullptr));
    EXPECT_FALSE(g_suspended);
    multi_core_stop();
}

}  // namespace
