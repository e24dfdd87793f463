// The surface materials textures can be tagged with (33, in a fixed order),
// and for each its texture-name suffix, bullet, blast and crash decals and
// audio occlusion, read from bitmap_materials.xtbl at the gameplay start-up.
// Main thread only.
#pragma once

#include <cstdint>

class v_allocator;

constexpr int32_t BITMAP_MATERIAL_COUNT = 33;
constexpr int32_t BITMAP_MATERIAL_NOT_SET = 31;
inline constexpr const char* BITMAP_MATERIALS_TABLE = "bitmap_materials.xtbl";

struct bitmap_material {
    char suffix[3];  // at most 2 characters
    int32_t bullet_decal_count;
    int32_t* bullet_decals;  // bullet_decal_count indices, null without any
    int32_t blast_decal;     // -1 when the decal table has no such name
    int32_t crash_decal;
    uint8_t audio_occlusion;
};

// Reads the table; the decal index arrays come from `permanent`. False when
// the table cannot be read (the materials keep what they had).
bool bitmap_materials_load(v_allocator* permanent);
// The first of the 33 names equal to `name` without regard to case; 31
// ("not set") for none.
int32_t bitmap_material_find(const char* name);
// The record of a material index; null outside 0-32.
const bitmap_material* bitmap_material_get(int32_t index);
// The name of a material index; null outside 0-32.
const char* bitmap_material_name(int32_t index);
