// Publishes arbitrary bytes as a peg to the bitmap manager with the
// renderer's peg-texture hooks on the null device, then withdraws it.
// Beyond staying inside the peg's blocks, every texture handle an entry
// holds names a record in use or is 0, and withdrawing releases every
// texture made.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/bmpman/peg.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "render_lib_pc/fuzz_renderer.h"

namespace {

// The renderer and the bitmap manager with its hooks, started once for the
// process.
bool start()
{
    const bmpman_hooks hooks = rl_peg_texture_hooks();
    return fuzz_start_renderer() && bmpman_init(nullptr, nullptr, nullptr, 256, &hooks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = start();
    if (!ready || size < 2) {
        return 0;
    }
    const bool persistent = (data[0] & 1) != 0;
    ++data;
    --size;
    std::vector<uint64_t> cpu((size + 7) / 8 + 1);
    std::memcpy(cpu.data(), data, size);
    auto* header = reinterpret_cast<peg_header*>(cpu.data());
    if (!peg_file_add_untracked(header, size, nullptr, 0, "fuzz", persistent)) {
        return 0;
    }
    const peg_entry* const entries = peg_entries(header);
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        const uint32_t handle = rl_peg_texture_handle(&entries[i]);
        if (handle != RL_INVALID_TEXTURE && !rl_peg_texture_live(handle)) {
            std::abort();
        }
    }
    peg_file_withdraw(header, "fuzz");
    if (rl_peg_textures_in_use() != 0) {
        std::abort();
    }
    return 0;
}
