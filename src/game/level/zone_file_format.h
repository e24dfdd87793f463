// Records of the zone files that the world streamer reads, for reader and
// writer alike. Offsets are those of the files; name offsets count from the
// start of the file data and are resolved on access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

struct plane_tree;

constexpr uint32_t ZONE_TRIGGER_DEPENDENCIES_MAX = 8;
constexpr uint32_t ZONE_TRIGGER_NO_NAMES = 0xFFFFFFFFu;

/// A trigger volume of an interior zone (152 bytes): kind 8 (a layer-1
/// trigger), 9 or 10 (layer 2); its box, the plane tree that shapes it (null:
/// the box alone) and the zones it needs loaded with it.
struct zone_trigger_definition {
    uint32_t kind;
    uint32_t name_offset;
    uint32_t dependency_count;         // 0-8
    uint32_t dependency_names_offset;  // that many names in a row; ZONE_TRIGGER_NO_NAMES
    vector3 box_min;
    vector3 box_max;
    uint8_t zero_40[16];
    const plane_tree* tree;                                  // filled at load
    uint8_t dependencies[ZONE_TRIGGER_DEPENDENCIES_MAX][5];  // u16 zone id (0xFFFF in the file), 3 zero bytes
    uint8_t zero_104[48];
};
static_assert(sizeof(zone_trigger_definition) == 152);
static_assert(offsetof(zone_trigger_definition, name_offset) == 4);
static_assert(offsetof(zone_trigger_definition, dependency_count) == 8);
static_assert(offsetof(zone_trigger_definition, dependency_names_offset) == 12);
static_assert(offsetof(zone_trigger_definition, box_min) == 16);
static_assert(offsetof(zone_trigger_definition, box_max) == 28);
static_assert(offsetof(zone_trigger_definition, tree) == 56);
static_assert(offsetof(zone_trigger_definition, dependencies) == 64);

inline uint16_t zone_trigger_dependency(const zone_trigger_definition& d, uint32_t i)
{
    return static_cast<uint16_t>(d.dependencies[i][0] | (d.dependencies[i][1] << 8));
}
inline void zone_trigger_set_dependency(zone_trigger_definition* d, uint32_t i, uint16_t id)
{
    d->dependencies[i][0] = static_cast<uint8_t>(id & 0xFF);
    d->dependencies[i][1] = static_cast<uint8_t>(id >> 8);
}

/// A run of loaded definitions and the file data their names count from.
struct zone_trigger_records {
    const char* base;
    zone_trigger_definition* definitions;
    uint32_t count;
};

struct city_zone;
class rl_renderable_instance;

/// A link from a placed object to another object (a chain or a mover's
/// joint): the other object's handle and the physics constraint between
/// them (-1 none).
struct zone_object_link {
    uint64_t other;
    int32_t constraint;
    uint32_t reserved;
};
/// The links of a placed object.
struct zone_object_links {
    uint32_t count;
    uint32_t reserved;
    zone_object_link* records;
};

/// One object placed in a zone (176 bytes). The file fields keep their
/// offsets; the zone load fills the run-time ones.
struct c_object {
    uint64_t handle;         // the object's handle where it has one
    c_object* next_pending;  // visual pending list: null not listed, all ones the end
    const char* name;        // a u32 offset in the file, patched at load
    vector3 position;        // 24
    quaternion orientation;  // 36
    uint32_t reserved_52;
    void* mesh;                          // 56
    void* zero_64;                       // 64
    void* low_detail_mesh;               // 72
    void* extra_data;                    // 80
    void* render_list;                   // 88
    city_zone* zone;                     // 96
    c_object* shared_root;               // 104: the object whose visual this one uses; null or all ones none
    rl_renderable_instance* renderable;  // 112: what draws the visual; null none
    uint8_t visual_120[8];               // 120
    void* zero_128;                      // 128
    uint8_t visual_136[8];               // 136
    const void* const* mesh_entry;       // 144: the mesh record (box min at floats 8-10, max 12-14)
    zone_object_links* links;            // 152
    void* mover_constraint;              // 160
    uint32_t flags;                      // 168
    uint16_t zone_id;                    // 172
    uint16_t fade_timer;                 // 174: ms stamp of the running fade; 0xFFFF none
};
static_assert(sizeof(c_object) == 176);
static_assert(offsetof(c_object, name) == 16);
static_assert(offsetof(c_object, position) == 24);
static_assert(offsetof(c_object, orientation) == 36);
static_assert(offsetof(c_object, mesh) == 56);
static_assert(offsetof(c_object, low_detail_mesh) == 72);
static_assert(offsetof(c_object, extra_data) == 80);
static_assert(offsetof(c_object, render_list) == 88);
static_assert(offsetof(c_object, zone) == 96);
static_assert(offsetof(c_object, mesh_entry) == 144);
static_assert(offsetof(c_object, links) == 152);
static_assert(offsetof(c_object, mover_constraint) == 160);
static_assert(offsetof(c_object, flags) == 168);
static_assert(offsetof(c_object, zone_id) == 172);
static_assert(offsetof(c_object, fade_timer) == 174);

// Object flag bit 29: a simple visual answers render queries itself.
constexpr uint32_t C_OBJECT_FLAG_SIMPLE_VISUAL_QUERY = 1u << 29;

/// A zone's water volume (the offsets patched at load).
struct zone_water_volume {
    float centre[4];
    float half_extents[4];
    uint32_t vertex_count;  // 32
    uint32_t reserved_36;
    const void* vertices;  // 40
    uint32_t triangle_count;
    uint32_t reserved_52;
    const void* triangles;  // 56
    uint32_t plane_tree_size;
    uint32_t reserved_68;
    const plane_tree* tree;  // 72
    const void* tree_codes;  // 80
    uint32_t physics_slot;   // 88
    uint32_t reserved_92;
    const void* patched_96;
};
static_assert(sizeof(zone_water_volume) == 104);
static_assert(offsetof(zone_water_volume, vertex_count) == 32);
static_assert(offsetof(zone_water_volume, vertices) == 40);
static_assert(offsetof(zone_water_volume, triangle_count) == 48);
static_assert(offsetof(zone_water_volume, triangles) == 56);
static_assert(offsetof(zone_water_volume, plane_tree_size) == 64);
static_assert(offsetof(zone_water_volume, tree) == 72);
static_assert(offsetof(zone_water_volume, tree_codes) == 80);
static_assert(offsetof(zone_water_volume, physics_slot) == 88);
static_assert(offsetof(zone_water_volume, patched_96) == 96);

inline float zone_water_top(const zone_water_volume& v)
{
    return v.centre[1] + v.half_extents[1];
}
inline float zone_water_area(const zone_water_volume& v)
{
    return 4.0f * v.half_extents[0] * v.half_extents[2];
}

/// The water section of a zone: the count, the section's u32 offsets of
/// each volume and the section base the offsets count from. The offsets are
/// resolved on access (they cannot hold 64-bit addresses).
struct zone_water_section {
    uint32_t count;
    const uint32_t* offsets;
    const uint8_t* base;

    const zone_water_volume* at(uint32_t i) const
    {
        return i < count && offsets != nullptr && base != nullptr
                   ? reinterpret_cast<const zone_water_volume*>(base + offsets[i])
                   : nullptr;
    }
};

/// An entry of a zone's distance-switched objects (12 bytes).
struct zone_distance_entry {
    uint16_t object_index;
    uint8_t state;
    uint8_t flags;  // bit 0 forced on: the interior of the zone named below is shown
    uint16_t zone_id;
    uint16_t fade_stamp;
    float distance_squared;
};
static_assert(sizeof(zone_distance_entry) == 12);
