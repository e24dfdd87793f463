#include "game/level/zone_files.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/audio/audio_emitter_tree.h"
#include "game/effects/cubemap_containers.h"
#include "game/gamewide/game_state.h"
#include "game/geom/level_mesh_files.h"
#include "game/level/city_zone.h"
#include "game/level/kmz_world.h"
#include "game/level/loaded_zones.h"
#include "game/level/undergrowth.h"
#include "game/level/world_zones.h"
#include "game/level/zone_file_format.h"
#include "game/level/zone_parking.h"
#include "game/level/zone_sections.h"
#include "game/level/zone_visibility.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/navigation/zone_networks.h"
#include "game/objects/base_object.h"
#include "game/objects/object_zone_refresh.h"
#include "game/objects/zone_object_events.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_services.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/water/water_volumes.h"
#include "game/physics/world/constraint_zones.h"
#include "game/physics/world/static_collision.h"
#include "game/time_of_day/zone_obscurance.h"
#include "game/vehicle_ai/heightmap.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/spatial/recursive_bbox.h"
#include "platform/physics/physics.h"

namespace {

constexpr uint32_t ZONE_OBJECT_KEYS = 10000;
constexpr uint8_t ZONE_ALWAYS_LOADED_CONTAINER_TYPE = 27;

using zone_key_table = data_hash_table<uint64_t, c_object*, uint64_hash, ZONE_OBJECT_KEYS, uint16_t>;

zone_key_table& zone_keys()
{
    static zone_key_table table;
    return table;
}

/// What one load works on: the record, its files and the header whose names
/// the placements use.
struct zone_load_state {
    city_zone* zone;
    const char* name;
    const zone_header* fast_header;
    uint8_t type;  // the container type byte
};

bool zone_fail(const zone_load_state& s, const char* section, const char* what)
{
    zone_refuse(s.name, section, what);
    return false;
}

bool zone_object_append(city_zone* zone, c_object* object)
{
    if (zone->object_list == nullptr || zone->object_list_count >= zone->object_capacity) {
        return false;
    }
    zone->object_list[zone->object_list_count++] = object;
    return true;
}

void zone_bounds_merge(city_zone* zone, const vector3& lo, const vector3& hi)
{
    zone->box_min =
        vector3{std::min(zone->box_min.x, lo.x), std::min(zone->box_min.y, lo.y), std::min(zone->box_min.z, lo.z)};
    zone->box_max =
        vector3{std::max(zone->box_max.x, hi.x), std::max(zone->box_max.y, hi.y), std::max(zone->box_max.z, hi.z)};
}

vector3 zone_rotate(const matrix33& m, const vector3& v)
{
    return m.rvec * v.x + m.uvec * v.y + m.fvec * v.z;
}

// The mesh box turned by the placement and moved to its position.
void zone_placement_box(const c_object& o, const level_mesh_file& mesh, vector3* lo, vector3* hi)
{
    matrix33 m;
    quaternion_to_matrix(o.orientation, &m);
    const vector3 centre = (mesh.box_min + mesh.box_max) * 0.5f;
    const vector3 half = (mesh.box_max - mesh.box_min) * 0.5f;
    const vector3 c = o.position + zone_rotate(m, centre);
    const vector3 e{std::fabs(m.rvec.x) * half.x + std::fabs(m.uvec.x) * half.y + std::fabs(m.fvec.x) * half.z,
                    std::fabs(m.rvec.y) * half.x + std::fabs(m.uvec.y) * half.y + std::fabs(m.fvec.y) * half.z,
                    std::fabs(m.rvec.z) * half.x + std::fabs(m.uvec.z) * half.y + std::fabs(m.fvec.z) * half.z};
    *lo = c - e;
    *hi = c + e;
}

// The mesh file of a placement: its name with the zone's suffix, else the
// missing mesh from the always-loaded container.
const level_mesh_file* zone_mesh_resolve(const zone_load_state& s, const char* stem, bool low_detail)
{
    const uint8_t flags = s.zone->flags;
    const char* suffix = (flags & CITY_ZONE_FLAG_INTERIOR_TOGGLE) != 0 ? (low_detail ? "~l1" : "")
                         : (flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0 ? "~l2"
                                                                       : "~l1";
    // The stored name may carry the level mesh's own extension.
    const char* const dot = std::strrchr(stem, '.');
    const int length = dot != nullptr ? static_cast<int>(dot - stem) : static_cast<int>(std::strlen(stem));
    char file[128];
    const int n = std::snprintf(file, sizeof(file), "%.*s%s.clmesh_pc", length, stem, suffix);
    const level_mesh_file* mesh =
        n > 0 && static_cast<size_t>(n) < sizeof(file) ? mesh_file_find(file, s.zone->container) : nullptr;
    if (mesh == nullptr) {
        mesh = mesh_file_find("missing_mesh.clmesh_pc", stream2_container_find("awld_compact"));
    }
    return mesh;
}

// The batch's tree code, then its static collision instance.
bool zone_collision_batch(const zone_load_state& s, const zone_placements_view& v, const hkp_collision_blob& blob,
                          uint64_t first, uint64_t count, uint16_t* slot)
{
    hkp_mopp_code code;
    if (!havok_mopp_code_from_block(blob.data, blob.size, &code)) {
        return zone_fail(s, "Crunched ref geom", "a collision batch holds no tree code");
    }
    std::vector<const c_object*> placements(count);
    for (uint64_t k = 0; k < count; ++k) {
        placements[k] = &v.objects[v.indices[first + k]];
    }
    const bool streamed = (s.zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) == 0;
    *slot = zone_collision_batch_build(placements.data(), count, code, s.zone->zone_id, streamed);
    if (*slot == STATIC_COLLISION_INSTANCE_NONE) {
        return zone_fail(s, "Crunched ref geom", "no static collision instance is free");
    }
    return true;
}

// The object a placement links to: with no index and the link-by-key flag,
// the object entered under its key (none: the flag goes); else the
// companion's placement of that index while the companion is loaded.
c_object* zone_placement_linked(c_object* o, uint64_t index, const city_zone* companion)
{
    if (index == C_OBJECT_NO_LINK) {
        if ((o->flags & C_OBJECT_FLAG_LINK_BY_KEY) == 0) {
            return nullptr;
        }
        c_object* const* const found = zone_keys().find_data(o->handle);
        if (found == nullptr) {
            o->flags &= ~C_OBJECT_FLAG_LINK_BY_KEY;
            return nullptr;
        }
        return *found;
    }
    return companion != nullptr && index < companion->objects_a_count ? &companion->objects_a[index] : nullptr;
}

// A placement's constraint list in the zone's list block (the physics side
// resolved its references to addresses); null out of range or without one.
zone_constraint_list* zone_placement_constraints(const city_zone* zone, uint32_t index)
{
    const auto* const lists = static_cast<const uint8_t*>(zone->mover_constraints[2]);
    if (lists == nullptr || index == C_OBJECT_NO_CONSTRAINTS || index >= get_le32(lists + 12)) {
        return nullptr;
    }
    return reinterpret_cast<zone_constraint_list*>(
        static_cast<uintptr_t>(get_le64(lists + hkp_constraint_block_header_size + 8 * uint64_t{index})));
}

bool zone_placements_load(const zone_load_state& s, uint8_t* data, uint64_t size, const zone_section& section)
{
    const char* const what = "Crunched ref geom";
    zone_placements_view v;
    if (!zone_placements_check(s.name, data, size, section, zone_header_name_count(s.fast_header), &v)) {
        return false;
    }
    city_zone* const zone = s.zone;
    const bool publish = zone_type_publishes(s.type);
    const city_zone* const companion = world_zone_find_by_id(world_zone_al_id(zone->zone_id));
    zone->objects_a = v.objects;
    zone->objects_a_count = static_cast<uint32_t>(v.count);
    zone->mesh_entries = v.mesh_entries;
    for (uint64_t i = 0; i < v.count; ++i) {
        c_object& o = v.objects[i];
        auto* const raw = reinterpret_cast<uint8_t*>(&o);
        const char* const object_name = v.blob + get_le32(raw + offsetof(c_object, name));
        const uint64_t link = get_le64(raw + offsetof(c_object, linked));
        const uint32_t constraint = get_le32(raw + offsetof(c_object, constraints));
        // The header's count may promise more names than its list holds.
        const char* const stem = zone_header_name(s.fast_header, v.mesh_entries[i].name_index);
        if (stem == nullptr) {
            return zone_fail(s, what, "a mesh names no name of the header's list");
        }
        if (!zone_object_append(zone, &o)) {
            return zone_fail(s, what, "more objects than the zone's buffer holds");
        }
        o.name = object_name;
        o.zone_id = zone->zone_id;
        if (publish && (o.flags & C_OBJECT_FLAG_COLLIDES) != 0 && zone_keys().find(o.handle) == zone_key_table::none) {
            zone_keys().add_with_data(o.handle, &o);  // a full table drops the key
        }
        o.linked = zone_placement_linked(&o, link, companion);
        o.constraints = zone_placement_constraints(zone, constraint);
        const level_mesh_file* const mesh = zone_mesh_resolve(s, stem, false);
        const level_mesh_file* const low = (zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0 ? nullptr
                                           : (zone->flags & CITY_ZONE_FLAG_INTERIOR_TOGGLE) != 0
                                               ? zone_mesh_resolve(s, stem, true)
                                               : mesh;
        if (mesh == nullptr) {
            return zone_fail(s, what, "a placement's mesh and the missing mesh are both absent");
        }
        std::memcpy(&v.mesh_entries[i].name_index, &mesh->render_records[0], 8);
        std::memcpy(&v.mesh_entries[i].filled, low != nullptr ? &low->render_records[0] : &mesh->render_records[1], 8);
        o.mesh = const_cast<level_mesh_file*>(mesh);
        o.low_detail_mesh = const_cast<level_mesh_file*>(low);
        o.render_list = const_cast<void*>(mesh->render_records[0]);
        o.zone = zone;
        o.mesh_entry = &v.mesh_entries[i];
        o.zero_64 = nullptr;
        o.zero_128 = nullptr;
        fade_category_resolve(&o);
        if ((zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) == 0 && low != nullptr && low->low_detail_index != -1) {
            o.flags |= C_OBJECT_FLAG_LOW_DETAIL_INDEXED;
        }
        vector3 lo;
        vector3 hi;
        zone_placement_box(o, *mesh, &lo, &hi);
        zone_bounds_merge(zone, lo, hi);
    }
    // The extra blocks: the placement's block, the second block, the items.
    uint8_t* extra = v.extra_blocks;
    for (uint64_t i = 0; i < v.count; ++i) {
        if ((v.objects[i].flags & C_OBJECT_FLAG_EXTRA_DATA) == 0) {
            continue;
        }
        auto* const block = reinterpret_cast<zone_extra_block*>(extra);
        const uint64_t items = block->item_count;
        block->second = extra + ZONE_EXTRA_BLOCK_SIZE;
        block->items = extra + 2 * ZONE_EXTRA_BLOCK_SIZE;
        v.objects[i].extra_data = block;
        extra += 2 * ZONE_EXTRA_BLOCK_SIZE + items * ZONE_EXTRA_ITEM_SIZE;
    }
    // The collision batches, the last taking what the others left.
    zone->collision_ids = v.slots;
    zone->collision_count = v.batch_count;
    for (uint64_t b = 0; b < v.batch_count; ++b) {
        v.slots[b] = STATIC_COLLISION_INSTANCE_NONE;
    }
    size_t cursor = v.batches_offset;
    uint64_t next = 0;
    for (uint64_t b = 0; b < v.batch_count; ++b) {
        hkp_collision_blob blob;
        havok_collision_blob_read(&blob, &cursor, data, section.offset + section.size);
        if ((zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0) {
            continue;
        }
        const uint64_t left = v.index_count - next;
        const uint64_t count = b + 1 == v.batch_count ? left : std::min<uint64_t>(left, ZONE_COLLISION_BATCH_MAX);
        if (!zone_collision_batch(s, v, blob, next, count, &v.slots[b])) {
            return false;
        }
        next += count;
    }
    // Each link takes the first trigger zone other than this one found at
    // ten points of its placement.
    zone->links = v.links;
    zone->link_count = v.link_count;
    for (uint32_t l = 0; l < v.link_count; ++l) {
        zone_link& link = v.links[l];
        const c_object& o = v.objects[link.object_index];
        vector3 lo{0, 0, 0};
        vector3 hi{0, 0, 0};
        if (o.mesh != nullptr) {
            zone_placement_box(o, *static_cast<const level_mesh_file*>(o.mesh), &lo, &hi);
        }
        const vector3 mid = (lo + hi) * 0.5f;
        const vector3 q = (hi - lo) * 0.25f;
        vector3 points[10] = {o.position, mid};
        for (int c = 0; c < 8; ++c) {
            points[2 + c] = vector3{mid.x + ((c & 1) != 0 ? q.x : -q.x), mid.y + ((c & 2) != 0 ? q.y : -q.y),
                                    mid.z + ((c & 4) != 0 ? q.z : -q.z)};
        }
        link.zone_id = WORLD_ZONE_INVALID;
        link.loaded = 0;
        for (const vector3& p : points) {
            world_cell_id ids[WORLD_ACTIVE_TRIGGER_ZONES_MAX];
            const uint32_t n = world_active_trigger_zones_at_point(ids, p);
            bool found = false;
            for (uint32_t k = 0; k < n; ++k) {
                if (ids[k] != zone->zone_id) {
                    link.zone_id = ids[k];
                    link.loaded = world_zone_is_loaded(ids[k]) ? 1 : 0;
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
    }
    return true;
}

// "WE geom": editor meshes, materials and maps are the renderer's to read;
// the editor geometry's collision becomes one static instance.
bool zone_editor_geometry_load(const zone_load_state& s, uint8_t* data, const zone_section& section)
{
    const char* const what = "WE geom";
    const uint64_t end = section.offset + section.size;
    uint64_t physics = 0;
    if (!zone_editor_geometry_read(s.name, data, section, &physics)) {
        return false;
    }
    size_t cursor = physics;
    static_collision_mesh mesh;
    if (cursor > end || !static_collision_mesh_read(&mesh, &cursor, data, end)) {
        return zone_fail(s, what, "the collision mesh is not readable");
    }
    hkpShape* const shape = static_collision_mesh_build_shape(mesh);
    if (shape == nullptr) {
        return zone_fail(s, what, "the collision mesh builds no shape");
    }
    constexpr float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    s.zone->editor_physics = static_collision_instance_add(shape, identity, s.zone->zone_id);
    shape->remove_reference();
    if (s.zone->editor_physics == STATIC_COLLISION_INSTANCE_NONE) {
        return zone_fail(s, what, "no static collision instance is free");
    }
    zone_bounds_merge(s.zone, mesh.mopp.a, mesh.mopp.b);
    return true;
}

// An rbb tree of a section, relocated in place; null refuses.
void* zone_object_tree(const zone_load_state& s, uint8_t* data, const zone_section& section, const char* what)
{
    uint64_t offset = 0;
    recursive_bbox* const tree =
        recursive_bbox_relocate(data + section.offset, section.size, &offset, nullptr, nullptr);
    if (tree == nullptr) {
        zone_fail(s, what, "the tree does not fit its section");
    }
    return tree;
}

bool zone_slow_load(const zone_load_state& s, uint8_t* data, uint64_t size)
{
    city_zone* const zone = s.zone;
    const uint16_t id = zone->zone_id;
    zone_section section;
    if (zone_section_find(data, size, ZONE_SECTION_WE_GEOM, &section) && !zone_editor_geometry_load(s, data, section)) {
        return false;
    }
    if (zone_section_find(data, size, ZONE_SECTION_LIGHT_CLIP_MESHES, &section)) {
        zone->light_clip_meshes = light_clip_meshes_create(id, data + section.offset, section.size);
        if (zone->light_clip_meshes == nullptr) {
            return zone_fail(s, "Light clip meshes", "the meshes were refused");
        }
        zone->held |= CITY_ZONE_HELD_LIGHT_CLIP;
    }
    if (zone_section_find(data, size, ZONE_SECTION_RAIN_KILLER_MESHES, &section)) {
        zone->rain_killer_meshes = rain_killer_meshes_create(id, data + section.offset, section.size);
        if (zone->rain_killer_meshes == nullptr) {
            return zone_fail(s, "Rain killer meshes", "the meshes were refused");
        }
        zone->held |= CITY_ZONE_HELD_RAIN_KILLER;
    }
    if (zone_section_find(data, size, ZONE_SECTION_UNDERGROWTH, &section)) {
        if (!undergrowth_section_load(id, data + section.offset, section.size)) {
            return zone_fail(s, "Undergrowth", "the section was refused");
        }
        zone->undergrowth = data + section.offset;
        zone->held |= CITY_ZONE_HELD_UNDERGROWTH;
    }
    if (zone_section_find(data, size, ZONE_SECTION_NAVMESH, &section)) {
        if (section.size < 4) {
            return zone_fail(s, "Navmesh", "no room for the first word");
        }
        if (get_le32(data + section.offset) != 0) {
            const uint64_t at = zone_align(section.offset + 4);
            const uint64_t end = section.offset + section.size;
            if (at > end || !pf_tile_register(id, data + at, end - at, 0)) {
                return zone_fail(s, "Navmesh", "navigation refused the tile");
            }
            zone->held |= CITY_ZONE_HELD_NAVMESH;
        }
    }
    if (zone_section_find(data, size, ZONE_SECTION_HEIGHTMAP, &section)) {
        if (section.size < 8) {
            return zone_fail(s, "Heightmap", "shorter than 8 bytes");
        }
        zone->heightmap = data + section.offset + 8;
        const bool trigger_variant =
            (zone->flags & CITY_ZONE_FLAG_INTERIOR_TOGGLE) != 0 && std::strchr(zone->name, '^');
        if (!trigger_variant) {
            heightmap_register_zone(zone);
            zone->held |= CITY_ZONE_HELD_HEIGHTMAP;
        }
    }
    if (zone_section_find(data, size, ZONE_SECTION_OBJECT_TREE, &section)) {
        zone->slow_object_tree = zone_object_tree(s, data, section, "c_object rbb tree");
        if (zone->slow_object_tree == nullptr) {
            return false;
        }
    }
    if (zone_section_find(data, size, ZONE_SECTION_WAVE_KILLERS, &section) &&
        !zone_wave_killers_read(s.name, data, size, section, &zone->wave_killer_count, &zone->wave_killers)) {
        return false;
    }
    if (zone_section_find(data, size, ZONE_SECTION_FADING_GRID, &section)) {
        zone_fading_grid* grid = nullptr;
        if (!zone_section_fixup(&grid, data + section.offset, section.size, zone->object_list_count)) {
            return zone_fail(s, "Fading grid data", "the grid does not fit its section");
        }
        zone->cell_grid_b = grid;
    }
    return true;
}

bool zone_network_section(const zone_load_state& s, uint8_t* data, uint64_t size, uint32_t id,
                          bool (*load)(uint16_t, const uint8_t*, uint64_t), uint32_t held, uint8_t flag)
{
    zone_section section;
    if (!zone_section_find(data, size, id, &section)) {
        return true;
    }
    if (!load(s.zone->zone_id, data + section.offset, section.size)) {
        return zone_fail(s, zone_section_name(id), "traffic refused the section");
    }
    s.zone->held |= held;
    s.zone->flags |= flag;
    return true;
}

bool zone_mover_constraints_load(const zone_load_state& s, uint8_t* data, const zone_section& section)
{
    city_zone* const zone = s.zone;
    const uint16_t id = zone->zone_id;
    const uint64_t end = section.offset + section.size;
    uint64_t at = section.offset;
    // Each block begins where the one before it ends (its size at byte 8).
    for (int b = 0; b < 3; ++b) {
        if (at > end || end - at < hkp_constraint_block_header_size) {
            return zone_fail(s, "Mover constraints", "a block runs past the section");
        }
        zone->mover_constraints[b] = data + at;
        const uint32_t block = constraint_zone_block_size(data + at);
        bool ok = false;
        if (b == 0) {
            ok = constraint_zone_templates_load(data + at, end - at, id);
            zone->held |= ok ? CITY_ZONE_HELD_CONSTRAINT_TEMPLATES : 0;
        } else if (b == 1) {
            ok = constraint_zone_instances_load(data + at, end - at, zone->mover_constraints[0], id);
            zone->held |= ok ? CITY_ZONE_HELD_CONSTRAINT_INSTANCES : 0;
        } else {
            ok = constraint_zone_lists_load(data + at, end - at, zone->mover_constraints[1], id);
        }
        if (!ok || block == 0) {
            return zone_fail(s, "Mover constraints", "the physics side refused a block");
        }
        at += block;
    }
    return true;
}

bool zone_objects_load(const zone_load_state& s, uint8_t* data, uint64_t size, const zone_section& section)
{
    world_blob_header* const blob = world_blob_fixup(data, section.offset, section.size, size);
    if (blob == nullptr) {
        return zone_fail(s, "Objects", "the world blob is not valid");
    }
    s.zone->world_blob = blob;
    havok_body_batch_begin(0);
    const bool created =
        world_load_object_blob(blob, (s.zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0, s.zone->name);
    havok_body_batch_end();
    // The blob's objects are the zone's from here: the release destroys them.
    s.zone->held |= CITY_ZONE_HELD_OBJECTS;
    objects_zone_refresh();
    objects_zone_refresh();
    return created || zone_fail(s, "Objects", "the objects were not created");
}

bool zone_fast_load(const zone_load_state& s, uint8_t* data, uint64_t size)
{
    city_zone* const zone = s.zone;
    zone_section section;
    if (zone_section_find(data, size, ZONE_SECTION_MOVER_CONSTRAINTS, &section) &&
        !zone_mover_constraints_load(s, data, section)) {
        return false;
    }
    if (zone_section_find(data, size, ZONE_SECTION_CRUNCHED_REF_GEOM, &section) &&
        !zone_placements_load(s, data, size, section)) {
        return false;
    }
    if (!zone_network_section(s, data, size, ZONE_SECTION_TRAFFIC, road_network_load, CITY_ZONE_HELD_TRAFFIC,
                              CITY_ZONE_FLAG_TRAFFIC) ||
        !zone_network_section(s, data, size, ZONE_SECTION_SIDEWALKS, sidewalk_network_load, CITY_ZONE_HELD_SIDEWALKS,
                              CITY_ZONE_FLAG_SIDEWALKS) ||
        !zone_network_section(s, data, size, ZONE_SECTION_TRAFFIC_SIGNALS, traffic_signals_section_load,
                              CITY_ZONE_HELD_SIGNALS, 0)) {
        return false;
    }
    if (zone_section_find(data, size, ZONE_SECTION_OBJECTS, &section) && !zone_objects_load(s, data, size, section)) {
        return false;
    }
    if (zone_section_find(data, size, ZONE_SECTION_OBJECT_TREE, &section)) {
        zone->fast_object_tree = zone_object_tree(s, data, section, "c_object rbb tree");
        if (zone->fast_object_tree == nullptr) {
            return false;
        }
    }
    if (zone_section_find(data, size, ZONE_SECTION_WATER_VOLUMES, &section)) {
        zone_water_section water{};
        if (!zone_water_volumes_read(s.name, data, size, section, &water)) {
            return false;
        }
        zone->water_offsets = water.offsets;
        zone->water_base = water.base;
        for (uint32_t i = 0; i < water.count; ++i) {
            auto* const v = const_cast<zone_water_volume*>(water.at(i));
            v->physics_id = water_volume_create(v->body, zone->zone_id);
            if (v->physics_id == -1) {
                return zone_fail(s, "Water volumes", "the physics side has no water slot free");
            }
            // Counted as each is registered, so a failure gives back just those.
            zone->water_count = i + 1;
            const vector3 c{v->centre[0], v->centre[1], v->centre[2]};
            const vector3 h{v->half_extents[0], v->half_extents[1], v->half_extents[2]};
            zone_bounds_merge(zone, c - h, c + h);
        }
    }
    if (zone_section_find(data, size, ZONE_SECTION_WATER_SURFACES, &section) &&
        !zone_water_surfaces_read(s.name, data, size, section, &zone->water_surface_count, &zone->water_surfaces)) {
        return false;
    }
    if (zone_section_find(data, size, ZONE_SECTION_PARKING, &section)) {
        if (!zone_parking_body_load(zone, data + section.offset, section.size)) {
            return zone_fail(s, "Parking", "the parking body was not made");
        }
    }
    if (zone_section_find(data, size, ZONE_SECTION_SUPPLEMENTAL_LOD, &section)) {
        if (!zone_lod_read(s.name, data, section)) {
            return false;
        }
        const auto* h = reinterpret_cast<const zone_lod_header*>(data + zone_align(section.offset));
        zone->lod_set = const_cast<zone_lod_header*>(h);
    }
    if (zone_section_find(data, size, ZONE_SECTION_FADING_GRID, &section)) {
        zone_fading_grid* grid = nullptr;
        if (!zone_section_fixup(&grid, data + section.offset, section.size, zone->object_list_count)) {
            return zone_fail(s, "Fading grid data", "the grid does not fit its section");
        }
        zone->cell_grid_a = grid;
    }
    if (zone_section_find(data, size, ZONE_SECTION_AUDIO_EMITTER_TREE, &section)) {
        auto* const tree = static_cast<recursive_bbox*>(zone_object_tree(s, data, section, "Audio Emitter rbb tree"));
        if (tree == nullptr) {
            return false;
        }
        audio_emitter_tree_add(tree, zone->zone_id);
        zone->held |= CITY_ZONE_HELD_AUDIO;
    }
    return true;
}

void zone_apply_type(city_zone* zone, uint8_t type)
{
    if (zone_type_is_special(type)) {
        zone->flags |= CITY_ZONE_FLAG_NO_DISTANCE_HIDE;
        zone->kinds |= CITY_ZONE_KIND_SPECIAL;
    } else if (type == ZONE_TYPE_TRIGGER_SECOND) {
        zone->flags |= CITY_ZONE_FLAG_LOD_LIMITS | CITY_ZONE_FLAG_INTERIOR_TOGGLE;
        zone->kinds |= CITY_ZONE_KIND_SECONDARY;
    } else if (type == ZONE_TYPE_TRIGGER) {
        zone->flags |= CITY_ZONE_FLAG_INTERIOR_TOGGLE;
        zone->kinds |= CITY_ZONE_KIND_SECONDARY;
    }
}

// Destroys the objects the zone's world blob lists and forgets the blob.
void zone_blob_objects_release(city_zone* zone, bool notify)
{
    const auto* const blob = static_cast<const world_blob_header*>(zone->world_blob);
    if (blob == nullptr) {
        return;
    }
    world_cancel_zone_activation(zone->zone_id, zone->container);
    const uint32_t count = world_blob_handle_count(blob);
    for (uint32_t i = 0; i < count; ++i) {
        const object_handle handle = world_blob_handle(blob, i);
        // In co-op the peer's object stops replicating before it goes.
        auto* const object = static_cast<base_object*>(object_from_handle(handle, OBJECT_TYPE_BASE_OBJECT, false));
        if (object != nullptr && object->net_entry != nullptr && !object_is_owned_locally(object)) {
            object_release_net_entry(object);
        }
        world_destroy_object_by_handle(handle, true);
    }
    zone->world_blob = nullptr;
    if (notify && world_get_current() != nullptr) {
        world_flush_destroy_list(world_get_current());
    }
}

// Gives back what the zone holds, in the reverse order of the load; the
// same steps serve the unload and a load that failed part way.
void zone_release(city_zone* zone)
{
    const uint16_t id = zone->zone_id;
    if ((zone->held & CITY_ZONE_HELD_LISTED) != 0) {
        objects_zone_detach(id);
        level_objects_zone_detach(id);
        door_zone_unloaded(id);
    }
    zone_objects_hide(zone);
    // A failed load still holds its objects; an unload has had them
    // released with the container's objects.
    zone_blob_objects_release(zone, true);
    if ((zone->held & CITY_ZONE_HELD_SIDEWALKS) != 0) {
        sidewalk_network_unload(id);
    }
    if ((zone->held & CITY_ZONE_HELD_TRAFFIC) != 0) {
        road_network_unload(id);
    }
    if ((zone->held & CITY_ZONE_HELD_SIGNALS) != 0) {
        traffic_signals_section_unload(id);
    }
    for (uint64_t b = 0; zone->collision_ids != nullptr && b < zone->collision_count; ++b) {
        if (zone->collision_ids[b] != STATIC_COLLISION_INSTANCE_NONE) {
            static_collision_instance_remove(zone->collision_ids[b]);
            zone->collision_ids[b] = STATIC_COLLISION_INSTANCE_NONE;
        }
    }
    if ((zone->held & CITY_ZONE_HELD_CONSTRAINT_INSTANCES) != 0) {
        constraint_zone_instances_unload(zone->mover_constraints[1], id);
    }
    if ((zone->held & CITY_ZONE_HELD_CONSTRAINT_TEMPLATES) != 0) {
        constraint_zone_templates_unload(zone->mover_constraints[0], id);
    }
    for (uint32_t i = 0; i < zone->water_count; ++i) {
        auto* const v = const_cast<zone_water_volume*>(city_zone_water_volume(zone, i));
        if (v != nullptr && v->physics_id != -1) {
            water_volume_remove(v->physics_id);
            v->physics_id = -1;
        }
    }
    zone_parking_body_remove(zone);
    if ((zone->held & CITY_ZONE_HELD_AUDIO) != 0) {
        audio_emitter_tree_remove(id);
    }
    if ((zone->held & CITY_ZONE_HELD_NAVMESH) != 0) {
        pf_tile_unregister(id, 0);
    }
    if ((zone->held & CITY_ZONE_HELD_HEIGHTMAP) != 0) {
        heightmap_unregister_zone(id);
    }
    if (zone->editor_physics != STATIC_COLLISION_INSTANCE_NONE) {
        static_collision_instance_remove(zone->editor_physics);
        zone->editor_physics = STATIC_COLLISION_INSTANCE_NONE;
    }
    if ((zone->held & CITY_ZONE_HELD_LIGHT_CLIP) != 0) {
        light_clip_meshes_release(id, zone->light_clip_meshes);
    }
    if ((zone->held & CITY_ZONE_HELD_RAIN_KILLER) != 0) {
        rain_killer_meshes_release(id, zone->rain_killer_meshes);
    }
    if ((zone->held & CITY_ZONE_HELD_UNDERGROWTH) != 0) {
        undergrowth_section_release(id);
    }
    // Keys that name this zone's placements go with them.
    zone_key_table& keys = zone_keys();
    for (uint32_t i = 0; i < zone->objects_a_count; ++i) {
        const c_object& o = zone->objects_a[i];
        const c_object* const* const found = keys.find_data(o.handle);
        if (found != nullptr && *found == &o) {
            keys.remove(o.handle);
        }
    }
    // So do the links of other zones' placements into them (a companion
    // may leave before the zones that link into it).
    const auto first = reinterpret_cast<uintptr_t>(zone->objects_a);
    const uintptr_t last = first + uintptr_t{zone->objects_a_count} * sizeof(c_object);
    const loaded_zone_lists* const lists = loaded_zones();
    for (int32_t z = 0; first != last && z < lists->all_count; ++z) {
        city_zone* const other = lists->all[z];
        for (uint32_t i = 0; other != zone && other != nullptr && i < other->objects_a_count; ++i) {
            c_object& o = other->objects_a[i];
            const auto at = reinterpret_cast<uintptr_t>(o.linked);
            if (at >= first && at < last) {
                o.linked = nullptr;
            }
        }
    }
    if ((zone->held & CITY_ZONE_HELD_LISTED) != 0) {
        loaded_zones_leave(zone);
        city_zone_set_interior_toggle(zone, false);
    }
    zone->held = 0;
}

// Unregisters and returns a record (after zone_release).
void zone_record_return(city_zone* zone)
{
    city_zone_unregister(zone);
    zone->visible_gate = -1;
    city_zone_destroy(zone);
}

}  // namespace

uint16_t zone_collision_batch_build(const c_object* const* placements, uint64_t count, const hkp_mopp_code& code,
                                    uint16_t zone_id, bool streamed)
{
    std::vector<hkpShape*> children;
    children.reserve(count);
    for (uint64_t k = 0; k < count; ++k) {
        const c_object& o = *placements[k];
        // A streamed zone's placement collides only with the flag.
        if (streamed && (o.flags & C_OBJECT_FLAG_COLLIDES) == 0) {
            continue;
        }
        const auto* mesh =
            static_cast<const level_mesh_file*>(o.low_detail_mesh != nullptr ? o.low_detail_mesh : o.mesh);
        if (mesh == nullptr) {
            continue;
        }
        // The mesh's shape, or a box of half its box about the box's
        // centre, placed by the placement.
        matrix33 m;
        quaternion_to_matrix(o.orientation, &m);
        hkpShape* shape = nullptr;
        if (mesh->physics_shape != nullptr) {
            shape = new hkpTransformShape(mesh->physics_shape, hk_transform{o.position, o.orientation}, 0);
        } else if (hkpShape* const box =
                       havok_box_shape_create(quaternion{0.0f, 0.0f, 0.0f, 1.0f}, vector3{0.0f, 0.0f, 0.0f},
                                              (mesh->box_max - mesh->box_min) * 0.5f)) {
            const vector3 centre = o.position + zone_rotate(m, (mesh->box_min + mesh->box_max) * 0.5f);
            shape = new hkpTransformShape(box, hk_transform{centre, o.orientation}, 0);
            box->remove_reference();
        }
        if (shape != nullptr) {
            children.push_back(shape);
        }
    }
    // The list and the tree hold their children: the shapes made here are
    // let go once the body holds the tree.
    auto* const list = new hkpListShape(children);
    for (hkpShape* const child : children) {
        child->remove_reference();
    }
    auto* const tree = new hkpMoppBvTreeShape(list, std::vector<uint8_t>(code.code, code.code + code.code_size));
    list->remove_reference();
    constexpr float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const uint16_t slot = static_collision_instance_add(tree, identity, zone_id);
    tree->remove_reference();
    return slot;
}

void zone_object_keys_clear()
{
    zone_keys().clear();
}

c_object* zone_object_key_find(uint64_t key)
{
    c_object* const* const found = zone_keys().find_data(key);
    return found != nullptr ? *found : nullptr;
}

bool zone_file_load(const char* name, const zone_file_part& slow, const zone_file_part& fast, void* buffer,
                    uint64_t buffer_size, stream2_container* container)
{
    if (name == nullptr || name[0] == '\0' || std::strlen(name) >= CITY_ZONE_NAME_SIZE) {
        zone_refuse(name, "zone files", "the zone name is empty or longer than 63 characters");
        return false;
    }
    const zone_header* slow_header = nullptr;
    const zone_header* fast_header = nullptr;
    if (slow.header != nullptr && (slow_header = zone_header_check(name, slow.header, slow.header_size)) == nullptr) {
        return false;
    }
    if (fast.header != nullptr && (fast_header = zone_header_check(name, fast.header, fast.header_size)) == nullptr) {
        return false;
    }
    if (slow_header == nullptr && fast_header == nullptr) {
        zone_refuse(name, "zone files", "neither zone header is there");
        return false;
    }
    if ((slow.data != nullptr && !zone_sections_check(name, slow.data, slow.data_size)) ||
        (fast.data != nullptr && !zone_sections_check(name, fast.data, fast.data_size))) {
        return false;
    }
    city_zone* const zone = city_zone_create();
    if (zone == nullptr) {
        zone_refuse(name, "zone files", "every one of the 1,008 zone records is in use");
        return false;
    }
    std::memcpy(zone->name, name, std::strlen(name) + 1);
    zone_loading_set(zone);
    zone->container = container;
    const uint8_t type = fast_header != nullptr ? fast_header->zone_type : slow_header->zone_type;
    zone->container_type = type;
    zone->zone_id = zone_type_is_special(type) ? ZONE_SPECIAL_ID : world_zone_id_from_name(name);
    city_zone_register(zone);
    zone->held |= CITY_ZONE_HELD_REGISTERED;
    zone->object_list = static_cast<c_object**>(buffer);
    zone->object_capacity = buffer != nullptr ? buffer_size / sizeof(c_object*) : 0;
    if (container != nullptr && container->type != nullptr &&
        container->type->id == ZONE_ALWAYS_LOADED_CONTAINER_TYPE) {
        zone->flags |= CITY_ZONE_FLAG_ALWAYS_LOADED;
    }
    const zone_load_state state{zone, zone->name, fast_header, type};
    bool ok = true;
    if (slow.data != nullptr) {
        ok = zone_slow_load(state, slow.data, slow.data_size);
        if (ok && slow_header != nullptr) {
            zone_apply_type(zone, slow_header->zone_type);
        }
    }
    if (ok && fast.data != nullptr) {
        ok = zone_fast_load(state, fast.data, fast.data_size);
        if (ok && fast_header != nullptr) {
            zone_apply_type(zone, fast_header->zone_type);
        }
    }
    if (!ok) {
        zone_release(zone);
        zone_record_return(zone);
        zone_loading_set(nullptr);
        return false;
    }
    zone->visible_gate = 0;
    city_zone_set_interior_toggle(zone, true);
    loaded_zones_enter(zone);
    zone->held |= CITY_ZONE_HELD_LISTED;
    objects_pending_recheck(zone->zone_id);
    if (world_zone_is_layer1(zone->zone_id)) {
        script_triggers_zone_recheck(zone->zone_id);
    }
    door_zone_loaded(zone->zone_id);
    game_state_zone_loaded(zone->zone_id);
    if (zone->box_min.x > zone->box_max.x) {
        world_zone_name_bounds(zone->name, &zone->box_min, &zone->box_max);
    }
    zone_distance_hide_update(zone);
    zone_loading_set(nullptr);
    return true;
}

namespace {

// A loaded zone by its name: through the name table, else through the list
// of loaded zones. The table leaves out a zone whose name gives no id (the
// compacted always-loaded container's files name "awld_compact"), and its
// record must still be found when its container goes.
city_zone* zone_record_find(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    if (city_zone* const named = world_zone_find_by_name(name); named != nullptr) {
        return named;
    }
    const loaded_zone_lists* const lists = loaded_zones();
    for (int32_t i = 0; i < lists->all_count; ++i) {
        if (lists->all[i] != nullptr && strcasecmp(lists->all[i]->name, name) == 0) {
            return lists->all[i];
        }
    }
    return nullptr;
}

}  // namespace

void zone_file_unload(const char* name)
{
    city_zone* const zone = zone_record_find(name);
    if (zone == nullptr) {
        return;
    }
    zone_unloading_set(zone);
    if (!world_zones_tearing_down()) {
        world_zone_set_shown(zone->zone_id, true);
    }
    zone_release(zone);
    zone_record_return(zone);
    zone_unloading_set(nullptr);
}

namespace {

uint32_t g_release_calls = 0;
const stream2_container* g_last_released = nullptr;
uint32_t g_load_calls = 0;

/// The files of a zone as a container lists them: the latest of each class
/// since the previous "Buffer".
struct zone_group {
    stream2_prim* slow_header = nullptr;
    stream2_prim* fast_header = nullptr;
    stream2_prim* slow_data = nullptr;
    stream2_prim* fast_data = nullptr;
};

constexpr uint8_t ZONE_CLASS_FAST = 29;
constexpr uint8_t ZONE_CLASS_SLOW = 30;
constexpr uint8_t ZONE_CLASS_BUFFER = 39;
constexpr uint8_t ZONE_CLASS_FAST_HEADER = 44;
constexpr uint8_t ZONE_CLASS_SLOW_HEADER = 45;

zone_file_part zone_part_of(const stream2_prim* header, const stream2_prim* data)
{
    zone_file_part part;
    if (header != nullptr && (header->flags & STREAM2_PRIM_LOADED) != 0) {
        part.header = stream2_prim_cpu_address(header);
        part.header_size = header->cpu_size;
    }
    if (data != nullptr && (data->flags & STREAM2_PRIM_LOADED) != 0) {
        part.data = static_cast<uint8_t*>(stream2_prim_cpu_address(data));
        part.data_size = data->cpu_size;
    }
    return part;
}

// Walks the container's groups; `fn` gets each group with its zone name
// (false from fn ends the walk with false). A group whose name cannot be
// had (no "~" and part letter, or longer than 63 characters) ends it too.
template <class Fn>
bool zone_groups_walk(stream2_container* container, Fn fn)
{
    zone_group group;
    const int32_t count = stream2_container_get_prim_count(container);
    for (int32_t i = 0; i < count; ++i) {
        stream2_prim* const prim = stream2_container_prim(container, i);
        switch (prim->prim_type) {
            case ZONE_CLASS_FAST_HEADER:
                group.fast_header = prim;
                break;
            case ZONE_CLASS_SLOW_HEADER:
                group.slow_header = prim;
                break;
            case ZONE_CLASS_FAST:
                group.fast_data = prim;
                break;
            case ZONE_CLASS_SLOW:
                group.slow_data = prim;
                break;
            case ZONE_CLASS_BUFFER: {
                const stream2_prim* const named = group.slow_data != nullptr ? group.slow_data : group.fast_data;
                char name[CITY_ZONE_NAME_SIZE];
                if (named == nullptr || !zone_file_name_to_zone_name(named->name, name, sizeof(name), true)) {
                    zone_refuse(named != nullptr ? named->name : stream2_container_get_name(container), "zone files",
                                "no zone name can be had from the file name");
                    return false;
                }
                if (!fn(group, prim, name)) {
                    return false;
                }
                group = zone_group{};
                break;
            }
            default:
                break;
        }
    }
    return true;
}

}  // namespace

bool zone_container_load(stream2_container* container)
{
    ++g_load_calls;
    if (container == nullptr || stream2_container_get_status(container) != STREAM2_STATUS_LOADED) {
        return false;
    }
    // The container is marked failed and let go when a zone fails: the zones
    // it loaded before that one must not outlive its memory.
    std::vector<std::string> loaded;
    const bool ok = zone_groups_walk(container, [container, &loaded](const zone_group& g, stream2_prim* buffer,
                                                                     const char* name) {
        if (!zone_file_load(name, zone_part_of(g.slow_header, g.slow_data), zone_part_of(g.fast_header, g.fast_data),
                            stream2_prim_cpu_address(buffer), buffer->cpu_size, container)) {
            return false;
        }
        loaded.emplace_back(name);
        return true;
    });
    if (!ok) {
        for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
            zone_file_unload(it->c_str());
        }
        return false;
    }
    // The last zone's cube maps (when there are any) and obscurance.
    if (!loaded.empty()) {
        const city_zone* const last = zone_record_find(loaded.back().c_str());
        stream2_container* const cubemaps = cubemap_container_current(loaded.back().c_str());
        if (cubemaps != nullptr) {
            stream2_container_request(cubemaps);
        }
        zone_obscurance_zone_loaded(loaded.back().c_str(), last != nullptr ? last->zone_id : WORLD_ZONE_INVALID);
    }
    return true;
}

uint32_t zone_container_load_calls()
{
    return g_load_calls;
}

void zone_container_unload(stream2_container* container)
{
    if (container == nullptr) {
        return;
    }
    std::string last;
    uint16_t last_id = WORLD_ZONE_INVALID;
    zone_groups_walk(container, [&last, &last_id](const zone_group&, stream2_prim*, const char* name) {
        const city_zone* const zone = zone_record_find(name);
        if (zone != nullptr) {
            last = name;
            last_id = zone->zone_id;
        }
        zone_file_unload(name);
        return true;
    });
    if (!last.empty()) {
        cubemap_containers_release(last.c_str());
        zone_obscurance_zone_unloaded(last.c_str(), last_id);
    }
}

void zone_container_release_objects(stream2_container* container, bool notify)
{
    ++g_release_calls;
    g_last_released = container;
    if (container == nullptr) {
        return;
    }
    zone_groups_walk(container, [notify](const zone_group&, stream2_prim*, const char* name) {
        city_zone* const zone = zone_record_find(name);
        if (zone != nullptr && zone == zone_unloading_get()) {
            zone_blob_objects_release(zone, notify);
        }
        return true;
    });
    objects_zone_refresh();
}

void world_objects_release_replication()
{
    const ebn_world* const world = world_get_current();
    const world_type_list* const list = world != nullptr ? world->type_list(OBJECT_TYPE_BASE_OBJECT) : nullptr;
    if (list == nullptr) {
        return;
    }
    // Collected first: a release may reach into the world's lists.
    std::vector<base_object*> replicated;
    for (uint32_t i = 0; i < list->count; ++i) {
        auto* const object = static_cast<base_object*>(world->objects()[list->indices[i]]);
        if (object != nullptr && object->net_entry != nullptr) {
            replicated.push_back(object);
        }
    }
    for (base_object* const object : replicated) {
        object_release_net_entry(object);
    }
}

uint32_t zone_container_release_calls()
{
    return g_release_calls;
}

const stream2_container* zone_container_last_released()
{
    return g_last_released;
}

uint32_t zone_trigger_definitions_collect(const stream2_container* container, zone_trigger_records* out,
                                          uint32_t capacity)
{
    uint32_t count = 0;
    if (container == nullptr || out == nullptr) {
        return 0;
    }
    const int32_t prims = stream2_container_get_prim_count(container);
    for (int32_t i = 0; i < prims && count < capacity; ++i) {
        const stream2_prim* const prim = stream2_container_prim(container, i);
        if (prim->prim_type != ZONE_CLASS_FAST || (prim->flags & STREAM2_PRIM_LOADED) == 0) {
            continue;
        }
        auto* const data = static_cast<uint8_t*>(stream2_prim_cpu_address(prim));
        zone_section section;
        if (data != nullptr && zone_sections_check(prim->name, data, prim->cpu_size) &&
            zone_section_find(data, prim->cpu_size, ZONE_SECTION_INTERIOR_TRIGGERS, &section) &&
            zone_triggers_read(prim->name, data, prim->cpu_size, section, &out[count])) {
            ++count;
        }
    }
    return count;
}

namespace {

// Copies [begin, end) into out, without the first layer marker unless kept.
bool copy_zone_name(const char* begin, const char* end, char* out, size_t size, bool keep_markers)
{
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    if (begin == nullptr || end == nullptr || end < begin) {
        return false;
    }
    size_t n = 0;
    bool removed = keep_markers;
    for (const char* p = begin; p < end; ++p) {
        if (!removed && (*p == '!' || *p == '$' || *p == '`')) {
            removed = true;
            continue;
        }
        if (n + 1 >= size) {
            out[0] = '\0';
            return false;
        }
        out[n++] = *p;
    }
    out[n] = '\0';
    return true;
}

bool ends_with_zonex(const char* name)
{
    const size_t length = std::strlen(name);
    return length >= 6 && strcasecmp(name + length - 6, ".zonex") == 0;
}

}  // namespace

bool zone_file_name_to_zone_name(const char* file_name, char* out, size_t size, bool keep_markers)
{
    const char* const tilde = file_name != nullptr ? std::strchr(file_name, '~') : nullptr;
    if (tilde == nullptr || tilde[1] == '\0') {
        return copy_zone_name(nullptr, nullptr, out, size, keep_markers);
    }
    const char* const begin = tilde + 2;  // past the part letter
    const char* const end = std::strchr(begin, ends_with_zonex(file_name) ? '~' : '.');
    return copy_zone_name(begin, end, out, size, keep_markers);
}

bool zone_file_name_to_zone_name_plain(const char* file_name, char* out, size_t size)
{
    const char* const tilde = file_name != nullptr ? std::strchr(file_name, '~') : nullptr;
    const char* const end = tilde != nullptr ? std::strchr(tilde + 1, '.') : nullptr;
    return copy_zone_name(tilde != nullptr ? tilde + 1 : nullptr, end, out, size, false);
}
