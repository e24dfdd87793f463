// The object system's level calls against the other subsystems' stand-ins,
// which report each call on the "stand_in" debug channel.
#include "game/objects/object_systems.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/gamewide/named_pools.h"
#include "game/objects/distance_fade.h"
#include "game/objects/object_placeholders.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/mempool.h"
#include "object_test_world.h"
#include "platform/os/os.h"

namespace {

using object_test::world_fixture;

class call_trace : public debug_sink {
public:
    call_trace() : debug_sink(DEBUG_LEVEL_INFO) { debug_add_sink(this); }
    ~call_trace() override { debug_remove_sink(this); }
    call_trace(const call_trace&) = delete;
    call_trace& operator=(const call_trace&) = delete;

    int on_info(uint8_t, const char* channel, const char* format, va_list args) override
    {
        if (channel != nullptr && std::strcmp(channel, "stand_in") == 0) {
            char text[128];
            std::vsnprintf(text, sizeof(text), format, args);
            calls.emplace_back(text);
        }
        return 0;
    }
    int on_error(uint8_t, const char*, const char*, va_list) override { return 0; }
    int on_warning(uint8_t, const char*, const char*, va_list) override { return 0; }

    std::vector<std::string> calls;
};

const std::vector<std::string> k_teardown = {"human_systems_stop", "vehicle_systems_stop",
                                             "projectile_destroy_all_local", "items_clear_all", "general_movers_clear"};
const std::vector<std::string> k_init = {"human_systems_start", "items_setup", "projectiles_reset",
                                         "general_movers_setup", "placed_objects_setup"};

class object_systems : public world_fixture {};

TEST_F(object_systems, a_level_unloads_and_loads_in_order)
{
    ebn_object* const a = create(OBJECT_TYPE_DOOR);
    ebn_object* const b = create(OBJECT_TYPE_NPC);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const int32_t doors_free = object_type_table[OBJECT_TYPE_DOOR]->free_count();
    const object_handle b_handle = b->handle;
    call_trace trace;

    object_systems_teardown();
    EXPECT_TRUE(object_systems_tearing_down());
    EXPECT_EQ(world->object_count(), 0u) << "every object destroyed";
    EXPECT_EQ(object_type_table[OBJECT_TYPE_DOOR]->free_count(), doors_free + 1) << "back in its pool";
    EXPECT_EQ(object_handle_table_find(b_handle), nullptr);
    EXPECT_FALSE(world->is_open()) << "creation disabled";
    EXPECT_EQ(create(OBJECT_TYPE_DOOR), nullptr);
    EXPECT_EQ(trace.calls, k_teardown);

    trace.calls.clear();
    object_systems_init();
    EXPECT_FALSE(object_systems_tearing_down());
    EXPECT_EQ(trace.calls, k_init);

    trace.calls.clear();
    distance_fade_next_frame();
    object_systems_open_world("sr2_city");
    EXPECT_EQ(distance_fade_frame(), 0u);
    EXPECT_TRUE(world->is_open());
    EXPECT_STREQ(world->world_name(), "sr2_city");
    EXPECT_EQ(trace.calls, std::vector<std::string>{"spawn_lists_reset"});
    EXPECT_NE(create(OBJECT_TYPE_DOOR), nullptr);
}

TEST_F(object_systems, the_local_player_is_the_one_player_access_names)
{
    auto* const me = static_cast<player*>(create(OBJECT_TYPE_PLAYER));
    auto* const partner = static_cast<player*>(create(OBJECT_TYPE_PLAYER));
    ASSERT_TRUE(me != nullptr && partner != nullptr);
    EXPECT_FALSE(object_is_local_player(me)) << "none before the local player exists";
    EXPECT_FALSE(handle_is_local_player(me->handle));
    player_set_local(me);
    player_set_remote(partner);
    EXPECT_TRUE(object_is_local_player(me));
    EXPECT_TRUE(handle_is_local_player(me->handle));
    EXPECT_FALSE(object_is_local_player(partner));
    EXPECT_FALSE(handle_is_local_player(partner->handle));
    EXPECT_FALSE(handle_is_local_player(OBJECT_HANDLE_NONE));
    EXPECT_FALSE(object_is_local_player(nullptr));
    EXPECT_FALSE(object_is_script_owned(me));
}

TEST(object_systems_without_a_world, run_their_calls_and_touch_no_world)
{
    world_set_current(nullptr);
    call_trace trace;
    object_systems_teardown();
    EXPECT_TRUE(object_systems_tearing_down());
    object_systems_init();
    object_systems_open_world("nowhere");
    std::vector<std::string> expected = k_teardown;
    expected.insert(expected.end(), k_init.begin(), k_init.end());
    expected.push_back("spawn_lists_reset");
    EXPECT_EQ(trace.calls, expected);

    ebn_world never_set_up;
    world_set_current(&never_set_up);
    object_systems_teardown();
    object_systems_open_world("nowhere");
    EXPECT_FALSE(never_set_up.is_open());
    object_systems_init();
    world_set_current(nullptr);
}

TEST(object_world_setup, sets_the_world_up_over_the_objects_pool)
{
    call_trace trace;
    memory_release_game_pools();
    EXPECT_FALSE(object_world_setup()) << "no objects pool yet";
    static fixed_mempool<1024 * 1024> permanent("permanent", 4);
    memory_create_game_pools(&permanent);
    ASSERT_TRUE(object_world_setup());
    EXPECT_EQ(world_get_current(), object_game_world());
    EXPECT_EQ(object_game_world()->object_capacity(), 28610u);
    EXPECT_EQ(trace.calls, std::vector<std::string>{"human_setup"});
    os_memory_info memory{};
    ASSERT_TRUE(os_memory_status(&memory));
    std::printf("objects pool %llu KiB in use; resident memory %llu MiB\n",
                static_cast<unsigned long long>(game_pool_find("objects")->used_bytes() / 1024),
                static_cast<unsigned long long>(memory.working_set / (1024 * 1024)));
    object_types_teardown_pools();
    world_set_current(nullptr);
    memory_release_game_pools();
}

}  // namespace
