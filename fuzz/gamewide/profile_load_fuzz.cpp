// Runs the completion of a profile load over arbitrary bytes as the file's
// contents: the options block by its version (conversion, damage), the game
// options, the co-op values, the horde record and the walk of the stats
// pages; then the bindings are offered to the controls.
#include <cstddef>
#include <cstdint>

#include "game/gamewide/player_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    profile_load_from_memory(data, size);
    profile_apply_bindings();
    return 0;
}
