// Spawning at level start and end: regions, ambient blocks, special groups,
// distant populations and homies. For now only the calls the game core makes
// exist, and they do nothing. Main thread unless said otherwise.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// Counts a level start, starts the spawn-region synced system and builds the
// region free lists. For now nothing.
void spawn_regions_level_start();
// Resets the three spawn density tables and sets its nine limits to 25. For now
// nothing.
void character_slots_reset();
// Clears one allow byte of ambient vehicle spawning (os_vehicle) and refreshes
// it. For now nothing.
void spawn_vehicles_block(int32_t requester);
// Clears one of the 8 allow bytes (requester 0-7) of ambient pedestrian
// spawning (os_ped). For now nothing.
void spawn_peds_block(int32_t requester);
// Clears one allow byte of distant vehicles (os_distant_vehicle) and refreshes
// them. For now nothing.
void spawn_distant_vehicles_block(int32_t requester);
// Clears one allow byte of distant pedestrians (os_distance_ped) and refreshes
// them. For now nothing.
void spawn_distant_peds_block(int32_t requester);
// Calls the level-start operation of each of the 27 spawn group handlers. For
// now nothing.
void special_spawn_groups_reset();
// Registers the synced flag "gang_indoors". For now nothing.
void notoriety_spawn_groups_level_start();
// Sets the distant-vehicle timer and decides whether distant vehicles are
// allowed. For now nothing.
void distant_vehicles_level_init();
// Sets up the distant-pedestrian pool once, sets its timer and decides whether
// distant pedestrians are allowed. For now nothing.
void distant_peds_level_init();
// Creates the "homies" group and its members. For now nothing.
void homies_reset();
// Resets and registers the networked spawn enable switches (os_ped, os_vehicle,
// ...). For now nothing.
void spawn_switches_reset();
// Repopulates ambient life around a position: now (despawn unneeded ambient
// npcs, fill pedestrians and vehicles and parked cars where allowed and the
// graphs are ready) or deferred to the next spawn update. For now nothing.
void spawn_repopulate_world(const vector3* position, bool at_once);
// Argument milliseconds; brings the spawn timer forward to that time and clears
// its value. For now nothing.
void spawn_sets_refresh_soon(int32_t delay);
// Runs the spawning clean-up step of the local player spawn resources; no
// result. For now nothing.
void spawn_level_end_step();
// When set up: releases every pooled distant-pedestrian record (character,
// material maps, animation rig instance, skin bones) and empties the pool. For
// now nothing.
void distant_peds_level_exit();
// Releases every pooled distant-vehicle record and its material map, and
// empties the pool. For now nothing.
void distant_vehicles_level_exit();
// Calls the level-end operation of each of the 27 spawn group handlers. For now
// nothing.
void special_spawn_groups_release();
// Argument a flag; when the spawn regions were started: releases every region
// and, when the flag is set, resets their synced system and releases their
// streaming containers. For now nothing.
void spawn_regions_level_end(bool release);
