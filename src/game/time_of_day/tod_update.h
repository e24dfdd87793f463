// Time of day, sky, weather and water's per-pass steps. For now the day
// does not move: they do nothing. Main thread.
#pragma once

// Weather (for now nothing).
void weather_update();
// Time of day (for now nothing).
void time_of_day_update();
// Sky and orbitals (for now nothing).
void sky_update();
// Light curves (for now nothing).
void lighting_update();
// Water (for now nothing).
void water_update();
// The camera position for the environment (for now nothing).
void listener_position_update();
// Time-of-day colour tables (for now nothing).
void time_of_day_luts_update();
// The renderer's shadow distance from the hour, once a frame (for now the
// day does not move: nothing).
void tod_shadow_distance_update();
