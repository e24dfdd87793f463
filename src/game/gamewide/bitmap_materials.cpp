#include "game/gamewide/bitmap_materials.h"

#include <cstring>

#include "game/char_info/decal_info.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

constexpr const char* k_names[BITMAP_MATERIAL_COUNT] = {
    "concrete",
    "cardboard",
    "carpet",
    "ceramic",
    "dirt",
    "drywall",
    "flesh",
    "foliage",
    "glass - heavy",
    "glass - medium",
    "glass - light",
    "grass",
    "gravel",
    "marble",
    "metal - fence",
    "metal - solid",
    "metal - thin",
    "plastic",
    "rubber",
    "sand",
    "water",
    "wood",
    "corrugated brick",
    "corrugated metal",
    "cyberspace",
    "vibration",
    "water container",
    "flame",
    "electric",
    "steam",
    "concrete - reflectable",
    "not set",
    "wrestling mat",
};

bitmap_material g_materials[BITMAP_MATERIAL_COUNT];

void read_row(const xml_element* row, v_allocator* permanent)
{
    bitmap_material& m = g_materials[bitmap_material_find(xml_table_get_text(row, "Name"))];
    // The suffix is at most two characters: the buffer bounds the copy.
    std::memset(m.suffix, 0, sizeof m.suffix);
    const xml_element* const properties = xml_table_find_element(row, "MaterialProperties");
    xml_table_read_string(m.suffix, sizeof m.suffix, properties, "Suffix");

    const xml_element* const bullets = xml_table_find_element(row, "Bullet_Decals");
    const int32_t count = xml_table_count_elements(bullets, "Bullet_Decal");
    m.bullet_decal_count = 0;
    m.bullet_decals = nullptr;
    if (count > 0 && permanent != nullptr) {
        m.bullet_decals = static_cast<int32_t*>(permanent->alloc(sizeof(int32_t) * static_cast<uint64_t>(count), 4));
        if (m.bullet_decals != nullptr) {
            int32_t i = 0;
            for (const xml_element* decal = xml_table_find_element(bullets, "Bullet_Decal");
                 decal != nullptr && i < count; decal = xml_table_find_next_element(bullets, decal, "Bullet_Decal")) {
                m.bullet_decals[i++] = decal_info_find(xml_table_get_text(decal, nullptr));
            }
            m.bullet_decal_count = i;
        }
    }
    m.blast_decal = decal_info_find(xml_table_get_text(row, "Blast_Decal"));
    m.crash_decal = decal_info_find(xml_table_get_text(row, "Crash_Decal"));
    m.audio_occlusion = 0;
    xml_table_read_uint8(&m.audio_occlusion, row, "Audio_Occlusion");
}

}  // namespace

bool bitmap_materials_load(v_allocator* permanent)
{
    xml_element* const table = xml_table_parse(BITMAP_MATERIALS_TABLE, nullptr);
    if (table != nullptr) {
        for (const xml_element* row = xml_table_find_element(table, "Bitmap_Material"); row != nullptr;
             row = xml_table_find_next_element(table, row, "Bitmap_Material")) {
            read_row(row, permanent);
        }
    }
    xml_table_release(nullptr);
    return table != nullptr;
}

int32_t bitmap_material_find(const char* name)
{
    for (int32_t i = 0; i < BITMAP_MATERIAL_COUNT; ++i) {
        if (name != nullptr && string_equal_nocase(k_names[i], name)) {
            return i;
        }
    }
    return BITMAP_MATERIAL_NOT_SET;
}

const bitmap_material* bitmap_material_get(int32_t index)
{
    return index >= 0 && index < BITMAP_MATERIAL_COUNT ? &g_materials[index] : nullptr;
}

const char* bitmap_material_name(int32_t index)
{
    return index >= 0 && index < BITMAP_MATERIAL_COUNT ? k_names[index] : nullptr;
}
