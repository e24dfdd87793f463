// The game effects' start-up tables and effect look-ups. For now no table is
// read: the calls exist and do nothing. Main thread.
#pragma once

// Reads the effects table and radial_blur.xtbl.
void effects_tables_load();

// Reads shells.xtbl.
void shells_load();

// Looks up the car and bike jump dust effects.
void jump_dust_effects_init();

// Reads weapon_tracer_materials.xtbl.
void weapon_tracers_load();

// Reads explosions.xtbl.
void explosions_load();

// Looks up the blood hit effects.
void blood_effects_init();

// Looks up the bullet hit effects.
void bullet_hit_effects_init();

// Looks up the water splash effects.
void water_splash_effects_init();

// Reads motion_blur.xtbl.
void motion_blur_load();

// Registers the effect handler 18.
void effect_handler_register();

// Loads the effect textures.
void effect_textures_init();

// Reads rain.xtbl.
void rain_load();

// Reads skybox_effects.xtbl.
void skybox_effects_load();

// Reads lightning.xtbl.
void lightning_load();

// Reads wind.xtbl.
void wind_load();

// Loads the effect colour table.
void effect_colors_load();

// Reads dof_situations.xtbl.
void dof_situations_load();

// Reads refraction_situations.xtbl.
void refraction_situations_load();
