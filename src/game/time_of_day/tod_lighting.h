// What the frame asks of the time of day's lighting: the light factor that
// scales the frame's lights, and the per-frame steps of the level lights,
// the obscurance and the dynamic water. For now the factor is a stored value
// and the steps have nothing to do (no level lights or dynamic water exist).
// Main thread, except the dynamic-water steps (render thread).
#pragma once

/// The stored factor (1.0), or 1 minus it with `inverse`.
float tod_light_factor(bool inverse);
void tod_set_light_factor(float factor);

void tod_level_lights_update();
void tod_obscurance_update();
/// Around the dynamic-water pass of the render thread.
void tod_dynamic_water_prepare();
void tod_dynamic_water_draw();
void tod_dynamic_water_finish();
