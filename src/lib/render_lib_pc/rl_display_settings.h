// The display settings the renderer reads: the game's display-settings
// owner fills this record (from display.ini) before rl_startup; until then
// the defaults hold. Main thread.
#pragma once

#include <cstdint>

struct rl_display_settings {
    uint8_t verify_resolution = 1;  // "VerifyResolution": the start-up size is one the output lists
    int32_t aniso_level = 2;        // "AnisoLevel": 1-5 for anisotropy 1, 2, 4, 8, 16
    uint8_t hdr_enabled = 0;        // "HdrEnabled": full-screen HDR output where the display has it
};

void rl_display_settings_set(const rl_display_settings& settings);
const rl_display_settings& rl_display_settings_get();
