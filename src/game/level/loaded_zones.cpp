#include "game/level/loaded_zones.h"

#include <algorithm>
#include <cmath>

#include "game/level/world_zones.h"
#include "game/level/zone_file_format.h"
#include "game/objects/interior_volume.h"
#include "game/physics/constraint_instances.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/math/plane.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "platform/physics/physics_data.h"

namespace {

loaded_zone_lists g_loaded_zones_lists;

constexpr float k_clamp_x = 2870.0f;
constexpr float k_clamp_z_low = -2870.0f;
constexpr float k_clamp_z_high = 2570.0f;
constexpr float k_inside_x = 2880.0f;
constexpr float k_inside_z_low = -2880.0f;
constexpr float k_inside_z_high = 2580.0f;
constexpr int k_clamp_steps = 20;
constexpr float k_clamp_step = 10.0f;
constexpr float k_world_half = 3000.0f;
constexpr float k_world_z_high = 2700.0f;
// The interior flag of volumes that hold wrecked vehicles.
constexpr uint32_t k_vehicle_corpse_hack = 0x200000;

c_object* find_in_list(const city_zone* zone, const char* name)
{
    for (uint32_t i = 0; zone != nullptr && name != nullptr && i < zone->object_list_count; ++i) {
        c_object* const o = zone->object_list[i];
        if (o != nullptr && o->name != nullptr && string_equal_nocase(o->name, name)) {
            return o;
        }
    }
    return nullptr;
}

// The placed object of a handle among the loaded zones.
c_object* placed_object_of(object_handle handle)
{
    for (int32_t z = 0; z < g_loaded_zones_lists.all_count; ++z) {
        const city_zone* const zone = g_loaded_zones_lists.all[z];
        for (uint32_t i = 0; zone != nullptr && i < zone->object_list_count; ++i) {
            if (zone->object_list[i] != nullptr && zone->object_list[i]->handle == handle) {
                return zone->object_list[i];
            }
        }
    }
    return nullptr;
}

const base_object* live_base_object(object_handle handle)
{
    return static_cast<const base_object*>(object_from_handle(handle, OBJECT_TYPE_BASE_OBJECT, false));
}

}  // namespace

loaded_zone_lists* loaded_zones()
{
    return &g_loaded_zones_lists;
}

void loaded_zone_lists_reset()
{
    g_loaded_zones_lists.world_loaded = false;
    g_loaded_zones_lists.world_tearing_down = false;
    g_loaded_zones_lists.all_count = 0;
    g_loaded_zones_lists.streamed_count = 0;
    g_loaded_zones_lists.normal_count = 0;
    g_loaded_zones_lists.secondary_count = 0;
    g_loaded_zones_lists.water_count = 0;
    g_loaded_zones_lists.always_loaded_count = 0;
    g_loaded_zones_lists.special = nullptr;
}

void zone_list_append(city_zone** list, int32_t* count, city_zone* zone, int32_t capacity)
{
    if (*count >= 0 && *count < capacity) {
        list[(*count)++] = zone;
    }
}

void zone_list_remove(city_zone** list, int32_t* count, city_zone* zone, int32_t index, int32_t capacity)
{
    if (index == -1) {
        const int32_t searched = std::min(*count, capacity);
        for (int32_t i = 0; i < searched && index == -1; ++i) {
            if (list[i] == zone) {
                index = i;
            }
        }
    }
    if (index < 0 || index >= *count || index >= capacity) {
        return;
    }
    std::copy(list + index + 1, list + *count, list + index);
    --*count;
    list[*count] = nullptr;
}

void loaded_zones_enter(city_zone* zone)
{
    loaded_zone_lists& l = g_loaded_zones_lists;
    zone_list_append(l.all, &l.all_count, zone, LOADED_ZONES_ALL_CAPACITY);
    if ((zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0) {
        ++l.always_loaded_count;
    } else {
        if ((zone->kinds & CITY_ZONE_KIND_SECONDARY) != 0) {
            zone_list_append(l.secondary, &l.secondary_count, zone, LOADED_ZONES_SECONDARY_CAPACITY);
        } else if ((zone->kinds & CITY_ZONE_KIND_SPECIAL) != 0) {
            l.special = zone;
        } else {
            zone_list_append(l.normal, &l.normal_count, zone, LOADED_ZONES_NORMAL_CAPACITY);
            zone_list_append(l.secondary, &l.secondary_count, zone, LOADED_ZONES_SECONDARY_CAPACITY);
        }
        zone_list_append(l.streamed, &l.streamed_count, zone, LOADED_ZONES_STREAMED_CAPACITY);
    }
    if (zone->water_count > 0) {
        zone_list_append(l.water, &l.water_count, zone, LOADED_ZONES_WATER_CAPACITY);
    }
}

void loaded_zones_leave(city_zone* zone)
{
    loaded_zone_lists& l = g_loaded_zones_lists;
    zone_list_remove(l.all, &l.all_count, zone, -1, LOADED_ZONES_ALL_CAPACITY);
    if ((zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0) {
        l.always_loaded_count = std::max(l.always_loaded_count - 1, 0);
    } else {
        zone_list_remove(l.secondary, &l.secondary_count, zone, -1, LOADED_ZONES_SECONDARY_CAPACITY);
        zone_list_remove(l.normal, &l.normal_count, zone, -1, LOADED_ZONES_NORMAL_CAPACITY);
        if (l.special == zone) {
            l.special = nullptr;
        }
        zone_list_remove(l.streamed, &l.streamed_count, zone, -1, LOADED_ZONES_STREAMED_CAPACITY);
    }
    zone_list_remove(l.water, &l.water_count, zone, -1, LOADED_ZONES_WATER_CAPACITY);
}

bool world_zones_tearing_down()
{
    return g_loaded_zones_lists.world_tearing_down;
}

bool world_point_in_trigger_zone(const vector3& point)
{
    return world_zone_is_trigger_zone(world_zone_from_point(point));
}

vector3 world_point_clamp(const vector3& p)
{
    return vector3{std::clamp(p.x, -k_clamp_x, k_clamp_x), p.y, std::clamp(p.z, k_clamp_z_low, k_clamp_z_high)};
}

vector3 world_point_clamp_along(const vector3& position, const vector3& direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    vector3 step{k_clamp_step, 0.0f, 0.0f};
    if (std::isfinite(length) && length >= 1e-7f) {
        step = vector3{direction.x / length * k_clamp_step, direction.y / length * k_clamp_step,
                       direction.z / length * k_clamp_step};
    }
    vector3 p = position;
    for (int i = 0; i < k_clamp_steps; ++i) {
        p = vector3{p.x + step.x, p.y + step.y, p.z + step.z};
        if (-k_inside_x < p.x && p.x < k_inside_x && k_inside_z_low < p.z && p.z < k_inside_z_high) {
            return p;
        }
    }
    return world_point_clamp(position);
}

bool world_point_inside(const vector3& p, bool wide_margin)
{
    const float margin = wide_margin ? 120.0f : 100.0f;
    return margin - k_world_half < p.x && p.x < k_world_half - margin && margin - k_world_half < p.z &&
           p.z < k_world_z_high - margin;
}

void world_bounds_get(vector4* min, vector4* max)
{
    *min = vector4{-k_world_half, 0.0f, -k_world_half, -k_world_half};
    *max = vector4{k_world_half, 0.0f, k_world_z_high, k_world_z_high};
}

void zone_loading_set(city_zone* zone)
{
    g_loaded_zones_lists.loading = zone;
}

city_zone* zone_loading_get()
{
    return g_loaded_zones_lists.loading;
}

void zone_unloading_set(city_zone* zone)
{
    g_loaded_zones_lists.unloading = zone;
}

city_zone* zone_unloading_get()
{
    return g_loaded_zones_lists.unloading;
}

c_object* zone_loading_find_object(object_handle handle)
{
    const city_zone* const zone = g_loaded_zones_lists.loading;
    for (uint32_t i = 0; zone != nullptr && handle != OBJECT_HANDLE_NONE && i < zone->object_list_count; ++i) {
        if (zone->object_list[i] != nullptr && zone->object_list[i]->handle == handle) {
            return zone->object_list[i];
        }
    }
    return nullptr;
}

c_object* zone_object_find_by_name(const char* name, const city_zone* zone)
{
    return find_in_list(zone, name);
}

c_object* world_object_find_by_name(const char* name, world_cell_id zone_id)
{
    if (zone_id != WORLD_ZONE_INVALID) {
        return find_in_list(world_zone_find_by_id(zone_id), name);
    }
    for (int32_t z = 0; z < g_loaded_zones_lists.all_count; ++z) {
        if (c_object* const found = find_in_list(g_loaded_zones_lists.all[z], name)) {
            return found;
        }
    }
    return nullptr;
}

void zone_object_set_transform(c_object* object, const vector3& position, const matrix33& orientation)
{
    object->position = position;
    quaternion_from_matrix(&object->orientation, orientation);
}

c_object* c_object_root(c_object* object)
{
    c_object* const none = reinterpret_cast<c_object*>(~uintptr_t{0});
    while (object != nullptr && object->shared_root != nullptr && object->shared_root != none) {
        object = object->shared_root;
    }
    return object;
}

int32_t zone_object_render_query(c_object* object, const rl_decal_description& description)
{
    const c_object* const root = c_object_root(object);
    if (root == nullptr || root->renderable == nullptr) {
        return -1;
    }
    const bool simple = root->mesh == nullptr;
    if (simple && (root->flags & C_OBJECT_FLAG_SIMPLE_VISUAL_QUERY) != 0) {
        return -1;
    }
    return root->renderable->add_decal(description, -1);
}

void zone_object_link_release(c_object* object)
{
    const zone_constraint_list* const list = object != nullptr ? object->constraints : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        hkp_cnti_record* const record = list->records[i];
        if (record == nullptr) {
            continue;
        }
        if (record->instance_index != ZONE_CONSTRAINT_NONE) {
            constraint_instance_remove(static_cast<int32_t>(record->instance_index));
            record->instance_index = ZONE_CONSTRAINT_NONE;
        }
        const object_handle other_handle = record->object_a == object->handle ? record->object_b : record->object_a;
        const base_object* const other = live_base_object(other_handle);
        const base_object* const self = live_base_object(object->handle);
        if (other != nullptr && self != nullptr && other->zone_id == self->zone_id) {
            continue;
        }
        // The other object's record of the same joint, where it keeps its own.
        c_object* const placed = placed_object_of(other_handle);
        const zone_constraint_list* const back = placed != nullptr ? placed->constraints : nullptr;
        for (uint32_t k = 0; back != nullptr && k < back->count; ++k) {
            hkp_cnti_record* const r = back->records[k];
            if (r != nullptr && (r->object_a == object->handle || r->object_b == object->handle)) {
                r->instance_index = ZONE_CONSTRAINT_NONE;
            }
        }
    }
}

void city_zone_set_interior_toggle(const city_zone* zone, bool on)
{
    if (zone == nullptr || (zone->flags & CITY_ZONE_FLAG_INTERIOR_TOGGLE) == 0) {
        return;
    }
    for (int32_t z = 0; z < g_loaded_zones_lists.all_count; ++z) {
        const city_zone* const other = g_loaded_zones_lists.all[z];
        for (uint32_t i = 0; other != nullptr && other->distance_entries != nullptr && i < other->distance_count; ++i) {
            zone_distance_entry& e = other->distance_entries[i];
            if (e.zone_id == zone->zone_id) {
                e.flags = static_cast<uint8_t>(on ? e.flags | 1u : e.flags & ~1u);
            }
        }
    }
}

const zone_water_volume* world_water_volume_at(const vector3& point, float* height, float* area, float tolerance)
{
    for (int32_t z = 0; z < g_loaded_zones_lists.water_count; ++z) {
        const city_zone* const zone = g_loaded_zones_lists.water[z];
        for (uint32_t i = 0; zone != nullptr && i < zone->water_count; ++i) {
            const zone_water_volume* const v = city_zone_water_volume(zone, i);
            if (v != nullptr && v->tree != nullptr && plane_tree_contains_point(*v->tree, point, tolerance)) {
                if (height != nullptr) {
                    *height = zone_water_top(*v);
                }
                if (area != nullptr) {
                    *area = zone_water_area(*v);
                }
                return v;
            }
        }
    }
    if (height != nullptr) {
        *height = 0.0f;
    }
    if (area != nullptr) {
        *area = 0.0f;
    }
    return nullptr;
}

bool world_point_in_corpse_volume(const vector3& point)
{
    const ebn_world* const world = world_get_current();
    const world_type_list* const list = world != nullptr ? world->type_list(interior_volume::TYPE_ID) : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const auto* const v = static_cast<const interior_volume*>(world->objects()[list->indices[i]]);
        if (v != nullptr && (v->interior_flags & k_vehicle_corpse_hack) != 0 &&
            interior_volume_contains_point(v, point)) {
            return true;
        }
    }
    return false;
}
