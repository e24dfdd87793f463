#include "game/gamewide/level_sequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/gamesave/progress_level.h"
#include "game/gamewide/coop_test_session.h"
#include "game/gamewide/game_pause.h"
#include "game/gamewide/golden_list.h"
#include "game/gamewide/level_registry.h"
#include "game/gamewide/player_profile.h"
#include "game/level/level_settings.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/navpoint.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_test_world.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/time/clocks.h"

namespace {

using level_trace = std::vector<std::string>;

// The golden list `file` of this folder's level_sequences/ with the
// conditional lines whose tag `repeats` names, each as often as it says.
level_trace level_golden(const char* file, const std::map<std::string, int>& repeats = {})
{
    return golden_list_read(golden_list_folder(__FILE__) + "/level_sequences/" + file, repeats);
}

class level_sequences_test : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        level_registry_clear();
        world_loaded_name_set(nullptr);
        *level_settings_get() = level_settings{};
        profile_set_valid(profile_get(), false);
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        call_trace_enable(false);
        call_trace_clear();
        level_end_release();
        level_end_reset();
        level_registry_clear();
        coop.leave();
        player_set_local(nullptr);
        while (game_is_paused()) {
            game_unpause(GAME_PAUSE_ALL);
        }
        world_loaded_name_set(nullptr);
        *level_settings_get() = level_settings{};
        world_fixture::TearDown();
    }

    static level_trace take_steps()
    {
        level_trace steps = call_trace_get_steps();
        call_trace_clear();
        return steps;
    }

    uint32_t navpoint_count() const { return world->type_list(OBJECT_TYPE_NAVPOINT)->count; }

    coop_test_session coop;
};

TEST_F(level_sequences_test, the_prepare_half_runs_its_list_and_marks_the_level_prepared)
{
    level_start_prepare();
    EXPECT_EQ(take_steps(), level_golden("level_start_prepare.txt"));
    EXPECT_TRUE(level_is_prepared());
    EXPECT_FALSE(level_is_started());
}

TEST_F(level_sequences_test, the_finish_half_runs_its_list_by_the_level_the_player_the_session_and_the_profile)
{
    enum finish_role { single, host, client };
    struct finish_case {
        const char* name;
        uint32_t settings_flags;
        bool with_player;
        finish_role role;
        bool profile_loaded;
        std::map<std::string, int> tags;
    };
    const finish_case cases[] = {
        {"single play, no player, no profile data", 0, false, single, false, {}},
        {"single play with the player", 0, true, single, false, {{"dress", 1}, {"hood", 1}}},
        {"restored from a saved game", LEVEL_SETTINGS_FLAG_SAVE_GAME, true, single, false, {{"restore", 1}}},
        {"profile data loaded", 0, false, single, true, {{"profile", 1}}},
        {"co-op host", 0, true, host, false, {{"dress", 1}, {"hood", 1}, {"host", 1}}},
        {"co-op client", 0, true, client, false, {{"dress", 1}, {"client", 1}, {"hood", 1}}},
        {"co-op client restoring", LEVEL_SETTINGS_FLAG_SAVE_GAME, false, client, false, {{"restore", 1}}},
    };
    for (const finish_case& c : cases) {
        SCOPED_TRACE(c.name);
        level_registry_clear();
        level_settings_get()->flags = c.settings_flags;
        profile_set_valid(profile_get(), c.profile_loaded);
        save_restore_pending_set(c.settings_flags == 0);  // the opposite of what the start must leave
        player* const local = c.with_player ? create_as<player>(OBJECT_TYPE_PLAYER) : nullptr;
        ASSERT_EQ(local != nullptr, c.with_player);
        player_set_local(local);
        if (c.role != single) {
            coop.join(c.role == host);
        }
        take_steps();

        EXPECT_TRUE(level_start_finish());
        std::map<std::string, int> tags = c.tags;
        tags["default_start"] = 1;
        EXPECT_EQ(take_steps(), level_golden("level_start_finish.txt", tags));
        EXPECT_EQ(save_restore_pending(), c.settings_flags != 0);
        EXPECT_TRUE(level_is_started());

        coop.leave();
        player_set_local(nullptr);
        if (local != nullptr) {
            destroy(local);
        }
        for (ebn_object* start = world->find_named("default_start"); start != nullptr;
             start = world->find_named("default_start")) {
            destroy(start);
        }
    }
}

TEST_F(level_sequences_test, each_end_half_runs_once_per_start_and_only_after_its_own_start_half)
{
    // No level: both halves do nothing.
    level_end_release();
    level_end_reset();
    EXPECT_TRUE(take_steps().empty());

    level_start_prepare();
    level_start_finish();
    take_steps();
    level_end_release();
    EXPECT_EQ(take_steps(), level_golden("level_end_release.txt"));
    level_end_reset();
    EXPECT_EQ(take_steps(), level_golden("level_end_reset.txt"));
    level_end_release();
    level_end_reset();
    EXPECT_TRUE(take_steps().empty());

    // A load that failed after the first half: the release half is skipped.
    level_start_prepare();
    take_steps();
    level_end_release();
    level_end_reset();
    EXPECT_EQ(take_steps(), level_golden("level_end_reset.txt"));
    EXPECT_FALSE(level_is_prepared());
}

TEST_F(level_sequences_test, an_empty_registry_gets_the_default_start_point_for_the_world)
{
    struct start_case {
        const char* world;
        vector3 position;
    };
    const start_case cases[] = {
        {"kmz_city", {3.0f, 12.5f, 20.0f}},
        {"KMZ_CITY_night", {3.0f, 12.5f, 20.0f}},
        {"kmz_cit", {0.0f, 0.2f, 0.0f}},
        {"", {0.0f, 0.2f, 0.0f}},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.world);
        world_loaded_name_set(c.world);
        const uint32_t before = navpoint_count();
        level_start_prepare();
        level_start_finish();
        ASSERT_EQ(navpoint_count(), before + 1);
        ASSERT_EQ(level_registry_count(), 1u);
        const level_registry_record* const record = level_registry_find(nullptr);
        EXPECT_STREQ(record->name, "default_start");
        EXPECT_EQ(record->position.x, c.position.x);
        EXPECT_EQ(record->position.y, c.position.y);
        EXPECT_EQ(record->position.z, c.position.z);
        EXPECT_EQ(std::memcmp(&record->orientation, &object_test::k_identity, sizeof(matrix33)), 0);
        auto* const point = static_cast<navpoint*>(world->find_named("default_start"));
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->handle, record->handle);
        EXPECT_EQ(point->nav_flags, NAVPOINT_FLAG_PLAYER_START);
        level_end_release();
        level_end_reset();
        EXPECT_EQ(level_registry_count(), 0u);
        destroy(point);  // as the world's unload would
    }
}

TEST_F(level_sequences_test, a_level_with_its_own_start_point_gets_no_default_one)
{
    create(OBJECT_TYPE_NAVPOINT, [](object_prop_list* list) {
        navpoint_props_init(list, "own_start", NAVPOINT_TYPE_GROUND, vector3{7.0f, 8.0f, 9.0f},
                            object_test::k_identity);
        navpoint_props_set_flags(list, NAVPOINT_FLAG_PLAYER_START);
    });
    level_start_prepare();
    level_start_finish();
    EXPECT_EQ(navpoint_count(), 1u);
    EXPECT_STREQ(level_registry_find("default_start")->name, "own_start");
    const level_trace steps = take_steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "world_create_object"), 0);
}

TEST_F(level_sequences_test, a_start_while_paused_clears_every_pause_and_resumes_once)
{
    game_pause(GAME_PAUSE_DIALOG, false);
    game_pause(13, true);
    game_pause(13, false);
    game_pause(GAME_PAUSE_KEEP_CAMERA, false);
    game_unpause(GAME_PAUSE_KEEP_CAMERA);
    ASSERT_EQ(game_pause_count(), 3);
    call_trace_clear();

    level_start_finish();
    EXPECT_EQ(game_pause_count(), 0);
    for (int32_t reason = 0; reason < GAME_PAUSE_REASONS; ++reason) {
        EXPECT_FALSE(game_pause_reason_is_set(reason)) << reason;
    }
    EXPECT_EQ(game_clock_pause_count(), 0);
    const level_trace all = call_trace_get();
    EXPECT_EQ(std::count(all.begin(), all.end(), "hud_pause_set(0)"), 1);
    EXPECT_EQ(take_steps(), level_golden("level_start_finish.txt", {{"default_start", 1}, {"paused", 3}}));
}

}  // namespace

namespace {

TEST_F(level_sequences_test, both_start_halves_run_on_a_loading_thread_while_the_main_thread_reads_the_pause)
{
    call_trace_enable(false);
    game_pause(GAME_PAUSE_DIALOG, false);
    std::atomic<bool> done{false};
    bool ready = false;
    std::thread loader([&] {
        level_start_prepare();
        ready = level_start_finish();
        done.store(true, std::memory_order_release);
    });
    uint32_t passes = 0;
    while (!done.load(std::memory_order_acquire)) {
        (void)game_is_paused();
        ++passes;
    }
    loader.join();
    EXPECT_TRUE(ready);
    EXPECT_FALSE(game_is_paused());
    EXPECT_TRUE(level_is_started());
    EXPECT_EQ(level_registry_count(), 1u);
}

}  // namespace
