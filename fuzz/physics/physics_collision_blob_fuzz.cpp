// Reads arbitrary bytes as a run of collision blobs, each at the cursor the
// one before it left; the cursor must only move forward and stay inside.
#include <cstdint>
#include <vector>

#include "platform/physics/physics_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> const copy(data, data + size);
    size_t cursor = 0;
    hkp_collision_blob blob;
    while (hkp_collision_blob_read(copy.data(), copy.size(), cursor, blob)) {
        if (cursor > copy.size() || blob.data + blob.size > copy.data() + copy.size()) {
            __builtin_trap();
        }
        hkp_mopp_code code;
        hkp_mopp_block_read(blob.data, blob.size, code);
    }
    return 0;
}
