// The object system's level calls, which the game core's load and unload
// sequences make, and the player and script tests gameplay code asks of any
// object. Main thread only.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"

class ebn_world;

// Bytes of the "object temp" pool: the world's scratch memory.
constexpr uint64_t OBJECT_TEMP_POOL_BYTES = 2 * 1024 * 1024;
// Objects that may carry a name at once.
constexpr uint32_t OBJECT_NAME_CAPACITY = 2999;

// Sets the game's world up over the "objects" pool and the "object temp"
// pool (63 types, 2,999 names), makes it the current world and runs the
// human set-up. False when the pool is missing or the set-up fails.
bool object_world_setup();
// The game's world (current once object_world_setup succeeded).
ebn_world* object_game_world();

// Level unload: the teardown flag on; every object destroyed and creation
// disabled (a world never set up has nothing to destroy); then the human,
// vehicle, projectile, item and mover state cleared.
void object_systems_teardown();
// Level load: the human, item, projectile, mover and placed-object set-ups,
// then the teardown flag off.
void object_systems_init();
// A world opens for the level: ambient spawn lists reset, the fade frame id
// cleared, the world takes the level's name and allows creation again.
void object_systems_open_world(const char* level_name);
// True while the object system tears the level down (set by teardown,
// cleared by init): other systems skip work meanwhile.
bool object_systems_tearing_down();

// Whether the object is the local player object (none before it exists).
bool object_is_local_player(const ebn_object* object);
bool handle_is_local_player(object_handle handle);
// Whether a script holds the object; false for every class until the
// scripted classes exist.
bool object_is_script_owned(const ebn_object* object);
