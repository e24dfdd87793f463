// Records of the zone files that the world streamer reads, for reader and
// writer alike. Offsets are those of the files; name offsets count from the
// start of the file data and are resolved on access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/memory/bytes.h"

struct plane_tree;
struct v_file_header;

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
struct zone_mesh_entry;

struct hkp_cnti_record;

/// A placed object's mover constraints: its list in the zone's constraint
/// list block, whose entries the physics side resolved to the instance
/// records ({object A, object B, template, instance index (0xFFFFFFFF none)})
/// of the zone's instance block.
struct zone_constraint_list {
    uint32_t count;
    uint32_t reserved;
    hkp_cnti_record** records;
};
static_assert(sizeof(zone_constraint_list) == 16);
// An instance record's instance index while its joint does not exist.
constexpr uint32_t ZONE_CONSTRAINT_NONE = 0xFFFFFFFFu;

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
    zone_mesh_entry* mesh_entry;         // 144
    c_object* linked;                    // 152: a u64 index in the zone's always-loaded companion in the file
    zone_constraint_list* constraints;   // 160: a u32 index of the zone's constraint lists in the file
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
static_assert(offsetof(c_object, linked) == 152);
static_assert(offsetof(c_object, constraints) == 160);
static_assert(offsetof(c_object, flags) == 168);
static_assert(offsetof(c_object, zone_id) == 172);
static_assert(offsetof(c_object, fade_timer) == 174);

// Object flag bit 29: a simple visual answers render queries itself.
constexpr uint32_t C_OBJECT_FLAG_SIMPLE_VISUAL_QUERY = 1u << 29;

/// What a water volume registers with the physics side (32 bytes): the box
/// of the water and the kind of surface.
struct zone_water_body {
    vector3 centre;
    uint32_t surface_kind;
    vector3 half_extents;
    uint32_t reserved;
};
static_assert(sizeof(zone_water_body) == 32);

/// A zone's water volume (104 bytes). The file holds 32-bit offsets in the
/// low half of the 8-byte slots at 40, 56, 72, 80 and 96 (0xFFFFFFFF none);
/// the load patches them to addresses.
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
    const plane_tree* tree;       // 72
    const zone_water_body* body;  // 80: what the physics side registers
    int32_t physics_id;           // 88: the physics side's id, -1 none
    uint32_t reserved_92;
    const void* surface;  // 96: the surface data the water renderer reads; null none
};
static_assert(sizeof(zone_water_volume) == 104);
static_assert(offsetof(zone_water_volume, vertex_count) == 32);
static_assert(offsetof(zone_water_volume, vertices) == 40);
static_assert(offsetof(zone_water_volume, triangle_count) == 48);
static_assert(offsetof(zone_water_volume, triangles) == 56);
static_assert(offsetof(zone_water_volume, plane_tree_size) == 64);
static_assert(offsetof(zone_water_volume, tree) == 72);
static_assert(offsetof(zone_water_volume, body) == 80);
static_assert(offsetof(zone_water_volume, physics_id) == 88);
static_assert(offsetof(zone_water_volume, surface) == 96);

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

// ---- zone files ----
//
// A zone comes as up to two zone header files (fast and slow part), up to
// two zone data files and a "Buffer" that becomes its object list. Every
// field is little-endian. "Aligned" means raised to a multiple of 16 counted
// from the start of the file; offsets stored in records count from the start
// of the file too, and 0xFFFFFFFF means none.

constexpr uint32_t ZONE_ALIGNMENT = 16;
constexpr uint32_t ZONE_OFFSET_NONE = 0xFFFFFFFFu;

constexpr uint64_t zone_align(uint64_t offset)
{
    return (offset + (ZONE_ALIGNMENT - 1)) & ~uint64_t{ZONE_ALIGNMENT - 1};
}

constexpr char ZONE_HEADER_MAGIC[4] = {'K', 'M', 'Z', 'Z'};
constexpr uint32_t ZONE_HEADER_VERSION_MIN = 27;
constexpr uint32_t ZONE_HEADER_VERSION_MAX = 29;
constexpr uint32_t ZONE_HEADER_VERSION = 29;  // what the writer writes

// Zone types (the header's type byte).
constexpr uint8_t ZONE_TYPE_SPECIAL_A = 5;
constexpr uint8_t ZONE_TYPE_SPECIAL_B = 6;
constexpr uint8_t ZONE_TYPE_TRIGGER = 7;
constexpr uint8_t ZONE_TYPE_TRIGGER_SECOND = 9;
constexpr uint8_t ZONE_TYPE_SPECIAL_C = 12;
constexpr uint16_t ZONE_SPECIAL_ID = 0xDFFF;  // every special zone shares it

constexpr bool zone_type_is_special(uint8_t type)
{
    return type == ZONE_TYPE_SPECIAL_A || type == ZONE_TYPE_SPECIAL_B || type == ZONE_TYPE_SPECIAL_C;
}
// Zones of these types enter their keyed placements in the key table.
constexpr bool zone_type_publishes(uint8_t type)
{
    return type == 1 || type == 3 || type == 10;
}

/// The zone header, on the first 16-byte boundary after the versioned file
/// header (v_file_header.h) whose names the references index (88 bytes).
struct zone_header {
    char magic[4];                            // ZONE_HEADER_MAGIC
    uint32_t version;                         // 27-29
    const v_file_header* file_header;         // 8: filled at load
    uint8_t unread_16[16];                    // 16
    const struct zone_reference* references;  // 32: filled at load; null when none
    uint16_t reference_count;                 // 40
    uint8_t zone_type;                        // 42
    uint8_t unread_43[45];                    // 43
};
static_assert(sizeof(zone_header) == 88);
static_assert(offsetof(zone_header, version) == 4);
static_assert(offsetof(zone_header, file_header) == 8);
static_assert(offsetof(zone_header, references) == 32);
static_assert(offsetof(zone_header, reference_count) == 40);
static_assert(offsetof(zone_header, zone_type) == 42);

/// A file the zone refers to (14 bytes, packed after the header on a 4-byte
/// boundary): three words this code does not read, then the index of its
/// name in the versioned header's list. Names ending ".lmeshx" are level
/// meshes.
struct zone_reference {
    uint8_t unread[12];
    uint8_t name_index[2];
};
static_assert(sizeof(zone_reference) == 14);

inline uint16_t zone_reference_name_index(const zone_reference& r)
{
    return get_le16(r.name_index);
}

// The references begin here, counted from the start of the file: after the
// zone header at `header_offset`, raised to a multiple of 4.
constexpr uint64_t zone_references_offset(uint64_t header_offset)
{
    return (header_offset + sizeof(zone_header) + 3) & ~uint64_t{3};
}

/// The header of a section of a zone data file (32 bytes, on a 16-byte
/// boundary): its id, the payload's size (a u64 at byte 4) and 20 bytes not
/// read. The payload follows; the next section begins at the payload's end
/// raised to 16.
struct zone_section_header {
    uint32_t id;
    uint8_t payload_size[8];
    uint8_t unread[20];
};
static_assert(sizeof(zone_section_header) == 32);

inline uint64_t zone_section_payload_size(const zone_section_header& h)
{
    return get_le64(h.payload_size);
}

enum zone_section_id : uint32_t {
    ZONE_SECTION_CRUNCHED_REF_GEOM = 0x2233,
    ZONE_SECTION_OBJECTS = 0x2234,
    ZONE_SECTION_NAVMESH = 0x2235,
    ZONE_SECTION_TRAFFIC = 0x2236,
    ZONE_SECTION_WE_GEOM = 0x2237,
    ZONE_SECTION_SIDEWALKS = 0x2238,
    ZONE_SECTION_TRAILER = 0x2239,
    ZONE_SECTION_LIGHT_CLIP_MESHES = 0x2240,
    ZONE_SECTION_TRAFFIC_SIGNALS = 0x2241,
    ZONE_SECTION_MOVER_CONSTRAINTS = 0x2242,
    ZONE_SECTION_INTERIOR_TRIGGERS = 0x2243,
    ZONE_SECTION_HEIGHTMAP = 0x2244,
    ZONE_SECTION_OBJECT_TREE = 0x2245,
    ZONE_SECTION_UNDERGROWTH = 0x2246,
    ZONE_SECTION_WATER_VOLUMES = 0x2247,
    ZONE_SECTION_WAVE_KILLERS = 0x2248,
    ZONE_SECTION_WATER_SURFACES = 0x2249,
    ZONE_SECTION_PARKING = 0x2250,
    ZONE_SECTION_RAIN_KILLER_MESHES = 0x2251,
    ZONE_SECTION_SUPPLEMENTAL_LOD = 0x2252,
    ZONE_SECTION_FADING_GRID = 0x2253,
    ZONE_SECTION_AUDIO_EMITTER_TREE = 0x2254,
    ZONE_SECTION_OBSCURANCE_MAP = 0x2255,
};

/// The program's table of sections: name, id and what it holds.
struct zone_section_info {
    const char* name;
    uint32_t id;
    const char* description;
};
inline constexpr zone_section_info ZONE_SECTIONS[] = {
    {"Crunched ref geom", ZONE_SECTION_CRUNCHED_REF_GEOM, "References to level mesh files (not the lmeshes themselves"},
    {"Objects", ZONE_SECTION_OBJECTS, "Game objects, as placed in the WE"},
    {"Navmesh", ZONE_SECTION_NAVMESH, "The navmesh data for the zone"},
    {"Traffic", ZONE_SECTION_TRAFFIC, "Traffic data for the zone"},
    {"WE geom", ZONE_SECTION_WE_GEOM, "Editor created geometry (patches, roads, path deform meshes"},
    {"Sidewalks", ZONE_SECTION_SIDEWALKS, "Sidewalk data for the zone"},
    {"Trailer", ZONE_SECTION_TRAILER, "???"},
    {"Light clip meshes", ZONE_SECTION_LIGHT_CLIP_MESHES, "Light clip mesh data"},
    {"Traffic signals", ZONE_SECTION_TRAFFIC_SIGNALS, "Traffic signal data"},
    {"Mover constraints", ZONE_SECTION_MOVER_CONSTRAINTS, "Constraints for movers in the zone"},
    {"Interior triggers", ZONE_SECTION_INTERIOR_TRIGGERS, "Interior trigger volumes"},
    {"Heightmap", ZONE_SECTION_HEIGHTMAP, "Heightmap data for the zone (stitched into the larger world)"},
    {"c_object rbb tree", ZONE_SECTION_OBJECT_TREE, "rbb tree for collecting c_objects at runtime"},
    {"Undergrowth", ZONE_SECTION_UNDERGROWTH, "Undergrowth data"},
    {"Water volumes", ZONE_SECTION_WATER_VOLUMES, "Water volume data"},
    {"Wave killers", ZONE_SECTION_WAVE_KILLERS, "Wave killer data"},
    {"Water surfaces", ZONE_SECTION_WATER_SURFACES, "Water surface data"},
    {"Parking", ZONE_SECTION_PARKING, "Parking data"},
    {"Rain killer meshes", ZONE_SECTION_RAIN_KILLER_MESHES, "Rain killer mesh data"},
    {"Supplemental LOD", ZONE_SECTION_SUPPLEMENTAL_LOD, "Autogenerated 4th LOD data"},
    {"Fading grid data", ZONE_SECTION_FADING_GRID, "City fading grid data. Also used for mip streamer calculations"},
    {"Audio Emitter rbb tree", ZONE_SECTION_AUDIO_EMITTER_TREE, "rbb tree for collecting audio emitters at runtime"},
    {"Level mesh obscurance map", ZONE_SECTION_OBSCURANCE_MAP,
     "3D texture with obscurance coefficients for global illumination"},
};

// The section's name, or "unknown section" for an id not in the table.
inline const char* zone_section_name(uint32_t id)
{
    for (const zone_section_info& s : ZONE_SECTIONS) {
        if (s.id == id) {
            return s.name;
        }
    }
    return "unknown section";
}

// ---- "Crunched ref geom": the level mesh placements ----
//
// u64 N; u64 B and B bytes of blob (the names, which the placements give
// as offsets from the blob's start); aligned, N mesh entries;
// aligned, N c_objects; aligned, the extra blocks of the placements with
// C_OBJECT_FLAG_EXTRA_DATA; aligned, u64 M and M u32 placement indices;
// aligned, u64 T and T u16 collision slots; aligned, T collision blobs one
// after the other; aligned, u32 L and L links.

/// A placement's mesh entry (16 bytes): the index of the mesh's name in the
/// header's list; the load replaces both words by the render records of the
/// mesh and of its low-detail mesh.
struct zone_mesh_entry {
    uint64_t name_index;
    uint64_t filled;
};
static_assert(sizeof(zone_mesh_entry) == 16);

// c_object::flags the zone load reads and sets.
constexpr uint32_t C_OBJECT_FLAG_EDITOR_SHOWN = 0x10;
constexpr uint32_t C_OBJECT_FLAG_LOW_DETAIL_INDEXED = 0x100;
constexpr uint32_t C_OBJECT_FLAG_COLLIDES = 0x400;
constexpr uint32_t C_OBJECT_FLAG_EDITOR_SHOWN_SOURCE = 0x80000;
constexpr uint32_t C_OBJECT_FLAG_LINK_BY_KEY = 0x800000;
constexpr uint32_t C_OBJECT_FLAG_EXTRA_DATA = 0x40000000;
// c_object::linked in the file: an index into the zone's always-loaded
// companion, or this for none (with C_OBJECT_FLAG_LINK_BY_KEY: the object
// found under the placement's key).
constexpr uint64_t C_OBJECT_NO_LINK = ~uint64_t{0};
// c_object::constraints in the file: an index into the zone's constraint
// lists, or this for none.
constexpr uint32_t C_OBJECT_NO_CONSTRAINTS = 0xFFFFFFFFu;

/// The first extra block of a placement (24 bytes): K items of 20 bytes
/// follow the second block.
struct zone_extra_block {
    uint64_t item_count;
    const void* items;   // 8: filled at load
    const void* second;  // 16: filled at load
};
static_assert(sizeof(zone_extra_block) == 24);
constexpr uint32_t ZONE_EXTRA_BLOCK_SIZE = 24;
constexpr uint32_t ZONE_EXTRA_ITEM_SIZE = 20;

// A batch builds one shape of at most this many placements; the last batch
// takes what remains.
constexpr uint32_t ZONE_COLLISION_BATCH_MAX = 1022;

/// A link of a placement to the zone around it (12 bytes).
struct zone_link {
    uint16_t object_index;  // a placement of this section
    uint16_t unread_2;
    uint16_t zone_id;  // filled at load: the trigger zone found around it
    uint16_t loaded;   // bit 0 set at load when that zone is loaded
    uint16_t unread_8[2];
};
static_assert(sizeof(zone_link) == 12);

// ---- "WE geom": editor geometry ----
//
// This header then the blob; aligned, G mesh slots; u32 S and S bytes of
// material data, aligned; E > 0: E slots of 8, aligned, E materials,
// aligned; P > 0: P slots of 8, aligned, P material maps; G > 0: aligned, G
// c_objects then G meshes; aligned, the static collision mesh of the whole
// editor geometry.
struct zone_editor_geometry_header {
    uint64_t mesh_count;
    uint32_t material_count;
    uint32_t material_map_count;
    uint64_t blob_size;
};
static_assert(sizeof(zone_editor_geometry_header) == 24);

/// An editor mesh slot (16 bytes), filled at load.
struct zone_editor_mesh_slot {
    void* render_instance;
    void* material_map;
};
static_assert(sizeof(zone_editor_mesh_slot) == 16);

// ---- "Interior triggers" ----
//
// u16 C; aligned, C zone_trigger_definitions; aligned, C plane trees one
// after the other, each raised to 16 (a record's tree word holds it once
// fixed up); the names the records point at come after the trees.

constexpr uint32_t ZONE_TRIGGER_NAME_MAX = 64;  // the terminator included

// ---- "Water volumes" ----
//
// u32 V; aligned (counted from the u32), V u32 record offsets; the records
// (zone_water_volume), their vertices, triangles, plane trees and bodies.

// ---- "Wave killers" ----
//
// u32 count; aligned, the records.
struct zone_wave_killer {
    vector3 box_min;
    vector3 box_max;
    uint32_t reserved[2];
};
static_assert(sizeof(zone_wave_killer) == 32);

// ---- "Water surfaces" ----
//
// u32 W; aligned, W records; aligned, each record's items in record order.
struct zone_water_surface {
    float height;
    uint32_t kind;
    uint32_t item_count;  // 8
    uint32_t reserved_12;
    const void* items;  // 16: filled at load
};
static_assert(sizeof(zone_water_surface) == 24);
static_assert(offsetof(zone_water_surface, item_count) == 8);
static_assert(offsetof(zone_water_surface, items) == 16);
constexpr uint32_t ZONE_WATER_SURFACE_ITEM_SIZE = 20;

// ---- "Supplemental LOD" ----

constexpr uint32_t ZONE_LOD_MAGIC = 0xA58137C8u;
constexpr uint32_t ZONE_LOD_VERSION = 2;

/// The supplemental LOD header (128 bytes, aligned).
struct zone_lod_header {
    uint32_t magic;
    uint32_t version;
    uint8_t unread_8[56];
    uint32_t instance_count;  // 64
    uint32_t reserved_68;
    const void* instances;  // 72: filled
    uint32_t part_count;    // 80
    uint32_t reserved_84;
    const void* mesh_names;  // 88: filled
    const void* materials;   // 96: filled
    const void* library;     // 104: filled
    const void* slots;       // 112: filled
    uint8_t unread_120[8];
};
static_assert(sizeof(zone_lod_header) == 128);
static_assert(offsetof(zone_lod_header, instance_count) == 64);
static_assert(offsetof(zone_lod_header, instances) == 72);
static_assert(offsetof(zone_lod_header, part_count) == 80);
static_assert(offsetof(zone_lod_header, slots) == 112);

// ---- "Fading grid data": the zone's object cell grid ----
//
// A whole-zone level then a u64 count and the sub-grids, each of the same
// 56-byte form; every array lies in the section, and the levels' offsets
// count from the start of the section's payload. Cells are 10 x 10 units
// (column = x, row = z).

constexpr float ZONE_GRID_CELL_SIZE = 10.0f;

/// One level of the grid (56 bytes): the file holds u32 offsets in the low
/// half of the three array words (0xFFFFFFFF none); the fix-up makes them
/// addresses.
struct zone_grid_level {
    vector3 origin;
    int32_t width;   // cells
    int32_t height;  // cells
    float radius;
    uint32_t count_size;  // 1: one byte a cell, else two
    uint32_t reserved_28;
    const void* counts;           // 32
    const uint16_t* first_index;  // 40: into the index list
    const uint16_t* index_list;   // 48: object indices of the zone
};
static_assert(sizeof(zone_grid_level) == 56);
static_assert(offsetof(zone_grid_level, counts) == 32);
static_assert(offsetof(zone_grid_level, first_index) == 40);
static_assert(offsetof(zone_grid_level, index_list) == 48);

/// The section (72 bytes then the sub-grids).
struct zone_fading_grid {
    zone_grid_level whole;
    uint64_t sub_grid_count;     // 56
    zone_grid_level* sub_grids;  // 64: the section + 72 raised to 16 once fixed up
};
static_assert(sizeof(zone_fading_grid) == 72);
