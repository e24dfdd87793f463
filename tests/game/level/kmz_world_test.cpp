// The game world's activation: objects wait, become due and are activated
// by the flush; holds by type and by object; the walk's budget and where it
// resumes; refused deactivations; parents and children; destroy requests;
// location names and the world's open. The cases run on a real world of the
// game's types where doors answer readiness and activation from a script.
#include "game/level/kmz_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "coop_node/dc_test_replication.h"
#include "game/gamewide/scene_settings.h"
#include "game/level/city_zone.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/objects/general_movers.h"
#include "game/objects/object_factory.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_test_world.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/time/time_source.h"
#include "lib/render_lib/rl_render_settings.h"

namespace {

/// What the scripted doors answer.
struct script {
    bool activate_ok = true;
    bool release_ok = true;
};
script g_script;

/// A door whose readiness is its zone id (5 ready, anything else not) and
/// whose activation follows the script.
class scripted_door : public door {
public:
    bool in_loaded_zone() override { return zone_id == 5; }
    bool resources_loaded() override { return g_script.activate_ok; }
    bool resources_released() override { return g_script.release_ok; }
};

/// A clock that moves a millisecond at every read.
struct ticking_clock {
    uint64_t now = 0;
    uint32_t reads = 0;
    time_source source{[](void* c) {
                           auto* self = static_cast<ticking_clock*>(c);
                           ++self->reads;
                           return self->now += 1000;
                       },
                       [](void*, uint32_t) {}, this};
};

class game_world : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        g_script = script{};
        // The type tests read the process-wide table: the scripted doors
        // stand in for the doors while the case runs.
        m_saved_door = object_type_table[OBJECT_TYPE_DOOR];
        object_type_table[OBJECT_TYPE_DOOR] = &m_doors;
        world_fixture::SetUp();
        game = static_cast<kmz_world*>(world);
    }
    void TearDown() override
    {
        time_source_set(nullptr);
        // The doors live in the world's block: they go before it does.
        m_doors.teardown();
        world_fixture::TearDown();
        object_type_table[OBJECT_TYPE_DOOR] = m_saved_door;
    }
    ebn_world* make_world() override { return new kmz_world(); }

    // A door in zone `zone` (5: ready), added deferred (waiting) or not.
    scripted_door* door_in(world_cell_id zone, bool deferred = true, base_object* parent = nullptr)
    {
        object_prop_list list;
        object_prop_list_init(&list);
        if (parent != nullptr) {
            list.parent_handle = parent->handle;
        }
        ebn_object* const o = world_instantiate_object(world, &list, OBJECT_TYPE_DOOR);
        EXPECT_NE(o, nullptr);
        auto* const d = static_cast<scripted_door*>(o);
        d->zone_id = zone;
        EXPECT_TRUE(world->add_object(d, &list, deferred));
        object_prop_list_clear(&list);
        return d;
    }
    static bool active(const ebn_object* o) { return (o->flags & OBJECT_FLAG_RESOURCES_LOADED) != 0; }
    static bool waiting(const ebn_object* o) { return world_activity_has(kmz_world_current(), o, 0x22); }
    void frame()
    {
        game->update(true);
        game->flush_destroyed();
    }

    kmz_world* game = nullptr;

private:
    concrete_instantiator<scripted_door> m_doors{OBJECT_TYPE_DOOR, OBJECT_TYPE_BASE_OBJECT, "door", 64, 16};
    object_instantiator* m_saved_door = nullptr;
};

TEST_F(game_world, a_ready_object_activates_and_a_held_type_keeps_it_inactive)
{
    scripted_door* const ready = door_in(5, false);
    EXPECT_TRUE(active(ready)) << "added at once and ready: active at once";
    scripted_door* const later = door_in(5);
    EXPECT_TRUE(waiting(later));
    frame();
    EXPECT_TRUE(active(later));

    world_type_hold(OBJECT_TYPE_DOOR, true);
    scripted_door* const held = door_in(5);
    EXPECT_NE(held->state_flags & ACTIVATION_HELD, 0);
    frame();
    frame();
    EXPECT_FALSE(active(held)) << "held through walk and flush";
    world_type_hold(OBJECT_TYPE_DOOR, false);
    world_object_release_hold(held);
    frame();
    EXPECT_TRUE(active(held)) << "active within the next walk and flush";
    world_type_hold(OBJECT_TYPE_DOOR, false);
    EXPECT_EQ(game->hold_counts[OBJECT_TYPE_DOOR], 0) << "never below 0";

    for (const uint32_t type : {0u, 63u, 255u}) {
        EXPECT_FALSE(world_type_is_held(type)) << type;
    }
    game->hold_counts[OBJECT_TYPE_BASE_OBJECT] = 1;
    EXPECT_TRUE(world_type_is_held(OBJECT_TYPE_DOOR)) << "an ancestor is held";
    game->hold_counts[OBJECT_TYPE_BASE_OBJECT] = 0;
}

TEST_F(game_world, a_cutscene_object_of_a_held_type_is_not_held)
{
    world_type_hold(OBJECT_TYPE_DOOR, true);
    object_prop_list list;
    object_prop_list_init(&list);
    auto* const d = static_cast<scripted_door*>(world_instantiate_object(world, &list, OBJECT_TYPE_DOOR));
    ASSERT_NE(d, nullptr);
    d->zone_id = 5;
    object_set_cutscene(d);
    ASSERT_TRUE(world->add_object(d, &list, false));
    object_prop_list_clear(&list);
    EXPECT_EQ(d->state_flags & ACTIVATION_HELD, 0);
    EXPECT_TRUE(active(d));
}

TEST_F(game_world, the_budget_stops_at_the_tenth_object_and_the_next_call_resumes_with_the_eleventh)
{
    std::vector<scripted_door*> doors;
    for (int i = 0; i < 20; ++i) {
        doors.push_back(door_in(5));
    }
    ticking_clock clock;
    time_source_set(&clock.source);
    game->update(false);
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(waiting(doors[i])) << i;
    }
    EXPECT_TRUE(waiting(doors[9])) << "the tenth is left for later";
    EXPECT_EQ(game->activation_cursor, doors[10]);
    game->update(false);
    EXPECT_FALSE(waiting(doors[10])) << "the next call starts with the eleventh";
    EXPECT_TRUE(waiting(doors[9]));
    game->update(true);
    EXPECT_FALSE(waiting(doors[9])) << "handled when the walk comes back";
    EXPECT_EQ(game->activation_cursor, nullptr);
}

TEST_F(game_world, a_refused_deactivation_does_not_hang_the_flush_and_is_retried)
{
    scripted_door* const d = door_in(5, false);
    object_set_watch_deactivation(d);
    ASSERT_TRUE(active(d));
    g_script.release_ok = false;
    object_queue_deactivation(d);
    EXPECT_TRUE(object_deactivation_due(d));
    game->flush_destroyed();
    EXPECT_TRUE(active(d)) << "refused";
    EXPECT_TRUE(world_activity_has(game, d, 0x24)) << "back to waiting to deactivate";
    g_script.release_ok = true;
    d->zone_id = 7;  // no longer ready
    frame();
    EXPECT_FALSE(active(d));
    EXPECT_TRUE(waiting(d)) << "waits to activate again";
}

TEST_F(game_world, a_player_waiting_to_deactivate_is_never_made_due)
{
    auto* const p = static_cast<base_object*>(create(OBJECT_TYPE_PLAYER));
    ASSERT_NE(p, nullptr);
    p->zone_id = WORLD_ZONE_INVALID;  // not ready
    if (!active(p)) {
        world_object_activate_now(game, p);
    }
    ASSERT_TRUE(active(p));
    world_activity_add(game, p, WORLD_ACTIVITY_WAIT_DEACTIVATE);
    frame();
    EXPECT_TRUE(world_activity_has(game, p, WORLD_ACTIVITY_WAIT_DEACTIVATE));
    EXPECT_TRUE(active(p));
    world_object_deactivate_now(game, p);
    EXPECT_TRUE(active(p)) << "players are never deactivated";
}

TEST_F(game_world, a_failed_activation_waits_again)
{
    g_script.activate_ok = false;
    scripted_door* const d = door_in(5);
    frame();
    EXPECT_FALSE(active(d));
    EXPECT_TRUE(waiting(d));
    g_script.activate_ok = true;
    frame();
    EXPECT_TRUE(active(d));
}

TEST_F(game_world, children_wait_for_their_parent_unless_independent)
{
    scripted_door* const parent = door_in(7);  // not ready
    scripted_door* const child = door_in(5, true, parent);
    scripted_door* const free_child = door_in(5, true, parent);
    object_set_independent(free_child);
    frame();
    EXPECT_FALSE(active(parent));
    EXPECT_FALSE(active(child)) << "ready, but the parent is inactive";
    EXPECT_TRUE(active(free_child));
    parent->zone_id = 5;
    frame();
    EXPECT_TRUE(active(parent));
    EXPECT_TRUE(active(child)) << "activated with the parent";

    // A parent that waits for its children stays waiting while one is not
    // ready.
    scripted_door* const group = door_in(5);
    group->state_flags |= ACTIVATION_WITH_CHILDREN;
    scripted_door* const slow = door_in(7, true, group);
    frame();
    EXPECT_FALSE(active(group));
    slow->zone_id = 5;
    frame();
    EXPECT_TRUE(active(group));
    EXPECT_TRUE(active(slow));
}

TEST_F(game_world, destroying_a_waiting_object_takes_it_out_of_ring_one_first)
{
    scripted_door* const d = door_in(7);
    game->activation_cursor = d;
    ASSERT_TRUE(world_destroy_object(d, false));
    EXPECT_FALSE(waiting(d));
    EXPECT_TRUE(world_activity_has(game, d, WORLD_ACTIVITY_DESTROY));
    EXPECT_EQ(game->activation_cursor, nullptr) << "the walk starts again at the head";
    const uint32_t before = world->object_count();
    game->flush_destroyed();
    EXPECT_EQ(world->object_count(), before - 1);
    EXPECT_FALSE(world_destroy_object_by_handle(OBJECT_HANDLE_NONE, false));
}

TEST_F(game_world, a_waiting_object_whose_container_failed_is_destroyed_at_promotion)
{
    stream2_container failed{};
    failed.flags = STREAM2_FAILED;
    object_prop_list list;
    object_prop_list_init(&list);
    auto* const m = static_cast<general_mover*>(world_instantiate_object(world, &list, OBJECT_TYPE_GENERAL_MOVER));
    ASSERT_NE(m, nullptr);
    m->zone_id = 5;
    m->stream_container = &failed;
    ASSERT_TRUE(world->add_object(m, &list, true));
    object_prop_list_clear(&list);
    ASSERT_TRUE(waiting(m));
    const uint32_t before = world->object_count();
    game->update(true);
    EXPECT_TRUE(world_activity_has(game, m, WORLD_ACTIVITY_DESTROY));
    EXPECT_FALSE(waiting(m));
    EXPECT_FALSE(active(m));
    EXPECT_EQ(m->resource_flags & RESOURCE_FLAG_LOAD_REQUESTED, 0) << "a failed container takes no request";
    game->flush_destroyed();
    EXPECT_EQ(world->object_count(), before - 1);
}

// In co-op, an object the other machine controls is destroyed only by a
// forced request; one this machine controls is not refused.
TEST_F(game_world, co_op_destroy_requests_of_objects_owned_elsewhere_are_refused_unless_forced)
{
    dc_test_local_session coop;
    ASSERT_TRUE(coop.start(1));

    scripted_door* const remote = door_in(7);
    scripted_door* const mine = door_in(7);
    ASSERT_NE(object_create_net_entry_with_id(1, remote, 0x1234), nullptr);
    ASSERT_NE(object_create_net_entry_with_id(1, mine, 0x1235), nullptr);
    remote->net_entry->controller_index = 1;
    mine->net_entry->controller_index = coop.local->index;
    ASSERT_FALSE(object_is_owned_locally(remote));

    EXPECT_FALSE(world_destroy_object(remote, false));
    EXPECT_FALSE(world_destroy_object_by_handle(remote->handle, false));
    EXPECT_FALSE(world_activity_has(game, remote, WORLD_ACTIVITY_DESTROY));
    EXPECT_TRUE(waiting(remote)) << "a refused request leaves the object as it was";
    EXPECT_TRUE(world_destroy_object(mine, false));
    EXPECT_TRUE(world_destroy_object(remote, true));
    EXPECT_TRUE(world_activity_has(game, remote, WORLD_ACTIVITY_DESTROY));

    object_release_net_entry(remote);
    object_release_net_entry(mine);
    coop.stop();
    const uint32_t before = world->object_count();
    game->flush_destroyed();
    EXPECT_EQ(world->object_count(), before - 2);
}

TEST_F(game_world, location_names_come_from_the_home_zone)
{
    scripted_door* const d = door_in(5);
    char out[64];
    d->home_zone_id = 0x6004;
    game->get_object_location_name(out, sizeof(out), d);
    EXPECT_STREQ(out, "unknown");
    city_zone* const zone = city_zone_create();
    std::snprintf(zone->name, sizeof(zone->name), "0101");
    zone->zone_id = 0x6004;
    city_zone_register(zone);
    game->get_object_location_name(out, sizeof(out), d);
    EXPECT_STREQ(out, "0101");
    city_zone_unregister(zone);
    city_zone_destroy(zone);
}

TEST_F(game_world, open_resets_holds_cursor_and_render_settings)
{
    game->hold_counts[OBJECT_TYPE_DOOR] = 3;
    game->activation_cursor = door_in(7);
    game->open("test");
    EXPECT_EQ(game->hold_counts[OBJECT_TYPE_DOOR], 0);
    EXPECT_EQ(game->activation_cursor, nullptr);
    ASSERT_NE(scene_renderer_settings(), nullptr);
    const rl_render_settings defaults;
    EXPECT_EQ(std::memcmp(scene_renderer_settings()->unnamed, defaults.unnamed, sizeof(defaults.unnamed)), 0);
}

TEST_F(game_world, zone_activation_is_cancelled_by_container_and_by_zone_sparing_ignore_zone_objects)
{
    stream2_container zone_file{};
    zone_file.flags = STREAM2_LOADED;
    const auto mover = [&](world_cell_id zone, stream2_container* container) {
        auto* const m = static_cast<general_mover*>(create(OBJECT_TYPE_GENERAL_MOVER));
        EXPECT_NE(m, nullptr);
        m->zone_id = zone;
        m->stream_container = container;
        if (container != nullptr) {
            m->resource_flags |= RESOURCE_FLAG_LOAD_REQUESTED;  // the test's container is not streamed
        }
        world_object_refresh_activation(m);
        return m;
    };
    general_mover* const by_container = mover(7, &zone_file);
    general_mover* const by_zone = mover(5, nullptr);
    general_mover* const kept = mover(5, nullptr);
    object_set_ignore_zone_activation(kept, true);
    general_mover* const elsewhere = mover(6, nullptr);
    elsewhere->home_zone_id = 5;
    scripted_door* const plain = door_in(5, false);
    for (const ebn_object* o : {static_cast<ebn_object*>(by_container), static_cast<ebn_object*>(by_zone),
                                static_cast<ebn_object*>(kept), static_cast<ebn_object*>(elsewhere)}) {
        ASSERT_TRUE(active(o));
    }
    world_cancel_zone_activation(5, &zone_file);
    EXPECT_FALSE(active(by_container));
    EXPECT_EQ(by_container->resource_flags & RESOURCE_FLAG_LOAD_REQUESTED, 0) << "its request is given back";
    EXPECT_FALSE(active(by_zone));
    EXPECT_FALSE(active(elsewhere)) << "its home zone";
    EXPECT_TRUE(waiting(by_zone));
    EXPECT_TRUE(active(kept));
    EXPECT_TRUE(active(plain)) << "not a resource object";
}

TEST_F(game_world, a_held_object_is_deactivated_and_released_with_its_children)
{
    scripted_door* const parent = door_in(5, false);
    scripted_door* const child = door_in(5, false, parent);
    ASSERT_TRUE(active(parent) && active(child));
    world_object_hold(parent);
    EXPECT_NE(child->state_flags & ACTIVATION_HELD, 0) << "children first";
    game->flush_destroyed();
    EXPECT_FALSE(active(parent));
    EXPECT_FALSE(active(child));
    world_object_release_hold(parent);
    EXPECT_EQ(child->state_flags & ACTIVATION_HELD, 0);
    frame();
    EXPECT_TRUE(active(parent));
    EXPECT_TRUE(active(child));
}

}  // namespace
