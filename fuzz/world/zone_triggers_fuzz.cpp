// Reads arbitrary bytes as a zone data file holding "Interior triggers": the
// reader must accept or refuse without reading past the bytes; the names and
// dependency names of what it accepts end inside the file, and each record
// has its plane tree.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/level/zone_file_format.h"
#include "game/level/zone_sections.h"
#include "lib/jolib/util/math/plane.h"
#include "world/zone_fuzz_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zone_fuzz_copy f(data, size);
    zone_section s;
    if (!zone_sections_check("fuzz", f.data, f.size) ||
        !zone_section_find(f.data, f.size, ZONE_SECTION_INTERIOR_TRIGGERS, &s)) {
        return 0;
    }
    zone_trigger_records run{};
    if (!zone_triggers_read("fuzz", f.data, f.size, s, &run)) {
        return 0;
    }
    for (uint32_t i = 0; i < run.count; ++i) {
        const zone_trigger_definition& d = run.definitions[i];
        if (d.tree == nullptr || std::strlen(run.base + d.name_offset) >= ZONE_TRIGGER_NAME_MAX) {
            std::abort();
        }
        plane_tree_contains_point(*d.tree, d.box_min, 0.0f);
        const char* name =
            d.dependency_names_offset != ZONE_TRIGGER_NO_NAMES ? run.base + d.dependency_names_offset : nullptr;
        for (uint32_t k = 0; name != nullptr && k < d.dependency_count; ++k) {
            name += std::strlen(name) + 1;
        }
    }
    return 0;
}
