// Reads arbitrary bytes as a parking-body blob; an accepted tree's children
// are all transform shapes and the bytes consumed lie inside the input.
#include <cstdint>
#include <vector>

#include "platform/physics/physics_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> const copy(data, data + size);
    hkpShape* shape = nullptr;
    size_t consumed = 0;
    if (!hkp_parking_blob_read(copy.data(), copy.size(), shape, consumed)) {
        return 0;
    }
    if (consumed > copy.size()) {
        __builtin_trap();
    }
    if (shape != nullptr) {
        const auto* list = static_cast<const hkpListShape*>(hk_shape_container_root(shape));
        for (uint32_t i = 0; i < list->child_count(); ++i) {
            if (list->child(i)->type() != HK_SHAPE_TRANSFORM) {
                __builtin_trap();
            }
        }
        shape->remove_reference();
    }
    return 0;
}
