// Time of day, sky, weather and water at level start and end. For now only the
// calls the game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

#include <cstdint>

// Fills its 4,096-byte index table with 0xFF and rebuilds a 2,047-entry free
// list. For now nothing.
void tod_free_list_large_reset();
// Fills its 512-byte index table with 0xFF and rebuilds a 255-entry free list.
// For now nothing.
void tod_free_list_small_reset();
// Resets the light overrides and reloads "external_light_override.xtbl". For
// now nothing.
void light_override_load();
// Clears its flag and rebuilds its 3,250-record free list. For now nothing.
void tod_records_level_start();
// Creates its light (flags, range values 10,000 and 10,001) with the colour
// from the level lighting bytes. For now nothing.
void tod_light_level_start();
// Finds the "skybox_container" streaming container and requests it. For now
// nothing.
void skybox_level_start();
// Sets its value to -1. For now nothing.
void tod_value_reset();
// Resets the time of day (a random preset on the host of a co-op session), the
// grading layer and the sky. For now nothing.
void tod_level_start();
// Clears its handles, sets its flag and registers its game render task. For now
// nothing.
void tod_render_task_level_start();
// Clears the weather stage records, sets the weather timer to 300,000 ms and,
// on the host, selects the stage "clear skies". For now nothing.
void weather_level_start();
// Destroys the two world objects it created, clears its flag and unregisters
// its game render task. For now nothing.
void tod_render_task_level_end();
// Calls the release operation of the held time-of-day object, when there is
// one. For now nothing.
void tod_object_level_end();
// Unregisters the sky game render task, clears the sky object, releases the
// "skybox_container" streaming container when it is referenced and resets the
// sky. For now nothing.
void skybox_level_end();
// Destroys the time-of-day light it created and clears it. For now nothing.
void tod_light_level_end();
// Releases the time-of-day streaming containers found in the same name table.
// For now nothing.
void tod_containers_level_end();
// Whether light-override slot 0 or 1 is in use. For now never.
bool light_override_slot_enabled(int32_t slot);
// The render id that material-map indices beyond a zone's materials take.
// For now 0.
uint16_t material_default_id();
