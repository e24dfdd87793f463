// The lists of loaded zone records that the per-frame visibility code walks,
// kept by the zone load and unload, and the point queries the game asks of
// the playable world area. Main thread only (the city-load thread while it
// holds the world during a load); no lock.
#pragma once

#include <cstdint>

#include "game/level/city_zone.h"
#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

struct c_object;
struct rl_decal_description;
struct zone_water_volume;

constexpr int32_t LOADED_ZONES_ALL_CAPACITY = 1008;
constexpr int32_t LOADED_ZONES_STREAMED_CAPACITY = 9;
constexpr int32_t LOADED_ZONES_NORMAL_CAPACITY = 7;
constexpr int32_t LOADED_ZONES_SECONDARY_CAPACITY = 8;
constexpr int32_t LOADED_ZONES_WATER_CAPACITY = 1008;

/// The process-wide lists. Appends past a list's capacity are dropped
/// silently: such a zone takes no part in what walks that list.
struct loaded_zone_lists {
    city_zone* all[LOADED_ZONES_ALL_CAPACITY];
    int32_t all_count;
    city_zone* streamed[LOADED_ZONES_STREAMED_CAPACITY];
    int32_t streamed_count;
    city_zone* normal[LOADED_ZONES_NORMAL_CAPACITY];
    int32_t normal_count;
    city_zone* secondary[LOADED_ZONES_SECONDARY_CAPACITY];  // also the normal zones
    int32_t secondary_count;
    city_zone* water[LOADED_ZONES_WATER_CAPACITY];
    int32_t water_count;
    city_zone* special;
    int32_t always_loaded_count;
    bool world_loaded;        // set when the world load completes
    bool world_tearing_down;  // set while the whole world layout unloads
    city_zone* loading;       // the zone whose file is loading, for object creation
    city_zone* unloading;
};

loaded_zone_lists* loaded_zones();
// Clears both world flags, every count and the special zone.
void loaded_zone_lists_reset();

// Stores at the end when the count is below the capacity.
void zone_list_append(city_zone** list, int32_t* count, city_zone* zone, int32_t capacity);
// Removes the entry at `index`, or with index -1 the pointer found among the
// first `capacity` entries: later entries move down, the count drops and
// the freed slot is cleared. Nothing for a pointer not listed or an index
// outside 0 to count - 1.
void zone_list_remove(city_zone** list, int32_t* count, city_zone* zone, int32_t index, int32_t capacity);

// Lists a zone that finished loading: all; an always-loaded zone is counted;
// otherwise by kind, secondary before special before normal (a normal zone
// also goes to the secondary list), and all three kinds to the streamed
// list; a zone owning water volumes to the water list.
void loaded_zones_enter(city_zone* zone);
// Undoes loaded_zones_enter for a zone that unloads.
void loaded_zones_leave(city_zone* zone);

bool world_zones_tearing_down();

// ---- the zone being loaded and the one being unloaded ----
void zone_loading_set(city_zone* zone);
city_zone* zone_loading_get();
void zone_unloading_set(city_zone* zone);
city_zone* zone_unloading_get();
// The first object of the loading zone's object list with the handle; null
// when no zone is loading, for handle 0 or when none has it.
c_object* zone_loading_find_object(object_handle handle);

// ---- zone objects ----
// The first object of the zone's object list named so (ignoring case); null
// for a null zone or a null name.
c_object* zone_object_find_by_name(const char* name, const city_zone* zone);
// With the invalid id, the first match over the loaded zones in load order;
// otherwise the match in the zone of that id when it is loaded.
c_object* world_object_find_by_name(const char* name, world_cell_id zone_id);
// Writes the object's position and its orientation as a quaternion.
void zone_object_set_transform(c_object* object, const vector3& position, const matrix33& orientation);
// The object whose visual draws this one: shared roots followed until one
// is null or all ones.
c_object* c_object_root(c_object* object);
// A render query on a placed object: the renderable that draws its root
// visual answers it (as a decal with id -1: the id, or -1 when none could be
// placed). A visual without a renderable, and a simple visual (no mesh)
// whose object has flag bit 29, answer for themselves: -1.
int32_t zone_object_render_query(c_object* object, const rl_decal_description& query);
// Releases the physics constraint of every instance record of the object's
// constraint list that has one (and marks it none). When the other object
// of a record and the object itself are not both in the world in one zone,
// the other placed object's records naming this object are also marked
// none (their constraint went with this one).
void zone_object_link_release(c_object* object);
// For a zone with the interior-toggle flag: sets (on) or clears bit 0 of
// every loaded zone's distance-switched entries that name its id.
void city_zone_set_interior_toggle(const city_zone* zone, bool on);

// ---- points ----
// The first water volume, over the water zones in order and each zone's
// volumes in order, whose plane tree holds the point within the tolerance;
// its top height and area into the outs (when given). A miss writes 0 to
// both and answers null.
const zone_water_volume* world_water_volume_at(const vector3& point, float* height, float* area, float tolerance);
// Whether an interior volume flagged for vehicle corpses holds the point
// (its box, then its plane tree, within 0.0001).
bool world_point_in_corpse_volume(const vector3& point);

// Whether the zone id of the point is a trigger-defined zone (layer 1 or 2),
// whatever the load state.
bool world_point_in_trigger_zone(const vector3& point);
// y kept; x clamped to [-2870, 2870], z to [-2870, 2570].
vector3 world_point_clamp(const vector3& point);
// Steps of 10 units along the normalised direction (+x when it has no
// length or is not finite), at most 20, until the point is inside the play
// area (-2880 < x < 2880, -2880 < z < 2580); when none is, the start clamped
// with world_point_clamp.
vector3 world_point_clamp_along(const vector3& position, const vector3& direction);
// Whether the point lies inside the play area less a margin of 120 (wide)
// or 100: the positive z side ends at 2700, the others at 3000.
bool world_point_inside(const vector3& point, bool wide_margin);
// The world's fixed extents: (-3000, 0, -3000) to (3000, 0, 2700), each
// four-lane vector repeating z in its fourth lane.
void world_bounds_get(vector4* min, vector4* max);
