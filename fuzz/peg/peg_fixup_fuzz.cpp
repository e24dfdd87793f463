// Runs the peg fix-up over arbitrary bytes: the input is the cpu block; when
// the fix-up reads pixel data it must stay inside the blocks it is given.
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/jolib/bmpman/peg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    std::vector<uint64_t> cpu((size + 7) / 8 + 1);
    std::memcpy(cpu.data(), data, size);
    if (peg_header_fixup(cpu.data(), size, nullptr, 0, true)) {
        const auto* header = reinterpret_cast<const peg_header*>(cpu.data());
        const peg_entry* entries = peg_entries(header);
        volatile uint32_t sum = 0;
        for (uint32_t i = 0; i < header->entry_count; ++i) {
            sum = sum + static_cast<uint32_t>(std::strlen(entries[i].name.pointer));
            if (entries[i].data.pointer != nullptr && entries[i].frame_size != 0) {
                sum = sum + entries[i].data.pointer[entries[i].frame_size - 1];
            }
        }
    }
    // The same bytes as a header whose data sits in a separate small block.
    std::vector<uint64_t> again((size + 7) / 8 + 1);
    std::memcpy(again.data(), data, size);
    std::vector<uint8_t> gpu(64, 1);
    (void)peg_header_fixup(again.data(), size, gpu.data(), gpu.size(), true);
    return 0;
}
