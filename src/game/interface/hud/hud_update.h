// The HUD's per-pass and frame steps and what the in-game state asks of it.
// For now there is no HUD document: the steps do nothing. Main thread.
#pragma once

// GPS waypoints (for now nothing).
void gps_update();
// Times the HUD messages out (for now nothing).
void hud_messages_update();
// Frame side, after the hand-over (for now nothing).
void hud_frame();
// Back to the HUD's default widgets (for now nothing).
void hud_reset();
// Hides the HUD (for now nothing).
void hud_hide();
// Shows the death screen (for now nothing).
void hud_death_screen_show();
// Opens the city map document "ui_map_world_city" (for now nothing).
void hud_map_open();
// Closes "ui_map_world_city" when it is open or queued (for now nothing).
void hud_map_close();
