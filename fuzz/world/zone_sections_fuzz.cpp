// Reads arbitrary bytes as a zone data file: the section chain, then every
// payload reader over the sections it finds, as a zone load runs them. Each
// must accept or refuse without reading or writing past the bytes; what the
// readers accept is then walked as the game walks it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/level/zone_file_format.h"
#include "game/level/zone_sections.h"
#include "lib/jolib/util/math/plane.h"
#include "world/zone_fuzz_copy.h"

namespace {

void zone_fuzz_walk_water(const zone_water_section& w)
{
    for (uint32_t i = 0; i < w.count; ++i) {
        const zone_water_volume* const v = w.at(i);
        if (v == nullptr || v->tree == nullptr || v->body == nullptr) {
            std::abort();
        }
        plane_tree_contains_point(*v->tree, vector3{v->centre[0], v->centre[1], v->centre[2]}, 0.0f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zone_fuzz_copy f(data, size);
    if (!zone_sections_check("fuzz", f.data, f.size)) {
        return 0;
    }
    zone_section s;
    if (zone_section_find(f.data, f.size, ZONE_SECTION_CRUNCHED_REF_GEOM, &s)) {
        zone_placements_view v;
        if (zone_placements_check("fuzz", f.data, f.size, s, 8, &v)) {
            for (uint64_t i = 0; i < v.count; ++i) {
                if (std::strlen(v.blob + get_le32(&v.objects[i].name)) >= v.blob_size) {
                    std::abort();
                }
            }
        }
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_WATER_VOLUMES, &s)) {
        zone_water_section w{};
        if (zone_water_volumes_read("fuzz", f.data, f.size, s, &w)) {
            zone_fuzz_walk_water(w);
        }
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_WAVE_KILLERS, &s)) {
        uint32_t count = 0;
        const void* records = nullptr;
        zone_wave_killers_read("fuzz", f.data, f.size, s, &count, &records);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_WATER_SURFACES, &s)) {
        uint32_t count = 0;
        const void* records = nullptr;
        zone_water_surfaces_read("fuzz", f.data, f.size, s, &count, &records);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_SUPPLEMENTAL_LOD, &s)) {
        zone_lod_check("fuzz", f.data, s);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_FADING_GRID, &s)) {
        zone_fading_grid* grid = nullptr;
        zone_section_fixup(&grid, f.data + s.offset, s.size, 0xFFFF);
    }
    if (zone_section_find(f.data, f.size, ZONE_SECTION_INTERIOR_TRIGGERS, &s)) {
        zone_trigger_records run{};
        zone_triggers_read("fuzz", f.data, f.size, s, &run);
    }
    return 0;
}
