// Publishes arbitrary bytes as a peg to the bitmap manager, asks for every
// handle, and withdraws it again. Beyond staying inside its blocks, the
// manager must keep no slot pointing into a withdrawn peg.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/jolib/bmpman/bmpman.h"

namespace {

uint32_t g_clock_ms = 0;
uint32_t fuzz_clock()
{
    return g_clock_ms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small table, so that full-table paths are reached as names pile up
    // over the runs.
    static const bool ready = [] {
        bmpman_set_clock(fuzz_clock);
        return bmpman_init(nullptr, nullptr, nullptr, 256, nullptr);
    }();
    if (!ready || size < 2) {
        return 0;
    }
    const bool persistent = (data[0] & 1) != 0;
    g_clock_ms = data[0] * 37u;
    ++data;
    --size;
    std::vector<uint64_t> cpu((size + 7) / 8 + 1);
    std::memcpy(cpu.data(), data, size);
    auto* header = reinterpret_cast<peg_header*>(cpu.data());
    if (!peg_file_add_untracked(header, size, nullptr, 0, "fuzz", persistent)) {
        return 0;
    }
    const peg_entry* entries = peg_entries(header);
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        const int32_t handle = bmpman_find_handle(entries[i].name.pointer);
        const int32_t shown = bmpman_resolve(handle);
        const uint8_t* pixels = bmpman_get_data(shown);
        const peg_entry* e = bmpman_get_entry(shown);
        if (pixels != nullptr && e != nullptr && e->frame_size != 0) {
            sum = sum + pixels[0];
        }
        uint16_t w = 0;
        uint16_t h = 0;
        bmpman_get_size(handle, &w, &h);
        sum = sum + w + h + (bmpman_is_loaded(entries[i].name.pointer) ? 1u : 0u);
    }
    peg_file_withdraw(header, "fuzz");
    const auto* begin = reinterpret_cast<const uint8_t*>(cpu.data());
    const uint8_t* end = begin + cpu.size() * 8;
    const bmpman_slot* slots = bmpman_slots();
    for (int32_t i = 0; i < bmpman_capacity(); ++i) {
        const auto* at = reinterpret_cast<const uint8_t*>(slots[i].entry);
        if (at >= begin && at < end) {
            std::abort();
        }
    }
    return 0;
}
