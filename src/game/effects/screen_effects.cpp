#include "game/effects/screen_effects.h"

// No effect can be requested yet: nothing to step.
void dof_update() {}

void screen_effect_blend_update() {}
