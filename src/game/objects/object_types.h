// The game's 63 object types: id, class name, parent id, pool capacity (0:
// abstract, no pool) and the alignment of the pool's storage. Every parent
// has a lower id than its children, which the world's set-up relies on.
// The registrations (object_types.cpp) build one factory record per row.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"

struct object_type_row {
    uint8_t id;
    const char* name;
    uint8_t parent;
    uint16_t capacity;
    uint8_t alignment;
};

// Transcribed once from the object model's type table. Classes whose storage
// is 16-byte aligned hold four-lane vectors.
inline constexpr object_type_row object_type_rows[OBJECT_TYPE_COUNT] = {
    {0, "ebn_object", OBJECT_TYPE_NONE, 0, 8},
    {1, "base_object", 0, 0, 8},
    {2, "resource_object", 1, 0, 8},
    {3, "physical_object", 2, 0, 8},
    {4, "cover_node", 0, 1700, 8},
    {5, "general_mover", 3, 5280, 8},
    {6, "projectile", 3, 150, 8},
    {7, "vehicle", 3, 64, 16},
    {8, "effect_object", 3, 1230, 16},
    {9, "trigger_volume", 1, 550, 8},
    {10, "object_debris", 3, 50, 16},
    {11, "brass", 3, 128, 8},
    {12, "detour_hull", 1, 2, 8},
    {13, "climbable_spline", 0, 3000, 8},
    {14, "hood", 0, 33, 8},
    {15, "district", 1, 5, 8},
    {16, "navpoint_path", 0, 20, 8},
    {17, "scripted_path", 0, 80, 8},
    {18, "parking_spot", 1, 125, 16},
    {19, "spawn_region", 1, 50, 8},
    {20, "level_respawn", 1, 5, 8},
    {21, "interior_volume", 1, 119, 8},
    {22, "light_vis_volume", 0, 100, 8},
    {23, "shop_object", 1, 72, 8},
    {24, "vfx_volume", 0, 4, 8},
    {25, "city_takeover_region", 0, 156, 8},
    {26, "object_rig", 1, 90, 8},
    {27, "door", 1, 50, 8},
    {28, "garage_info", 1, 25, 8},
    {29, "crib", 1, 10, 8},
    {30, "item", 3, 400, 8},
    {31, "weapon", 30, 248, 16},
    {32, "human", 3, 0, 8},
    {33, "player", 32, 2, 16},
    {34, "npc", 32, 150, 16},
    {35, "script_peered", 1, 0, 8},
    {36, "script_group_object", 35, 0, 8},
    {37, "script_group", 0, 100, 8},
    {38, "script_interior", 35, 5, 8},
    {39, "script_item", 36, 175, 8},
    {40, "script_mover", 35, 300, 8},
    {41, "navpoint", 1, 985, 8},
    {42, "script_npc", 36, 450, 8},
    {43, "script_vehicle", 36, 110, 8},
    {44, "roadblock", 1, 32, 8},
    {45, "damage_region", 1, 100, 8},
    {46, "level_light", 1, 3210, 8},
    {47, "action_node_group", 1, 2400, 8},
    {48, "action_node", 1, 2400, 8},
    {49, "audio_emitter", 1, 305, 8},
    {50, "mission_info", 1, 0, 8},
    {51, "scripted_mission_start", 50, 80, 8},
    {52, "activity_start", 50, 74, 8},
    {53, "silent_mission_start", 50, 10, 8},
    {54, "cutscene_slate_obj", 1, 200, 8},
    {55, "flashpoint", 1, 32, 8},
    {56, "survival", 1, 26, 8},
    {57, "photo_op", 1, 20, 8},
    {58, "object_tree", 3, 2500, 8},
    {59, "occluder", 1, 350, 16},
    {60, "script_light_group", 0, 20, 8},
    {61, "light_list", 0, 128, 8},
    {62, "cubemap_source", 1, 700, 8},
};

constexpr uint16_t object_type_capacity(uint32_t type_id)
{
    return type_id < OBJECT_TYPE_COUNT ? object_type_rows[type_id].capacity : 0;
}

// The number of type records registered (63 once the static initialisers
// have run). Start-up sizes the "objects" pool after calling it, which also
// keeps the registrations linked into every program that sizes the pool.
uint32_t object_types_registered();
// Tears every concrete type's pool down (releasing the objects still in
// it): before the memory the pools came from goes away.
void object_types_teardown_pools();
