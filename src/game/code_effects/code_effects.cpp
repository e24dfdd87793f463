#include "game/code_effects/code_effects.h"

void code_effects_update() {}
