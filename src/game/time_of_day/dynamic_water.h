// The dynamic water's main-thread frame steps, in the order the frame runs
// them: the tile pass, the wave killers, the wait for the tile jobs, the
// light and colour constants, and after the next view is set up the view
// constants. For now no water tile is loaded: they do nothing. Main thread.
#pragma once

// Selects the near tiles and collects the far patches (for now nothing).
void update_dynamic_water();
// Rebuilds the wave-killer entries (for now nothing).
void water_wave_killers_collect();
// Waits for the tile jobs and hands the tiles to the water renderable (for
// now nothing).
void water_update_finish();
// The water material's light constants from the time of day (for now
// nothing).
void water_light_constants_update();
// The water material's colours from the time of day (for now nothing).
void water_color_constants_update();
// The water material's view constants from the current view (for now
// nothing).
void water_view_constants_update();
