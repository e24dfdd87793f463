// Reads arbitrary bytes as a zone's three constraint blocks one after the
// other (templates, instances, lists: each starts where the block before it
// says it ends), and the whole input as one template in stream form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/physics/physics_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size);
    size_t cursor = 0;
    hkp_constraint_template one;
    hkp_constraint_template_read(copy.data(), copy.size(), cursor, one);

    hkp_cntd_view templates;
    if (!hkp_cntd_read(copy.data(), copy.size(), templates)) {
        return 0;
    }
    size_t at = templates.block_size;
    hkp_cnti_view instances;
    if (!hkp_cnti_read(copy.data() + at, copy.size() - at, static_cast<uint32_t>(templates.templates.size()),
                       instances)) {
        return 0;
    }
    for (uint32_t i = 0; i < instances.count; ++i) {
        // The remap every zone load does: in range by the read's checks.
        uint32_t const global = templates.entry(instances.record(i).template_index);
        instances.set_template_index(i, global);
    }
    at += instances.block_size;
    hkp_cntl_view lists;
    if (!hkp_cntl_read(copy.data() + at, copy.size() - at, instances, lists)) {
        return 0;
    }
    // Every relocated entry names a record of the instance block.
    for (size_t i = 0; i < lists.lists.size(); ++i) {
        uint64_t list = 0;
        std::memcpy(&list, copy.data() + at + 24 + i * 8, 8);
        if ((list != 0) != lists.present[i]) {
            __builtin_trap();
        }
        for (uint32_t const index : lists.lists[i]) {
            if (index >= instances.count) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
