// The game's world: the engine world with object activation on top. An
// object added to the world waits (ring 1) until it is ready (its zone and
// resources loaded, its parent active, its children ready when it asks for
// them); the activation walk then makes it due (ring 0) and the per-frame
// flush activates it. Objects that watch for deactivation wait to be
// deactivated once active, and are deactivated when they stop being ready.
// Per-type hold counts keep every object of a type inactive for a while
// (cutscene preloads, spawning).
//
// Also the destroy requests of gameplay code with the co-op rule, an
// object's location name, and the loaded level's record. Main thread only
// (or the loading thread while it holds the world); the destroy request
// takes the world's lock.
#pragma once

#include <cstdint>

#include "game/level/world_zones.h"
#include "game/objects/base_object.h"
#include "lib/gamelib/world/ebn_world.h"

class resource_object;
struct stream2_container;

// Activation bits of base_object::state_flags.
constexpr uint8_t ACTIVATION_WATCH_DEACTIVATION = 0x02;     // once active, wait to be deactivated
constexpr uint8_t ACTIVATION_HELD = 0x04;                   // kept inactive
constexpr uint8_t ACTIVATION_EXEMPT = STATE_FLAG_CUTSCENE;  // not held by type holds ("object_is_cutscene")
constexpr uint8_t ACTIVATION_IGNORE_ZONE = STATE_FLAG_IGNORE_ZONE_ACTIVATION;  // stays active when its zones unload
constexpr uint8_t ACTIVATION_WITH_CHILDREN = 0x20;  // due only when its inactive children are ready
constexpr uint8_t ACTIVATION_INDEPENDENT = 0x40;    // the parent neither blocks, deactivates nor holds it

constexpr uint32_t KMZ_WORLD_TYPES = 63;
constexpr uint32_t KMZ_WORLD_NAMES = 2999;
// The activation walk reads the clock every this many objects and stops
// past the budget.
constexpr uint32_t KMZ_WORLD_CLOCK_EVERY = 10;
constexpr uint64_t KMZ_WORLD_WALK_BUDGET_US = 750;

class kmz_world : public ebn_world {
public:
    // Takes the object out of ring 1 first.
    bool destroy_object(ebn_object* object) override;
    // Also zeroes the hold counts, clears the cursor and gives the scene
    // renderer its default settings.
    void open(const char* world_name) override;
    // The activation walk (budgeted unless asked otherwise). True.
    bool update(bool unbudgeted) override;
    // The destroy walk, a zone stream step, then every due activation and
    // deactivation inside one physics batch, and the removal of destroyed
    // objects. True.
    bool flush_destroyed() override;
    // The home zone's name when that zone is loaded, else "unknown".
    void get_object_location_name(char* out, uint32_t out_size, const ebn_object* object) override;
    // Cancels the activation of a base_object and gives back a requested
    // container first.
    void remove_object(ebn_object* object) override;
    // A base_object starts waiting to activate (held when its type is, unless
    // exempt) and, when not deferred, is promoted and activated at once when
    // it can be; other objects activate at once (deferred: they wait).
    bool add_object(ebn_object* object, object_prop_list* list, bool deferred) override;
    // init with the game's 63 types and 2,999 names.
    bool init_default(v_allocator* allocator, v_allocator* temporary);

    int32_t hold_counts[KMZ_WORLD_TYPES] = {};
    ebn_object* activation_cursor = nullptr;  // ring 1; null: the head
};

// The game's one world (the game core makes it current).
kmz_world* kmz_world_get();
// The current world when it is a game world, else null.
kmz_world* kmz_world_current();

// ---- destroy requests ----
// Refused (false) for a base_object that the other co-op machine controls,
// with a replication entry, unless forced; otherwise it leaves ring 1 and is
// queued for destruction.
bool world_destroy_object(ebn_object* object, bool force);
bool world_destroy_object_by_handle(object_handle handle, bool force);

// ---- activation ----
// Clears request bit 1, promotes the object when it waits and activates it
// when due.
void world_object_refresh_activation(ebn_object* object);
// Promotes an object waiting to activate when it, its parent and its
// children are ready; a resource_object first requests its container (and
// is destroyed when the container failed).
void world_object_try_promote(kmz_world* world, ebn_object* object);
void world_object_activate_now(kmz_world* world, ebn_object* object);
// Never a player.
void world_object_deactivate_now(kmz_world* world, ebn_object* object);
// Active: deactivated now; due: back to waiting.
void world_object_cancel_activation(kmz_world* world, ebn_object* object);
// Takes the object out of ring 1 (which: 1 waiting to activate, 2 waiting to
// deactivate); the walk restarts at the head when it was under the cursor.
void world_object_unwait(kmz_world* world, ebn_object* object, uint32_t which);
// True without ACTIVATION_WITH_CHILDREN; else every inactive base_object
// child is ready with its own children.
bool object_children_ready(const ebn_object* object);
// True for null and objects that are not base_objects; else in_loaded_zone.
bool object_is_ready(ebn_object* object);
// An active object that stopped being ready becomes due to deactivate.
void object_queue_deactivation(base_object* object);
bool object_deactivation_due(const ebn_object* object);

// ---- holds ----
// Holds the object and its base_object descendants: inactive, not promoted.
void world_object_hold(ebn_object* object);
// Releases the hold, then that of each child whose own type is not held.
void world_object_release_hold(ebn_object* object);
// Whether the type or an ancestor below type 0 has a hold count of 1 or
// more. False for type 0, 255 and every id above 62.
bool world_type_is_held(uint32_t type_id);
// Counts a type's hold up or down (never below 0).
void world_type_hold(uint32_t type_id, bool hold);

// ---- zones and parents ----
// When a zone's objects are released, over the resource_objects: one of the
// zone's container has its activation cancelled and its request given back;
// another of the zone (by zone or home zone) that does not ignore zone
// activation has its activation cancelled.
void world_cancel_zone_activation(world_cell_id zone_id, const stream2_container* container);
// After add_child and remove_child: a removed child is released from a hold
// its own type does not keep; an added child is held under a held ancestor,
// or deactivated under an inactive parent unless independent.
void object_parent_changed(base_object* parent, ebn_object* child, bool removed);
// Gives a resource_object its container unless a request is made, it is
// active or the container is its own; request bit 1 = defer.
void object_set_stream_container(resource_object* object, stream2_container* container, bool defer);
void object_set_ignore_zone_activation(base_object* object, bool on);
void object_set_cutscene(base_object* object);
void object_set_watch_deactivation(base_object* object);
void object_set_independent(base_object* object);

// ---- the level ----
// The loaded level's record, as object loading reads it.
struct level_record {
    uint16_t zone_id;  // the level's zone
    uint8_t flags;     // bit 0: placed objects take the zone of their position
    uint8_t kind;      // the type of the level's stream container
};
// For now no level is loaded: null.
const level_record* world_level_record();
// Stores the object's resource container once (not while its resources are
// loaded); false otherwise.
bool world_set_object_container(resource_object* object, stream2_container* container, uint8_t flag);

// Deactivation requests so far, and the handle of the last one (tests).
uint32_t world_deactivation_request_count();
object_handle world_last_deactivation_request();
