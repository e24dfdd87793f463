// Time of day, sky, weather and water at start-up. For now nothing is
// loaded: the calls exist and do nothing. Main thread.
#pragma once

// Sets up the dynamic water renderables.
void dynamic_water_init();

// Loads the obscurance containers.
void obscurance_load();

// Loads the time of day and its render settings.
void time_of_day_load();

// Reads time_of_day_objects.xtbl and lens_flares.xtbl.
void time_of_day_objects_load();

// Loads the skybox containers.
void skybox_init();

// Sets up the weather.
void weather_init();

// Sets up the water game render task.
void water_render_task_init();
