#include "game/effects/effects_update.h"

void camera_effects_update() {}

void effects_post_physics_update() {}

void shell_casings_update() {}

void vehicle_effects_update() {}

void tracers_update() {}

void lightning_update() {}

void effects_update() {}

void motion_blur_update() {}

void rain_update() {}

void skybox_effects_update() {}

void splash_effects_update() {}

void effects_late_update() {}

void dof_situation_clear() {}

void screen_effect_state_clear() {}
