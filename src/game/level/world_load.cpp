#include "game/level/world_load.h"

#include <cstdio>
#include <cstring>

#include "game/gamewide/content_packages.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_state.h"
#include "game/gamewide/level_registry.h"
#include "game/gamewide/level_sequences.h"
#include "game/gamewide/named_pools.h"
#include "game/level/level_settings.h"
#include "game/level/loaded_zones.h"
#include "game/level/world_layout.h"
#include "game/level/zone_files.h"
#include "game/missions/missions_level.h"
#include "game/vehicle_ai/heightmap.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/cfile/asset_cache.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

// The pools one load builds; every exit destroys those that exist.
struct world_load_pools {
    virtual_mempool* temp = nullptr;
    mempool header_cache{"header cache pool"};
    bool header_cache_live = false;
};

void world_load_destroy_header_cache(world_load_pools* pools)
{
    if (pools->header_cache_live) {
        pools->header_cache.release_all();
        pools->header_cache.init(nullptr, 0, "header cache pool", 1, 0);
        pools->header_cache_live = false;
    }
}

void world_load_destroy_temp(world_load_pools* pools)
{
    world_load_destroy_header_cache(pools);
    if (pools->temp != nullptr) {
        common_page_pool()->pool_manager_release_pool(pools->temp);
        pools->temp = nullptr;
    }
}

// Names from a save game, a co-op join or a clip become paths: they must stay
// inside the content root. An empty script name is left to the level start.
bool world_load_names_ok(const level_settings& settings)
{
    if (!cfile_is_content_name(settings.world_name)) {
        debug_error(false, "always_on", "World load: refused the world name \"%s\"\n", settings.world_name);
        return false;
    }
    if (settings.script_name[0] != 0 && !cfile_is_content_name(settings.script_name)) {
        debug_error(false, "always_on", "World load: refused the script name \"%s\"\n", settings.script_name);
        return false;
    }
    char layout[WORLD_LAYOUT_PATH_SIZE];
    const int written = std::snprintf(layout, sizeof(layout), "%s.wlayoutx", settings.world_name);
    const bool has_layout = written > 0 && static_cast<size_t>(written) < sizeof(layout) && cfile_exists(layout);
    if (!has_layout && !world_packfile_exists(settings.world_name)) {
        debug_error(false, "always_on", "World load: the world %s has no layout file and no packfile\n",
                    settings.world_name);
        return false;
    }
    return true;
}

// The mission tables of each installed package that has them for this
// world; a package without them is skipped and reported once.
void world_load_package_missions(const char* world, v_allocator* temp, v_allocator* city)
{
    for (uint32_t i = 0; i < content_package_table_count(); ++i) {
        const content_package_table_entry* const package = content_package_table_at(i);
        char container[WORLD_LOAD_PACKAGE_CONTAINER_SIZE];
        const int written = std::snprintf(container, sizeof(container), "%s_%s_missions", package->package_name, world);
        if (written <= 0 || static_cast<size_t>(written) >= sizeof(container)) {
            debug_warning(false, "always_on", "World load: the mission tables of %s for %s have too long a name\n",
                          package->package_name, world);
            continue;
        }
        char file[WORLD_LOAD_PACKAGE_CONTAINER_SIZE + 16];
        std::snprintf(file, sizeof(file), "%s%s_%s", container, ".asm", "pc");
        if (!cfile_exists(file)) {
            debug_warning(false, "always_on", "World load: %s has no mission tables for %s\n", package->package_name,
                          world);
            continue;
        }
        mission_table_container_load(package->table_name, container, package->package_name, temp, city, 0, 0);
    }
}

// Where the settle streams around: the requested start position, else the
// first start point (the level start made one when the world had none).
vector3 world_load_focus(const level_settings& settings)
{
    if ((settings.flags & LEVEL_SETTINGS_FLAG_START_POSITION) != 0) {
        return settings.start_position;
    }
    const level_registry_record* const start = level_registry_find(nullptr);
    return start != nullptr ? start->position : vector3{0.0f, 0.0f, 0.0f};
}

}  // namespace

bool world_load()
{
    const level_settings& settings = *level_settings_get();
    call_step_note("world_name_copy");
    world_loaded_name_set(settings.world_name);
    if (!world_load_names_ok(settings)) {
        return false;
    }
    const char* const world = world_loaded_name();

    call_step_note("level_start_prepare");
    level_start_prepare();
    // What the world keeps lives in the "city" pool, made at start-up.
    v_allocator* const city = game_pool_find("city");
    if (city == nullptr) {
        debug_error(false, "always_on", "World load: no city pool for %s\n", world);
        return false;
    }

    world_load_pools pools;
    call_step_note("temp_asset_pool_create");
    pools.temp = common_page_pool()->pool_manager_get_pool("temp asset pool", WORLD_LOAD_TEMP_POOL_SIZE);
    if (pools.temp == nullptr || !pools.temp->is_ready()) {
        debug_error(false, "always_on", "World load: no temp asset pool for %s\n", world);
        world_load_destroy_temp(&pools);
        return false;
    }
    call_step_note("header_cache_pool_create");
    pools.header_cache.init_from(pools.temp, WORLD_LOAD_HEADER_CACHE_SIZE, "header cache pool", 1, 0);
    pools.header_cache_live = true;

    call_step_note("asset_cache_load");
    const bool cache_open = asset_cache_load("world_cache", 0, pools.temp, &pools.header_cache);

    // Missing mission tables are no failure.
    char missions[WORLD_LOAD_PACKAGE_CONTAINER_SIZE];
    std::snprintf(missions, sizeof(missions), "%s_missions", world);
    call_step_note("mission_tables_load");
    if (!mission_table_container_load("activity_types.xtbl", missions, "main", pools.temp, city, 0, 0)) {
        debug_warning(false, "always_on", "World load: no mission tables for %s\n", world);
    }
    call_step_note("package_mission_tables_load");
    world_load_package_missions(world, pools.temp, city);

    call_step_note("world_layout_load");
    const bool layout_loaded = world_layout_load(world, pools.temp, city);
    if (!layout_loaded) {
        if (cache_open) {
            asset_cache_unload();
        }
        world_load_destroy_temp(&pools);
        return false;
    }
    call_step_note("asset_cache_close");
    if (cache_open) {
        asset_cache_unload();
    }
    world_load_destroy_header_cache(&pools);

    call_step_note("texture_streamer_release_all");
    texture_streamer_release_all();
    call_step_note("zone_object_keys_clear");
    zone_object_keys_clear();
    call_step_note("heightmap_reset");
    heightmap_reset();
    call_step_note("cutscene_table_load");
    cutscene_table_load();

    call_step_note("world_zone_stream_start");
    const bool streaming = world_zone_stream_start();
    call_step_note("temp_asset_pool_destroy");
    world_load_destroy_temp(&pools);
    if (!streaming) {
        return false;
    }

    call_step_note("level_start_finish");
    if (!level_start_finish()) {
        debug_error(false, "always_on", "World load: the level of %s did not start\n", world);
        return false;
    }

    if (!game_is_in_opening()) {
        call_step_note("start_point_settle");
        world_zone_set_focus(world_load_focus(settings));
        // A quit stops the streaming system, whose queue then drains: idle
        // after a quit is no settled world.
        const bool settled = world_zone_stream_until_idle();
        if (!settled || game_quit_requested()) {
            return false;
        }
    }

    // What the load left in the city pool stays for the whole visit.
    call_step_note("city_pool_close");
    city->set_mark();
    city->state = ALLOCATOR_STATE_LOCKED;
    call_step_note("world_loaded_set");
    loaded_zones()->world_loaded = true;
    return true;
}
