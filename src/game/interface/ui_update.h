// The UI framework's per-pass and frame steps as the in-game state calls
// them. For now there is no UI document: they do nothing. Main thread.
#pragma once

#include <cstdint>

#include "game/interface/ui_frame.h"

// Full-screen video while the game is paused (for now nothing).
void video_update_paused();
// In-world video (for now nothing).
void video_update();
// The UI's frame side, after the hand-over (for now nothing).
void ui_frame();
// The localization's per-pass state (for now nothing).
void localization_pass();
// Closes the city-load screen (for now nothing).
void city_load_screen_close();
// Whether a lobby or another full screen is up over the game (for now never).
bool ui_screen_is_up();
