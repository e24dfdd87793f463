// The game effects' per-pass steps and the in-game state's resets of them.
// For now no effect exists: every step does nothing. Main thread.
#pragma once

#include "game/effects/screen_effects.h"

// Camera-bound code effects (for now nothing).
void camera_effects_update();
// Effects after the physics step (for now nothing).
void effects_post_physics_update();
// Shell casings (for now nothing).
void shell_casings_update();
// Vehicle dust effects (for now nothing).
void vehicle_effects_update();
// Weapon tracers (for now nothing).
void tracers_update();
// Lightning (for now nothing).
void lightning_update();
// The effects system (for now nothing).
void effects_update();
// Motion blur (for now nothing).
void motion_blur_update();
// Rain (for now nothing).
void rain_update();
// Skybox effects (for now nothing).
void skybox_effects_update();
// Splash effects (for now nothing).
void splash_effects_update();
// Effects, late in the pass (for now nothing).
void effects_late_update();
// Clears the depth-of-field situation (for now nothing).
void dof_situation_clear();
// Clears the screen-effect situations (for now nothing).
void screen_effect_state_clear();
