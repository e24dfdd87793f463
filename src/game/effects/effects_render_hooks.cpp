#include "game/effects/effects_render_hooks.h"

void particles_render_thread_step() {}
void code_effects_scene_update() {}
void projectiles_scene_update() {}
