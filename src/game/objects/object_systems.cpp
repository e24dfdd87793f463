#include "game/objects/object_systems.h"

#include "game/gamewide/named_pools.h"
#include "game/level/kmz_world.h"
#include "game/objects/distance_fade.h"
#include "game/objects/general_movers.h"
#include "game/objects/humans/human_systems.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/items.h"
#include "game/objects/object_handle.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_types.h"
#include "game/objects/placed_objects.h"
#include "game/objects/projectiles.h"
#include "game/spawning/spawn_lists.h"
#include "game/vehicle/vehicle_systems.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/jolib/util/memory/virtual_mempool.h"

namespace {

virtual_mempool g_object_temp;
bool g_tearing_down = false;

}  // namespace

bool object_world_setup()
{
    v_allocator* const objects = game_pool_find("objects");
    if (objects == nullptr || object_types_registered() != OBJECT_TYPE_COUNT) {
        return false;
    }
    if (!g_object_temp.is_ready()) {
        g_object_temp.setup(nullptr, "object temp", OBJECT_TEMP_POOL_BYTES, 0, 16, false);
    }
    // The game's one world: the engine world with object activation.
    kmz_world* const world = kmz_world_get();
    if (!world->init_default(objects, &g_object_temp)) {
        return false;
    }
    world_set_current(world);
    human_setup();
    return true;
}

ebn_world* object_game_world()
{
    return kmz_world_get();
}

void object_systems_teardown()
{
    g_tearing_down = true;
    ebn_world* const world = world_get_current();
    if (world != nullptr && world->is_set_up()) {
        world->close();
    }
    human_systems_stop();
    vehicle_systems_stop();
    projectile_destroy_all_local();
    items_clear_all();
    general_movers_clear();
}

void object_systems_init()
{
    human_systems_start();
    items_setup();
    projectiles_reset();
    general_movers_setup();
    placed_objects_setup();
    g_tearing_down = false;
}

void object_systems_open_world(const char* level_name)
{
    spawn_lists_reset();
    distance_fade_set_frame(0);
    ebn_world* const world = world_get_current();
    if (world != nullptr && world->is_set_up()) {
        world->open(level_name);
    }
}

bool object_systems_tearing_down()
{
    return g_tearing_down;
}

bool object_is_local_player(const ebn_object* object)
{
    const player* const local = player_get_local();
    return object != nullptr && local != nullptr && object == local;
}

bool handle_is_local_player(object_handle handle)
{
    const player* const local = player_get_local();
    return local != nullptr && handle != OBJECT_HANDLE_NONE && local->handle == handle;
}

bool object_is_script_owned(const ebn_object*)
{
    return false;
}
