// Reads arbitrary bytes as a zone header file: the check must accept or
// refuse without reading past the bytes, and every reference of a header it
// accepts must name a name of the list.
#include <cstdint>
#include <cstdlib>

#include "game/level/zone_file_format.h"
#include "game/level/zone_sections.h"
#include "world/zone_fuzz_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zone_fuzz_copy f(data, size);
    const zone_header* const h = zone_header_check("fuzz", f.data, f.size);
    if (h == nullptr) {
        return 0;
    }
    for (uint16_t i = 0; i < h->reference_count; ++i) {
        if (zone_header_name(h, zone_reference_name_index(h->references[i])) == nullptr) {
            std::abort();
        }
    }
    return 0;
}
