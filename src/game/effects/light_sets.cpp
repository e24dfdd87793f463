#include "game/effects/light_sets.h"

void light_sets_submit_lights() {}
