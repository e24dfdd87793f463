#include "game/gamewide/content_sets.h"

#include <cstring>

#include "game/gamewide/content_packages.h"

namespace {
uint8_t g_peer_set[CONTENT_SET_BYTES] = {};
}  // namespace

void content_set_store_peer(const uint8_t set[CONTENT_SET_BYTES])
{
    if (set == nullptr) {
        std::memset(g_peer_set, 0, sizeof(g_peer_set));
        return;
    }
    std::memcpy(g_peer_set, set, sizeof(g_peer_set));
}

void content_set_peer(uint8_t out[CONTENT_SET_BYTES])
{
    std::memcpy(out, g_peer_set, sizeof(g_peer_set));
}

bool content_wave_survival_present()
{
    // The "drovel_mode" content kind is the wave-survival mode; its handler
    // keeps the flag while packages are mounted and unmounted.
    return dlc_drovel_mode_enabled();
}
