#include "game/effects/effects_startup.h"

void effects_tables_load() {}

void shells_load() {}

void jump_dust_effects_init() {}

void weapon_tracers_load() {}

void explosions_load() {}

void blood_effects_init() {}

void bullet_hit_effects_init() {}

void water_splash_effects_init() {}

void motion_blur_load() {}

void effect_handler_register() {}

void effect_textures_init() {}

void rain_load() {}

void skybox_effects_load() {}

void lightning_load() {}

void wind_load() {}

void effect_colors_load() {}

void dof_situations_load() {}

void refraction_situations_load() {}
