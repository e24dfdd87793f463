// Reads arbitrary bytes as a tree code block; an accepted block's code must
// lie inside the input.
#include <cstdint>
#include <vector>

#include "platform/physics/physics_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> const copy(data, data + size);
    hkp_mopp_code code;
    if (hkp_mopp_block_read(copy.data(), copy.size(), code)) {
        if (code.code < copy.data() || code.code + code.code_size > copy.data() + copy.size()) {
            __builtin_trap();
        }
        volatile uint8_t last = code.code[code.code_size - 1];
        (void)last;
    }
    return 0;
}
