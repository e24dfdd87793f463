// The world load: the request record (names cut, the extension and folder
// rules, publish and clear); world_load on a real city-load thread over the
// single-zone world "tw" written from data/world/tw.xtbl (its steps against
// a list written by hand, the settle focus, the "city" pool closed, the
// load's pools given back, its zone and the zone's neighbours), the
// resumed-in-city case without the settle, names refused before any path
// is built, the failure exits with their pools destroyed, the packages'
// mission tables, and the sample world streamed along a focus path across
// its grid (quarters and the night variant included) with every zone's
// neighbours told of its unload as often as of its load.
#include "game/level/world_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "game/gamewide/content_packages.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/level_registry.h"
#include "game/gamewide/level_sequences.h"
#include "game/gamewide/named_pools.h"
#include "game/interface/city_load_thread.h"
#include "game/level/city_zone.h"
#include "game/level/level_settings.h"
#include "game/level/loaded_zones.h"
#include "game/level/world_layout.h"
#include "game/level/world_load_setup.h"
#include "game/level/world_streamer.h"
#include "game/level/world_test_files.h"
#include "game/level/world_zones.h"
#include "game/level/zone_files.h"
#include "game/level/zone_neighbours.h"
#include "game/missions/missions_level.h"
#include "game/objects/object_test_world.h"
#include "game/physics/water/water_volumes.h"
#include "game/physics/world/static_collision.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_test_support.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "support/debug_capture.h"

namespace {

TEST(level_settings_request, names_extensions_and_the_whole_record)
{
    struct row {
        const char* name;
        const char* preset_script;  // already set before the world
        const char* world;
        const char* script;
        const char* second;
    };
    const std::string long_name(70, 'w');
    const std::string cut(64, 'w');
    const row rows[] = {
        {"levels/kmz_test.xtbl", "", "levels/kmz_test.xtbl", "levels/kmz_test", "levels/kmz_test"},
        {"kmz_city", "", "kmz_city", "kmz_city", "kmz_city"},
        {"a.b/c", "", "a.b/c", "a.b/c", "a.b/c"},  // the part after the dot holds a folder
        {"a.b\\c", "", "a.b\\c", "a.b\\c", "a.b\\c"},
        {"x.y.z", "", "x.y.z", "x.y", "x.y"},
        {"arena.xtbl", "own", "arena.xtbl", "own", "arena"},  // only where empty
        {long_name.c_str(), "", cut.c_str(), cut.c_str(), cut.c_str()},
    };
    for (const row& r : rows) {
        level_settings s;
        std::memset(&s, 0x7F, sizeof(s));
        level_settings_clear(&s);
        std::snprintf(s.script_name, sizeof(s.script_name), "%s", r.preset_script);
        level_settings_set_world(&s, r.name);
        EXPECT_STREQ(s.world_name, r.world) << r.name;
        EXPECT_STREQ(s.script_name, r.script) << r.name;
        EXPECT_STREQ(s.second_name, r.second) << r.name;
    }

    level_settings s;
    level_settings_clear(&s);
    level_settings_set_world(&s, "arena");
    level_settings_set_world(&s, nullptr);
    EXPECT_STREQ(s.world_name, "arena") << "a null name changes nothing";
    const int save = 7;
    level_settings_set_save_game(&s, &save);
    level_settings_set_start_position(&s, {1.0f, 2.0f, 3.0f});
    s.flags |= LEVEL_SETTINGS_FLAG_RESUME;
    EXPECT_EQ(s.flags, LEVEL_SETTINGS_FLAG_RESUME | LEVEL_SETTINGS_FLAG_START_POSITION | LEVEL_SETTINGS_FLAG_SAVE_GAME);
    level_settings_publish(&s);
    const level_settings* const published = level_settings_get();
    EXPECT_EQ(std::memcmp(published, &s, sizeof(s)), 0) << "the whole record";
    EXPECT_EQ(published->save_game, &save);
    level_settings_clear(level_settings_get());
    const level_settings zero{};
    EXPECT_EQ(std::memcmp(level_settings_get(), &zero, sizeof(zero)), 0);
}

// The "city" pool the loads keep their layers in.
constexpr uint64_t k_world_load_city_bytes = 8u << 20;

// The world load's own steps, in the order they run (the level start's own
// steps and the neighbours' notes in between are left out).
const std::vector<std::string> k_world_load_steps = {
    "world_name_copy",
    "level_start_prepare",
    "temp_asset_pool_create",
    "header_cache_pool_create",
    "asset_cache_load",
    "mission_tables_load",
    "package_mission_tables_load",
    "world_layout_load",
    "asset_cache_close",
    "texture_streamer_release_all",
    "zone_object_keys_clear",
    "heightmap_reset",
    "cutscene_table_load",
    "world_zone_stream_start",
    "temp_asset_pool_destroy",
    "level_start_finish",
    "start_point_settle",
    "city_pool_close",
    "world_loaded_set",
};

std::vector<std::string> world_load_steps_taken()
{
    std::vector<std::string> steps;
    for (const std::string& s : call_trace_get_steps()) {
        if (std::find(k_world_load_steps.begin(), k_world_load_steps.end(), s) != k_world_load_steps.end()) {
            steps.push_back(s);
        }
    }
    return steps;
}

std::vector<std::string> without(std::vector<std::string> steps, const std::string& step)
{
    steps.erase(std::remove(steps.begin(), steps.end(), step), steps.end());
    return steps;
}

// A content folder with the streaming system, the packfile rows of the game,
// an open object world and a "city" pool; the worlds the cases load are
// written by the world build's writer from their descriptions: the
// single-zone world "tw" and the sample world "kmz_city".
class world_load_test : public world_stream_fixture {
protected:
    void SetUp() override
    {
        world_stream_fixture::SetUp();
        ASSERT_TRUE(m_stage.open(k_world_load_city_bytes, object_test::NAMES));

        // Scripted to fail the always-loaded zone.
        world_test_register_zone_types(&permanent, counting_load, counting_unload, zone_container_unload);

        level_registry_clear();
        content_package_table_clear();
        request("tw");
        call_trace_clear();
        call_trace_enable(true);
        free_pages = common_page_pool()->free_pages;
    }
    void TearDown() override
    {
        call_trace_enable(false);
        call_trace_clear();
        mission_story_forced_set(false);
        content_package_table_clear();
        level_end_release();
        level_end_reset();
        level_registry_clear();
        world_loaded_name_set(nullptr);
        level_settings_clear(level_settings_get());
        m_stage.close();
        world_stream_fixture::TearDown();
        memory_release_game_pools();
    }

    // Publishes a request for the world, as the front end does.
    static void request(const char* world, uint8_t flags = 0)
    {
        level_settings s;
        level_settings_clear(&s);
        level_settings_set_world(&s, world);
        s.flags |= flags;
        level_settings_publish(&s);
    }

    // world_load on the city-load thread, waited for (at most ten seconds).
    int32_t load_on_thread()
    {
        if (!city_load_thread_start()) {
            return CITY_LOAD_RUNNING;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (city_load_thread_result() == CITY_LOAD_RUNNING && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int32_t result = city_load_thread_result();
        city_load_thread_finish();
        return result;
    }

    // The load's pools are gone: the pages are back with the manager and
    // no pool of that name is lent.
    void expect_pools_back(const char* what)
    {
        EXPECT_EQ(common_page_pool()->free_pages, free_pages) << what;
        virtual_mempool* const probe = common_page_pool()->pool_manager_get_pool("probe", 64 * 1024);
        ASSERT_NE(probe, nullptr) << what;
        common_page_pool()->pool_manager_release_pool(probe);
    }

    // The world's files as the world build writes them from its description
    // (data/world/<world>.xtbl): its packfiles into the cache folder, its
    // layout file loose; the zone container types get the zone load's hooks
    // (the load hook given on the first call). The names of the packfiles
    // written.
    std::vector<std::string> write_described_world(const char* world,
                                                   stream2_container_callback load = zone_container_load)
    {
        if (!m_world_types) {
            world_test_register_world_types(&permanent, true, load, zone_container_unload);
            m_world_types = true;
        }
        worldpack_world_files files;
        world_test_written_world(world, &files);
        std::vector<std::string> names;
        for (const worldpack_zone_file& f : files.packfiles) {
            write_file("cache/" + f.name, f.data);
            names.push_back(f.name);
        }
        for (const worldpack_zone_file& f : files.loose) {
            write_file(f.name, f.data);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool m_world_types = false;
    world_load_stage m_stage;
    mempool& city = m_stage.city;
    uint32_t free_pages = 0;
};

TEST_F(world_load_test, a_single_zone_world_loads_on_the_city_load_thread)
{
    write_described_world("tw");
    debug_error_capture errors;
    ASSERT_EQ(load_on_thread(), CITY_LOAD_DONE) << errors.lines;
    EXPECT_EQ(world_load_steps_taken(), k_world_load_steps);
    EXPECT_TRUE(loaded_zones()->world_loaded);
    EXPECT_STREQ(world_loaded_name(), "tw");
    EXPECT_TRUE(stream2_is_main_thread()) << "the main thread streams again";
    // The level start placed the default start point of a world other than
    // the city; the settle streamed around it.
    const level_registry_record* const start = level_registry_find(nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(world_zone_focus().x, start->position.x);
    EXPECT_EQ(world_zone_focus().y, start->position.y);
    EXPECT_EQ(world_zone_focus().z, start->position.z);
    EXPECT_EQ(city.state, ALLOCATOR_STATE_LOCKED);
    EXPECT_EQ(city.mark, city.top) << "what the load left stays";
    EXPECT_GT(city.top, 0u) << "the layers live in the city pool";
    expect_pools_back("after a load");
}

TEST_F(world_load_test, a_start_position_in_the_request_is_the_settle_focus)
{
    write_described_world("tw");
    level_settings_set_start_position(level_settings_get(), {12.0f, 3.0f, -40.0f});
    ASSERT_EQ(load_on_thread(), CITY_LOAD_DONE);
    EXPECT_EQ(world_zone_focus().x, 12.0f);
    EXPECT_EQ(world_zone_focus().z, -40.0f);
}

TEST_F(world_load_test, resumed_in_the_city_it_returns_without_the_settle)
{
    write_described_world("kmz_city");
    request("kmz_city", LEVEL_SETTINGS_FLAG_RESUME);
    mission_story_forced_set(true);
    world_zone_set_focus({999.0f, 0.0f, 999.0f});
    ASSERT_EQ(load_on_thread(), CITY_LOAD_DONE);
    EXPECT_EQ(world_load_steps_taken(), without(k_world_load_steps, "start_point_settle"));
    EXPECT_EQ(world_zone_focus().x, 999.0f) << "no focus was set";
    EXPECT_TRUE(loaded_zones()->world_loaded);
}

TEST_F(world_load_test, names_that_would_leave_the_content_root_and_worlds_without_files_are_refused)
{
    write_described_world("tw");
    struct row {
        const char* world;
        const char* script;  // null: the one set_world derives
    };
    const row rows[] = {
        {"../x", nullptr}, {"/x", nullptr}, {"c:x", nullptr}, {"", nullptr}, {"nowhere", nullptr}, {"tw", "../s"},
    };
    for (const row& r : rows) {
        request(r.world);
        if (r.script != nullptr) {
            std::snprintf(level_settings_get()->script_name, LEVEL_NAME_SIZE, "%s", r.script);
        }
        call_trace_clear();
        EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED) << r.world;
        EXPECT_EQ(world_load_steps_taken(), std::vector<std::string>{"world_name_copy"}) << r.world;
        EXPECT_FALSE(loaded_zones()->world_loaded) << r.world;
        expect_pools_back(r.world);
    }
    // A layout file alone makes a world (its packfiles may come later).
    write_file("loose.wlayoutx", std::vector<uint8_t>{'<', 'r', '>'});
    request("loose");
    call_trace_clear();
    EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED) << "a layout that does not read";
    EXPECT_GT(world_load_steps_taken().size(), 1u) << "the name was taken";
}

TEST_F(world_load_test, every_failure_exit_destroys_the_pools_of_the_load)
{
    write_described_world("tw");
    // The layout load: a layout file that is no table.
    write_file("broken.wlayoutx", std::vector<uint8_t>{'n', 'o', 't'});
    write_world_packfile("broken", "broken");
    request("broken");
    EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED);
    std::vector<std::string> steps = world_load_steps_taken();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "world_layout_load");
    EXPECT_EQ(city.state, ALLOCATOR_STATE_OPEN) << "the city pool stays open after a failed load";
    expect_pools_back("layout load");
    world_layout_unload();

    // The streaming start: the always-loaded zone does not load.
    request("tw");
    call_trace_clear();
    g_prim_log.fail_next = true;
    EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED);
    steps = world_load_steps_taken();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "temp_asset_pool_destroy");
    EXPECT_FALSE(loaded_zones()->world_loaded);
    expect_pools_back("streaming start");

    // The level start.
    world_layout_unload();
    request("tw");
    call_trace_clear();
    level_start_finish_fail_once();
    {
        debug_error_capture errors;
        EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED);
        EXPECT_NE(errors.lines.find("did not start"), std::string::npos) << errors.lines;
    }
    steps = world_load_steps_taken();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "level_start_finish");
    EXPECT_FALSE(loaded_zones()->world_loaded);
    EXPECT_FALSE(level_is_started());
    EXPECT_EQ(city.state, ALLOCATOR_STATE_OPEN);
    expect_pools_back("level start");
}

// A quit asked for while a streamed zone comes in during the settle (on the
// loading thread, so that the moment is known).
bool wl_quit_at_first_zone(stream2_container* container)
{
    const std::vector<std::string> steps = call_trace_get_steps();
    if (!steps.empty() && steps.back() == "start_point_settle") {
        game_request_quit();
    }
    return zone_container_load(container);
}

TEST_F(world_load_test, a_quit_during_the_settle_abandons_the_load)
{
    write_described_world("kmz_city", wl_quit_at_first_zone);
    request("kmz_city");
    EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED);
    const std::vector<std::string> steps = world_load_steps_taken();
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "start_point_settle");
    EXPECT_TRUE(game_quit_requested());
    EXPECT_FALSE(loaded_zones()->world_loaded);
    EXPECT_EQ(city.state, ALLOCATOR_STATE_OPEN) << "the city pool stays open after a failed load";
    expect_pools_back("a quit during the settle");
    world_layout_unload();
    EXPECT_EQ(city_zone_count(), 0u);
    game_quit_clear();
    game_state_reset();
}

TEST_F(world_load_test, without_a_city_pool_nothing_is_loaded)
{
    write_described_world("tw");
    memory_release_game_pools();  // forgets the named pools, "city" among them
    EXPECT_EQ(load_on_thread(), CITY_LOAD_FAILED);
    const std::vector<std::string> want = {"world_name_copy", "level_start_prepare"};
    EXPECT_EQ(world_load_steps_taken(), want);
    expect_pools_back("no city pool");
}

TEST_F(world_load_test, packages_without_mission_tables_for_the_world_are_skipped)
{
    write_described_world("tw");
    ASSERT_TRUE(content_package_table_add("pkg1", "pkg1_activities.xtbl"));
    ASSERT_TRUE(content_package_table_add("pkg2", "pkg2_activities.xtbl"));
    write_file("pkg2_tw_missions.asm_pc", std::vector<uint8_t>{0});
    ASSERT_EQ(load_on_thread(), CITY_LOAD_DONE) << "missing mission tables are no failure";
    std::vector<std::string> tried;
    for (const std::string& s : call_trace_get()) {
        if (s.rfind("mission_table_container_load", 0) == 0) {
            tried.push_back(s);
        }
    }
    const std::vector<std::string> want = {"mission_table_container_load tw_missions",
                                           "mission_table_container_load pkg2_tw_missions"};
    EXPECT_EQ(tried, want);
}

// The single-zone world "tw" as the world build writes it (data/world/tw.xtbl):
// its empty packfile "tw~dflt" marks it single-zone, and the load takes the
// grid and the zone files from "tw~dflt_0".
TEST_F(world_load_test, the_single_zone_world_loads_its_zone_from_its_dflt_packfiles_and_lets_it_go)
{
    const std::vector<std::string> names = write_described_world("tw");
    const std::vector<std::string> packfiles = {"tw~dflt.qpf_pc", "tw~dflt_0.qpf_pc", "tw~dflt_1.qpf_pc"};
    EXPECT_EQ(names, packfiles);
    EXPECT_TRUE(world_is_single_zone("tw"));
    EXPECT_FALSE(packfile_table_exists("tw_0")) << "no grid-world packfile";

    const int32_t held = zone_neighbour_held();
    debug_error_capture errors;
    ASSERT_EQ(load_on_thread(), CITY_LOAD_DONE) << errors.lines;
    EXPECT_EQ(world_load_steps_taken(), k_world_load_steps);
    EXPECT_TRUE(world_streamer_get()->single_zone);
    const city_zone* const zone = world_zone_find_by_name("dflt");
    ASSERT_NE(zone, nullptr) << "the zone came from tw~dflt_0";
    EXPECT_EQ(zone->zone_id, world_zone_id_from_name("dflt"));
    ASSERT_EQ(zone->objects_a_count, 2u);
    EXPECT_NE(zone->objects_a[1].mesh, nullptr) << "the world's missing mesh stands in for lost01";
    EXPECT_EQ(zone->collision_count, 1u);
    EXPECT_NE(zone->collision_ids[0], 0xFFFF);
    EXPECT_NE(zone->editor_physics, 0xFFFF) << "the ground";
    EXPECT_NE(zone->parking_body, -1);
    EXPECT_EQ(water_volume_count(), 1);
    const stream2_container* const always = stream2_container_find("awld_compact");
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(stream2_container_get_status(always), STREAM2_STATUS_LOADED);
    const level_registry_record* const start = level_registry_find(nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(world_zone_focus().x, start->position.x) << "settled around the start point";
    EXPECT_EQ(world_zone_focus().z, start->position.z);
    EXPECT_EQ(city.state, ALLOCATOR_STATE_LOCKED);
    expect_pools_back("after the single zone's load");
    // The blob's three objects, written child first, were all made.
    for (const uint64_t handle : {0x0000000100000001ull, 0x0000000100000002ull, 0x0000000100000003ull}) {
        EXPECT_NE(object_handle_table_find(handle), nullptr) << std::hex << handle;
    }
    // The zone's neighbours, in the order of its load on the settle (its
    // always-loaded companion came in at the streaming start).
    const std::string id = " " + std::to_string(zone->zone_id);
    const auto calls_for_zone = [&id] {
        std::vector<std::string> calls;
        for (const std::string& line : call_trace_get()) {
            if (line.size() > id.size() && line.compare(line.size() - id.size(), id.size(), id) == 0) {
                calls.push_back(line.substr(0, line.size() - id.size()));
            }
        }
        return calls;
    };
    const std::vector<std::string> loaded = {
        "constraint_zone_templates_load", "constraint_zone_instances_load",
        "constraint_zone_lists_load",     "water_volume_create",
        "objects_pending_recheck",        "door_zone_loaded",
        "game_state_zone_loaded",         "zone_obscurance_zone_loaded",
    };
    EXPECT_EQ(calls_for_zone(), loaded);
    call_trace_clear();

    world_layout_unload();
    const std::vector<std::string> unloaded = {
        "objects_zone_detach",
        "level_objects_zone_detach",
        "door_zone_unloaded",
        "constraint_zone_instances_unload",
        "constraint_zone_templates_unload",
        "zone_obscurance_zone_unloaded",
    };
    EXPECT_EQ(calls_for_zone(), unloaded);
    EXPECT_EQ(object_handle_table_find(0x0000000100000001ull), nullptr);
    EXPECT_EQ(world_zone_find_by_name("dflt"), nullptr);
    EXPECT_EQ(city_zone_count(), 0u);
    EXPECT_EQ(zone_neighbour_held(), held);
    EXPECT_EQ(water_volume_count(), 0);
}

TEST_F(world_load_test, the_sample_world_streams_its_zones_around_the_start_and_lets_them_go)
{
    write_described_world("kmz_city");
    request("kmz_city");
    const int32_t held = zone_neighbour_held();
    debug_error_capture errors;
    ASSERT_EQ(load_on_thread(), CITY_LOAD_DONE) << errors.lines;
    EXPECT_EQ(world_load_steps_taken(), k_world_load_steps);
    EXPECT_STREQ(world_loaded_name(), "kmz_city");
    EXPECT_GT(city_zone_count(), 0u) << "the always-loaded zone is registered";
    // The always-loaded zone and the zones around the start point came in.
    const stream2_container* const always = stream2_container_find("awld_compact");
    ASSERT_NE(always, nullptr);
    EXPECT_EQ(stream2_container_get_status(always), STREAM2_STATUS_LOADED);
    EXPECT_GT(g_prim_log.loads, 1) << "zone files beside the always-loaded one";
    expect_pools_back("after the sample world's load");
    // Along the diagonal of the grid: each zone and its quarters come in
    // around the focus and go once it has moved two cells on.
    const auto loaded = [](const char* name) { return world_zone_find_by_name(name) != nullptr; };
    ASSERT_TRUE(world_zone_focus_on_cell(0, 0));
    for (const char* name : {"0000", "0000h0", "0000h3", "0100", "0001"}) {
        EXPECT_TRUE(loaded(name)) << name << " around the north-west corner";
    }
    EXPECT_FALSE(loaded("0202"));
    // A quarter zone places its booth and lamp and collides with both.
    const city_zone* const quarter = world_zone_find_by_name("0000h0");
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(quarter->objects_a_count, 2u);
    ASSERT_EQ(quarter->collision_count, 1u);
    EXPECT_NE(static_collision_instance_shape(quarter->collision_ids[0]), nullptr);
    ASSERT_TRUE(world_zone_focus_on_cell(1, 1));
    for (const char* name : {"0101", "0101h0", "0101h3", "0000", "0102"}) {
        EXPECT_TRUE(loaded(name)) << name << " around the middle";
    }
    // The night variant takes the middle zone's place and gives it back.
    const world_cell_id middle = world_zone_id_from_name("0101");
    world_streamer_switch_variant(world_streamer_get(), middle, checksum_stri("night"));
    ASSERT_TRUE(world_zone_stream_until_idle());
    EXPECT_TRUE(loaded("0101^night"));
    EXPECT_FALSE(loaded("0101"));
    world_streamer_switch_variant(world_streamer_get(), middle, checksum_stri{});
    ASSERT_TRUE(world_zone_stream_until_idle());
    EXPECT_TRUE(loaded("0101"));
    EXPECT_FALSE(loaded("0101^night"));
    ASSERT_TRUE(world_zone_focus_on_cell(2, 2));
    for (const char* name : {"0202", "0202h0", "0202h3"}) {
        EXPECT_TRUE(loaded(name)) << name << " around the south-east corner";
    }
    for (const char* name : {"0000", "0000h0", "0100", "0001"}) {
        EXPECT_FALSE(loaded(name)) << name << " left behind";
    }
    world_layout_unload();
    EXPECT_EQ(g_prim_log.unloads, g_prim_log.loads) << "every zone file let go";
    EXPECT_EQ(city_zone_count(), 0u);
    EXPECT_EQ(zone_neighbour_held(), held) << "every neighbour let go of what the zones gave it";
    EXPECT_EQ(water_volume_count(), 0);
    // Every zone that came in told its neighbours it went as often as it came.
    std::map<std::string, int> balance;
    for (const std::string& line : call_trace_get()) {
        for (const auto& [in, out] : {std::pair<std::string, std::string>{"door_zone_loaded ", "door_zone_unloaded "},
                                      {"objects_pending_recheck ", "objects_zone_detach "},
                                      {"zone_obscurance_zone_loaded ", "zone_obscurance_zone_unloaded "}}) {
            if (line.rfind(in, 0) == 0) {
                ++balance[out + line.substr(in.size())];
            } else if (line.rfind(out, 0) == 0) {
                --balance[line];
            }
        }
    }
    EXPECT_GT(balance.size(), 9u) << "the zones of the path were seen";
    for (const auto& [call, count] : balance) {
        EXPECT_EQ(count, 0) << call;
    }
}

}  // namespace
